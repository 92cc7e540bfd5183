#pragma once
// The running engine's room operations (joins, leaves), for the hosts of
// screens that make rooms; null before the engine exists.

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

}  // namespace shell
