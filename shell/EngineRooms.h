#pragma once
// The running engine's room operations (joins, leaves), for the hosts of
// screens that make rooms.

#include <string>

#include "messaging/rooms/RoomOperations.h"
#include "messaging/session/AppEngineExtensions.h"
#include "messaging/session/XMPPDelegate.h"

namespace shell {

inline messaging::rooms::RoomOperations* engineRoomOperations() {
    auto engine = messaging::XMPPDelegate::instance();
    auto* themes =
        engine ? dynamic_cast<messaging::AppEngineExtensions*>(&engine->extensions()) : nullptr;
    return themes ? &themes->roomOperations() : nullptr;
}

// Leaves or joins a room through the running engine; nothing before it exists.
inline void leaveEngineRoom(const std::string& room) {
    if (auto* rooms = engineRoomOperations())
        rooms->leaveRoom(room);
}
inline void joinEngineRoom(const std::string& room) {
    if (auto* rooms = engineRoomOperations())
        rooms->joinRoom(room);
}

}  // namespace shell
