#pragma once
// Room list and member sync: keeps the message store's picture of the
// user's rooms in line with the server's room-control service, and owns the
// rules by which a room gets its subject.
//
// - The one-room query rewrites a room's members and subject when the user
//   is among them, makes sure it has a settings row and, for an invitation
//   or a creation, writes the notice row and joins the room.
// - The all-rooms query reconciles every room at once and removes the rooms
//   the server no longer lists, with their history.
//
// Threads: replies arrive on the main queue; every reconciliation runs on
// this object's own serial queue, so two replies never reconcile at the
// same time and a reconciliation's reads and writes are not interleaved with
// another's. Screen notifications leave through the engine.

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Json.h"

class IMDBAction;

namespace messaging {
class XMPPDelegate;
}

namespace messaging::sync {

class SyncServices;

inline constexpr const char* kThisRoomMemberChanged = "ThisRoomMemberChanged";
inline constexpr const char* kRoomJidAttributeCategory = "RoomJidAttribute.plist";

class GroupChat : public std::enable_shared_from_this<GroupChat> {
  public:
    static std::shared_ptr<GroupChat> create(std::shared_ptr<SyncServices> services,
                                             std::weak_ptr<XMPPDelegate> engine);

    // {roomJID (room name), toJid (own user name), and for notices userJid,
    // id, timestamp, Json_Type}.
    void goToJsonQueryOneRoomAndMemberList(const foundation::Json& query);
    void goToJsonQueryAllRoomAndMemberList();

    // A subject message of the room.
    void changeRoomNewSubject(const std::string& subject, const std::string& room);
    // The name subject follows the members unless a subject message named the room.
    void updateRoomSubjectWhenRoomMemberChange(const std::string& room);
    // Deletes a room with its whole history (group-send lists never).
    void clearRoomForMemberListWithOutYou(const std::string& room);

    std::string roomRecordsCreateing();
    std::string roomRecordsInviteing(const std::string& inviter);

    // The queue every reconciliation runs on (tests wait for it).
    const foundation::QueuePtr& reconcileQueue() const { return queue_; }

  private:
    GroupChat(std::shared_ptr<SyncServices> services, std::weak_ptr<XMPPDelegate> engine);

    std::string requestBody(const std::string& method, const char* key, const std::string& value);
    void reconcileOneRoom(const foundation::Json& reply, const foundation::Json& query);
    void reconcileAllRooms(const foundation::Json& roomList);
    // The display names of the first four members, each followed by ",".
    std::string nameSubject(const std::vector<std::string>& members);
    void replaceMembers(IMDBAction& store, const std::string& room, const foundation::Json& list);
    void postListNewMessage(foundation::Json object);

    std::shared_ptr<SyncServices> services_;
    std::weak_ptr<XMPPDelegate> engine_;
    foundation::QueuePtr queue_;
};

}  // namespace messaging::sync
