#pragma once
// Room messages as the server delivers them (with its delay stamp): repeats
// and rooms that are not the user's are dropped, each kind goes to its
// receiver, accepted ids are recorded, the screens hear of it and the room
// gets its receipt. Also the room's subject changes.

#include <memory>
#include <string>

#include "platform/xmpp/Element.h"

namespace messaging {
class XMPPDelegate;
}

namespace messaging::rooms {

class RoomServices;

// The sender's mobile number from a room address "room@host/mobile_resource".
std::string parsingMemberJID(std::string_view from);
// The room's address without the nickname.
std::string parsingRoomJID(std::string_view from);

// Whether a new message of a room may be taken, from the room id's parts
// cut at "_": rooms of three parts are taken only by their owner, rooms of
// five parts (other than kinds "5" and "7") only when the id names the user.
enum class RoomIdRule { kReject, kAccept, kOwnerOnly };
RoomIdRule roomIdRule(std::string_view roomId, std::string_view ownMobile);

class RoomReception {
  public:
    using Stanza = xmpp::Element;

    explicit RoomReception(std::shared_ptr<RoomServices> services);
    void attach(const std::shared_ptr<XMPPDelegate>& engine) { engine_ = engine; }

    void receiveGroupChatMessage(const Stanza& message);
    void receiveRoomSubject(const Stanza& message);

  private:
    bool isRepeat(XMPPDelegate& engine, const std::string& messageId);

    std::shared_ptr<RoomServices> services_;
    std::weak_ptr<XMPPDelegate> engine_;
};

}  // namespace messaging::rooms
