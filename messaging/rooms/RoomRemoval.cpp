/*
 * Takes a room off the screen and out of the store, and fills "%@" templates. closeOpenRoom acts
 * only while the room is the active chat and leaves the tab change to the main queue.
 * deleteRoomAndHistory does its work on the caller's thread, and neither function calls the other.
 */
#include "messaging/rooms/RoomRemoval.h"

#include <charconv>

#include "messaging/body/MessageKinds.h"
#include "messaging/rooms/RoomServices.h"
#include "messaging/session/XMPPDelegate.h"
#include "platform/foundation/DispatchQueue.h"
#include "store/messages/IMDBAction.h"

namespace messaging::rooms {

namespace {

// "12" gives 12. A missing, non-numeric or overflowing value gives 0, because from_chars reports
// failure without throwing and leaves value as it was.
int countOf(const std::optional<std::string>& look) {
    int value = 0;
    if (look)
        std::from_chars(look->data(), look->data() + look->size(), value);
    return value;
}

}  // namespace

void closeOpenRoom(XMPPDelegate& engine, const std::shared_ptr<RoomServices>& services,
                   const std::string& room, bool onlyListTabs) {
    if (!engine.isActiveJIDByKey(room))
        return;
    // The room goes with it: only the screen of that room clears itself.
    engine.postNotificationName("clearIMinfoView", room);
    // The block holds its own shared_ptr, so services stays alive until it runs; engine is used
    // only before the hop.
    foundation::DispatchQueue::main()->async([services, onlyListTabs] {
        if (onlyListTabs) {
            const int tab = services->getSelectedIndex();
            if (tab == 0 || tab == 1)
                services->popTabToRoot(tab, false);
        } else {
            services->popTabToRoot(1, true);
        }
    });
}

void deleteRoomAndHistory(XMPPDelegate& engine, RoomServices& services, const std::string& room) {
    const auto store = engine.store();
    if (!store)
        return;
    const std::string mode(kinds::kModeRoom);
    store->deleteRoomJid(room);
    store->deleteAttByRoomJid(room);
    store->deleteAllIDByRoomJid(room);
    // Files and the unread count must be handled before deleteContentByMode, which removes the
    // rows they are found through.
    for (const auto& message : store->getAllInfoByMode(mode, room))
        services.deleteMessageFiles(message);
    if (const int unread = countOf(store->GetOneListInfoByModeAndJID(mode, room).mLook); unread > 0)
        engine.services().changeBadgeMode("reduce", unread, room);
    store->deleteContentByMode(mode, room);
    engine.extensions().roomLeft(room);
    engine.postNotificationName("ListNewMessage");
}

std::string formatText(std::string_view format, std::initializer_list<std::string_view> args) {
    std::string out;
    auto next = args.begin();
    std::size_t pos = 0;
    for (;;) {
        const std::size_t at = format.find("%@", pos);
        out.append(format.substr(pos, at == std::string_view::npos ? at : at - pos));
        if (at == std::string_view::npos)
            return out;
        // "%@ left %@" with the single argument "Ann" gives "Ann left "; surplus arguments are
        // ignored.
        if (next != args.end())
            out.append(*next++);
        pos = at + 2;
    }
}

}  // namespace messaging::rooms
