#include "messaging/rooms/RoomOperations.h"

#include "messaging/session/XMPPDelegate.h"

namespace messaging::rooms {

void RoomOperations::joinRoom(const std::string&) {}
void RoomOperations::leaveRoom(const std::string&) {}
void RoomOperations::ConfigurationRoom(const std::string&, const std::string&) {}
void RoomOperations::submitConfigurationInfo(const std::string&, const std::string&) {}

}  // namespace messaging::rooms
