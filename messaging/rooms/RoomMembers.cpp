#include "messaging/rooms/RoomMembers.h"

#include "messaging/rooms/RoomServices.h"
#include "messaging/session/XMPPDelegate.h"

namespace messaging::rooms {

RoomMembers::RoomMembers(std::shared_ptr<RoomServices> services)
    : services_(std::move(services)) {}

void RoomMembers::roomMemberChange(const Stanza&, const std::string&) {}

}  // namespace messaging::rooms
