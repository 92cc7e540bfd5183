#include "messaging/rooms/RoomReception.h"

#include "messaging/rooms/RoomServices.h"
#include "messaging/session/XMPPDelegate.h"

namespace messaging::rooms {

RoomReception::RoomReception(std::shared_ptr<RoomServices> services)
    : services_(std::move(services)) {}

void RoomReception::receiveGroupChatMessage(const Stanza&) {}
void RoomReception::receiveRoomSubject(const Stanza&) {}

}  // namespace messaging::rooms
