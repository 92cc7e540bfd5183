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
    // The user is in `room` no more: its invitation's place is free, and a
    // refusal after this is told again.
    void roomLeft(const std::string& room);

    // What the user is told when invitations are refused, once until a
    // place frees: the inviter's name fills it.
    static constexpr const char* kRefusedAllFull = "%@的群聊邀请未能加入：已加入的群聊已达上限";
    static constexpr const char* kRefusedInviterFull =
        "%@的群聊邀请未能加入：此人邀请的群聊已达上限";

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
    // (RoomInvitations.h), counting only rooms the user is in. A refusal is
    // told to the user, once until a place frees.
    bool mayTakeInvitation(const Notice& notice);
    void tellRefusal(const Notice& notice, bool inviterFull);

    std::shared_ptr<RoomServices> services_;
    std::weak_ptr<XMPPDelegate> engine_;
    // Rooms taken from invitations whose rows have not come yet (they come
    // once the room service has answered), each with its inviter. A room
    // the store records counts by its record from then on; a room left goes.
    std::mutex invitedMutex_;
    std::map<std::string, std::string> invited_;  // guarded by invitedMutex_
    // Who was told of a refusal by their own bound, and whether anyone was
    // told of the bound of all, since a place last freed.
    std::set<std::string> toldInviters_;  // guarded by invitedMutex_
    bool toldAllFull_ = false;            // guarded by invitedMutex_
};

}  // namespace messaging::rooms
