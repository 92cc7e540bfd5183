#pragma once
// The server's room-membership notices (one-to-one messages with the room
// notice marker): member rows of the room, a notice row in its conversation,
// and the room's removal when the user himself is removed.

#include <memory>
#include <string>
#include <vector>

#include "platform/xmpp/Element.h"

namespace messaging {
class XMPPDelegate;
}

namespace messaging::rooms {

class RoomServices;

class RoomMembers {
  public:
    using Stanza = xmpp::Element;
    using Members = std::vector<std::string>;

    explicit RoomMembers(std::shared_ptr<RoomServices> services);
    void attach(const std::shared_ptr<XMPPDelegate>& engine) { engine_ = engine; }

    void roomMemberChange(const Stanza& message, const std::string& messageId);

  private:
    struct Notice;
    void youInviteOtherMember(const Notice& notice);
    void otherMemberInviteOtherMember(const Notice& notice);
    void youKickOtherMember(const Notice& notice);
    void otherMemberKickYou(const Notice& notice);
    void otherMemberQuit(const Notice& notice);
    void otherMemberKickOtherMember(const Notice& notice);
    void youWereInvited(const Notice& notice);
    void membersAgreed(const Notice& notice);
    // Member rows for those listed that have none yet.
    void insertMissingMembers(const Notice& notice, const Members& members);
    void writeNotice(const Notice& notice, const std::string& text);

    std::shared_ptr<RoomServices> services_;
    std::weak_ptr<XMPPDelegate> engine_;
};

}  // namespace messaging::rooms
