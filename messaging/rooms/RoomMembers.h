#pragma once
// The server's room-membership notices (one-to-one messages with the room
// notice marker): member rows of the room, a notice row in its conversation,
// and the room's removal when the user himself is removed.

#include <map>
#include <memory>
#include <mutex>
#include <set>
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

    // Whether an invitation to the notice's room is taken: within the
    // bounds of rooms one inviter's, and all, invitations bring
    // (RoomInvitations.h).
    bool mayTakeInvitation(const Notice& notice);

    std::shared_ptr<RoomServices> services_;
    std::weak_ptr<XMPPDelegate> engine_;
    // Rooms taken from each inviter's invitations since start; their rows
    // come only once the room service has answered.
    std::mutex invitedMutex_;
    std::map<std::string, std::set<std::string>> invited_;  // guarded by invitedMutex_
};

}  // namespace messaging::rooms
