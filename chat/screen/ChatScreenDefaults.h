#pragma once
// What a chat screen (the chat screen, the project room) uses where its
// opener gives nothing: the signed-in user's store, the process's engine,
// the app's chat files and the contacts store's member records.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chat/screen/AppChatFileService.h"
#include "chat/screen/core/ChatCore.h"
#include "platform/foundation/Json.h"

class IMDBAction;
class MySingleton;

namespace chatcore {
class ChatEngine;
}  // namespace chatcore

namespace chatscreen {

using chatcore::PersonCardMaker;

std::function<std::shared_ptr<IMDBAction>()> defaultStore();
std::shared_ptr<chatcore::ChatEngine> defaultEngine();
std::function<std::vector<foundation::Json>(const std::vector<std::string>&)> defaultMemberRecords();
// The app's person card, installed once for every chat screen and project
// room made without their own; the default asks for it when a card opens.
void setPersonCardMaker(PersonCardMaker maker);
PersonCardMaker defaultPersonCard();

// Fills what `deps` leaves empty.
template <class Dependencies>
void fillDefaults(Dependencies& deps, MySingleton& app) {
    if (!deps.store)
        deps.store = defaultStore();
    if (!deps.engine)
        deps.engine = defaultEngine();
    if (!deps.fileService)
        deps.fileService = AppChatFileService::forApp(app);
    if (!deps.memberRecords)
        deps.memberRecords = defaultMemberRecords();
    if (!deps.personCard)
        deps.personCard = defaultPersonCard();
}

// The core's configuration from a screen's dependencies; the screen adds
// the conversation, its rows, its panel items and the own avatar.
template <class Dependencies>
chatcore::ChatCoreConfig coreConfig(const Dependencies& deps, MySingleton& app,
                                    foundation::NotificationCenter& center) {
    chatcore::ChatCoreConfig config;
    config.store = deps.store;
    config.engine = deps.engine;
    config.app = &app;
    config.center = &center;
    config.expInfoPath = deps.expInfoPath;
    config.files = deps.files;
    config.fileService = deps.fileService;
    config.personCard = deps.personCard;
    return config;
}

}  // namespace chatscreen
