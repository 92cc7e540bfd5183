/*
 * Answers the chat cells' questions by passing them on to the app singleton, and keeps the one
 * services object that all cells share. That object is created when chatCellServices() is first
 * called with none installed, so a replacement set beforehand means the app's version is not
 * built. The base class formats file sizes itself, while the app's version leaves that to the
 * singleton.
 */
#include "chat/screen/cells/ChatCellServices.h"

#include <cstdio>

#include "app/MySingleton.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/LocalizedStrings.h"
#include "store/messages/IMDBAction.h"

void AppChatCellServices::loadAvatar(const std::shared_ptr<ui::Button>& button,
                                     const std::string& jid) {
    app_.setBtnImage(button, jid);
}

void AppChatCellServices::loadAvatar(const std::shared_ptr<ui::ImageView>& view,
                                     const std::string& jid) {
    app_.setImage(view, jid);
}

std::shared_ptr<ui::View> AppChatCellServices::nameLine(const std::string& mobile) {
    return app_.IMCellTDDeptAndUserNameByMobile(mobile);
}

std::string AppChatCellServices::nameByMobile(const std::string& mobile) {
    return app_.getNameByMobile(mobile);
}

std::string AppChatCellServices::decodeText(const std::string& text) {
    return app_.decodingUtfCharOf4Bytes(text);
}

double AppChatCellServices::textMaxWidth() {
    return app_.imTextMaxWidth();
}

std::string AppChatCellServices::ownMobile() {
    return app_.getUserMobile();
}

std::string AppChatCellServices::statusText(const std::string& status, const std::string& mode,
                                            const std::string& from) {
    // The messaging engine may be absent; the status text is then empty.
    if (auto engine = app_.messagingEngine())
        return engine->getDescStringByIMStatus(status, mode, from);
    return {};
}

std::shared_ptr<const ChatMarkupParser> AppChatCellServices::markupParser() {
    return app_.chatMarkupParser();
}

std::string AppChatCellServices::localized(const std::string& key) {
    return foundation::localizedString(key);
}

std::string ChatCellServices::sizeText(std::int64_t bytes) {
    char text[64];
    // The unit is chosen before rounding: 1536 bytes give "1.50 KB" and 1048576 give "1.00 M", but
    // 1048575 is still in the smaller unit and prints as "1024.00 KB".
    if (bytes >= 1024 * 1024)
        std::snprintf(text, sizeof text, "%0.2f M",
                      static_cast<double>(static_cast<float>(bytes) / 1024.0f / 1024.0f));
    else
        std::snprintf(text, sizeof text, "%0.2f KB",
                      static_cast<double>(static_cast<float>(bytes) / 1024.0f));
    return text;
}

std::optional<std::int64_t> AppChatCellServices::documentSize(const std::string& url,
                                                              const std::string& name) {
    // The path belonging to this url is tried first, and only without one is a file of the same
    // name accepted. No path at all gives nullopt, which keeps a missing file distinct from one of
    // size 0.
    auto path = app_.getDocFilePathWithUrl(url, name);
    if (!path)
        path = app_.isHaveFileWithName(name);
    if (!path)
        return std::nullopt;
    return app_.fileSizeAtPath(*path);
}

std::string AppChatCellServices::sizeText(std::int64_t bytes) {
    return app_.stringValueForSize(bytes);
}

namespace {

std::shared_ptr<ChatCellServices>& installed() {
    // A static inside the function is built on the first call, so it is ready even if other static
    // objects ask for it during start-up.
    static std::shared_ptr<ChatCellServices> services;
    return services;
}

}  // namespace

ChatCellServices& chatCellServices() {
    auto& services = installed();
    // The check runs on each call, so clearing the pointer is enough to bring the app's services
    // back at the next use. Callers should not hold on to the returned reference, as
    // setChatCellServices may release the object behind it.
    if (!services)
        services = std::make_shared<AppChatCellServices>(MySingleton::instance());
    return *services;
}

void setChatCellServices(std::shared_ptr<ChatCellServices> services) {
    installed() = std::move(services);
}

std::string AppChatCellServices::pictureFolder() { return app_.getImageInfoPath(); }

