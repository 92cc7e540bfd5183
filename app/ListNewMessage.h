#pragma once
// "ListNewMessage": messages were stored, for the screens that list or follow
// conversations. Its object names one conversation, [mode, JID], or nothing;
// the engine gathers a burst of messages into one post without an object
// whose userInfo "rooms" lists each conversation it gathered, [mode, JID].
// A screen that follows rooms reads a post through listNewMessageObjects, so
// a room's message never slips by inside a burst.

#include <vector>

#include "platform/foundation/JsonText.h"
#include "platform/foundation/NotificationCenter.h"

namespace app {

// The objects a post stands for, one per conversation: its own when it names
// one, else one for each conversation it gathered, else a single null (the
// post names none: a list reloads everything).
inline std::vector<foundation::Json> listNewMessageObjects(const foundation::Notification& n) {
    auto names = [](const foundation::Json& object) {
        const auto jid = foundation::jsonText(foundation::jsonElement(object, 1));
        return jid && !jid->empty();
    };
    if (names(n.object))
        return {n.object};
    std::vector<foundation::Json> gathered;
    for (const auto& object : foundation::jsonMemberArray(n.userInfo, "rooms")) {
        if (names(object))
            gathered.push_back(object);
    }
    if (gathered.empty())
        gathered.push_back(n.object);
    return gathered;
}

}  // namespace app
