/*
 * Turns a membership notice from the server into changes of the room's member rows and a notice
 * row in its conversation. The stanza is parsed once into a Notice, and one handler is chosen by
 * the operation, by whether the user is the actor, and by whether he is listed. Most handlers
 * change the member rows first and then write the notice. An invitation of the user must first
 * pass the bounds and is then handed to the room service, while his removal deletes the room and
 * tells him directly. Rooms accepted but not yet stored, and the refusals already told, are shared
 * state under one mutex.
 */
#include "messaging/rooms/RoomMembers.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "app/DebugTrace.h"
#include "messaging/body/Authority.h"
#include "messaging/body/MessageBody.h"
#include "messaging/body/MessageKinds.h"
#include "messaging/rooms/RoomInvitations.h"
#include "messaging/rooms/RoomRemoval.h"
#include "messaging/rooms/RoomServices.h"
#include "messaging/session/XMPPDelegate.h"
#include "platform/foundation/DispatchQueue.h"
#include "store/messages/IMDBAction.h"

namespace messaging::rooms {

using foundation::Json;

namespace {

const std::string kRoom(kinds::kModeRoom);
const std::string kPlaceholder(kinds::kPlaceholder);
// Serves both as the kind of the row and as the role when an ordinary member is inserted.
const std::string kMember = "member";

bool contains(const RoomMembers::Members& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

// One parsed notice, passed by reference to the handlers. The engine is a plain reference, valid
// only while roomMemberChange holds its shared pointer, so a Notice must not outlive that call.
struct RoomMembers::Notice {
    XMPPDelegate& engine;
    std::shared_ptr<IMDBAction> store;
    std::map<std::string, std::string> fields;
    std::string room;
    std::string own;
    std::string actor;
    Members members;
    std::string messageId;
    std::string date;

    // The format is looked up as a localized string before the arguments go in, so the Chinese
    // literals in the handlers are also lookup keys.
    std::string text(const std::string& format,
                     std::initializer_list<std::string_view> args) const {
        return formatText(engine.services().localizedString(format), args);
    }
};

// The engine comes later through attach(); until then roomMemberChange finds none and drops the
// notice.
RoomMembers::RoomMembers(std::shared_ptr<RoomServices> services) : services_(std::move(services)) {}

void RoomMembers::roomMemberChange(const Stanza& message, const std::string& messageId) {
    // Holding the engine here keeps it alive for the whole call, since engine_ is weak and the
    // Notice only refers to it.
    const auto engine = engine_.lock();
    if (!engine)
        return;
    // Only the server speaks for a room's membership; anyone else could
    // otherwise make this phone drop a room and its history.
    if (!authority::mayAnnounceRoom(message.attr("from"), engine->services().getIMServer()))
        return;
    const auto store = engine->store();
    if (!store)
        return;

    Notice notice{*engine,   store, body::parseFields(message.childText("body")), {}, {}, {}, {},
                  messageId, {}};
    auto field = [&notice](const char* key) -> std::string {
        const auto it = notice.fields.find(key);
        return it == notice.fields.end() ? std::string() : it->second;
    };
    const std::string_view to = message.attr("to");
    // Cuts the address down to the user name: "138@host" gives "138". Without an "@", find returns
    // npos and the whole text is kept.
    notice.own = std::string(to.substr(0, to.find('@')));
    const std::string roomJid = field("roomJID");
    notice.room = roomJid.substr(0, roomJid.find('@'));
    // Taken as it stands, without cutting at "@", and compared with the bare own name below, so it
    // matches only when the server sends a bare name too.
    notice.actor = field("userJID");
    const std::string memberJid = field("memberJID");
    if (!memberJid.empty())
        notice.members = XMPPDelegate::parsingRoomMemberJID(memberJid);
    notice.date = XMPPDelegate::localTimeOfStamp(field("timestamp"));
    // Without a room or an own name, neither the member rows nor the comparisons below would have
    // a key to work on.
    if (notice.room.empty() || notice.own.empty())
        return;

    const std::string opt = field("opt");
    const bool actorIsOwn = notice.actor == notice.own;
    const bool ownListed = contains(notice.members, notice.own);
    // A lambda, so the store is asked only in the branches that need it: notices about other
    // people count only for a room the user is in.
    auto ownIsMember = [&] { return store->isHaveRoomJidInTable3(notice.room, notice.own); };

    // An invitation where the user is both actor and listed matches no branch and changes nothing.
    // One that lists him is not tested for membership here, as he may not be in the room yet.
    if (opt == "invite") {
        if (actorIsOwn && !ownListed)
            youInviteOtherMember(notice);
        else if (!actorIsOwn && ownListed)
            youWereInvited(notice);
        else if (!actorIsOwn && !ownListed && ownIsMember())
            otherMemberInviteOtherMember(notice);
    } else if (opt == "kick") {
        if (actorIsOwn) {
            if (!ownListed)
                youKickOtherMember(notice);
        } else if (ownIsMember()) {
            // The order matters. The user's own removal comes first, because it drops the whole
            // room. After that, an actor among the listed members has left by himself: actor A
            // with members A is a departure, actor A with members B a removal.
            if (ownListed)
                otherMemberKickYou(notice);
            else if (contains(notice.members, notice.actor))
                otherMemberQuit(notice);
            else
                otherMemberKickOtherMember(notice);
        }
    } else if (opt == "agree") {
        if (ownIsMember())
            membersAgreed(notice);
    }
}

void RoomMembers::insertMissingMembers(const Notice& notice, const Members& members) {
    const auto stored = notice.store->getRoomMember(notice.room);
    // The set starts with the stored members and grows with each insert, so a name listed twice
    // gets one row. With A stored, the list A, B, B and an empty name inserts only B.
    std::unordered_set<std::string> known(stored.begin(), stored.end());
    for (const auto& member : members) {
        if (member.empty() || !known.insert(member).second)
            continue;
        notice.store->insertNewMember(notice.room, kMember, member, kMember);
    }
}

void RoomMembers::youInviteOtherMember(const Notice& notice) {
    std::string names;
    // The comma goes between names only: two members give "X,Y", one gives "X".
    for (std::size_t i = 0; i < notice.members.size(); ++i) {
        names += services_->getNameByMobile(notice.members[i]);
        if (i + 1 < notice.members.size())
            names += ",";
    }
    insertMissingMembers(notice, notice.members);
    writeNotice(notice, notice.text("%@邀请了%@沟通讨论.",
                                    {services_->getNameByMobile(notice.own), names}));
}

void RoomMembers::otherMemberInviteOtherMember(const Notice& notice) {
    std::string names;
    for (std::size_t i = 0; i < notice.members.size(); ++i) {
        names += services_->getNameByMobile(notice.members[i]);
        if (i + 1 < notice.members.size())
            names += ",";
    }
    // Member rows go in before writeNotice, which asks the room service to update the subject for
    // the changed membership.
    insertMissingMembers(notice, notice.members);
    writeNotice(notice, notice.text("%@邀请了%@沟通讨论.",
                                    {services_->getNameByMobile(notice.actor), names}));
}

// Decides from two sources, the stored records and the rooms still pending in invited_. Accepting
// a room also reserves its place, so call this only when the invitation will be carried out.
bool RoomMembers::mayTakeInvitation(const Notice& notice) {
    // A room the user is in already brings nothing new.
    if (notice.store->isHaveRoomJidInTable3(notice.room, notice.own))
        return true;
    // The rooms the phone holds (a room left or removed takes its record
    // with it) and those still on their way.
    const auto records = notice.store->getAllRoomRecordsInTable4();
    std::set<std::string> rooms = roomsInvitedBy(records, notice.actor);
    std::set<std::string> all = roomsInvited(records);
    authority::InvitationRule rule;
    bool tell = false;
    {
        // Counting and reserving happen under one lock. Otherwise two invitations arriving
        // together could both see the last place free and both take it.
        std::lock_guard lock(invitedMutex_);
        for (auto it = invited_.begin(); it != invited_.end();) {
            if (records.count(it->first) > 0) {
                it = invited_.erase(it);  // stored: its record counts it
                continue;
            }
            // A pending room counts towards the total whoever sent it, and towards the inviter's
            // share only if this actor did. The sets keep a room from counting twice.
            all.insert(it->first);
            if (it->second == notice.actor)
                rooms.insert(it->first);
            ++it;
        }
        rule = authority::invitationRule(rooms, all, notice.room);
        if (rule == authority::InvitationRule::kBring) {
            // Keyed by room, so a repeated invitation to the same pending room overwrites its
            // entry and takes no second place.
            invited_[notice.room] = notice.actor;
            return true;
        }
        // The insert succeeds only the first time for an inviter, and the exchange below yields
        // false only once, so further refusals of the same sort stay silent until roomLeft clears
        // both marks.
        if (rule == authority::InvitationRule::kInviterFull)
            tell = toldInviters_.insert(notice.actor).second;
        else
            tell = !std::exchange(toldAllFull_, true);
    }
    debugTrace("room invitation from %s refused: %zu rooms from that account, %zu in all",
               notice.actor.c_str(), rooms.size(), all.size());
    // Told after the lock is released, so the name lookup and the alert don't run with
    // invitedMutex_ held.
    if (tell)
        tellRefusal(notice, rule == authority::InvitationRule::kInviterFull);
    return false;
}

void RoomMembers::tellRefusal(const Notice& notice, bool inviterFull) {
    const std::string text = notice.text(inviterFull ? kRefusedInviterFull : kRefusedAllFull,
                                         {services_->getNameByMobile(notice.actor)});
    auto& services = notice.engine.services();
    // In the background an alert would not be seen, so the same text goes out as a local
    // notification.
    if (!services.isApplicationActive()) {
        LocalNotification local;
        local.alertBody = text;
        local.soundName = "default";
        notice.engine.localNotifications().presentLocalNotificationNow(local);
    } else {
        services.showAlert("提示", text, "确定");
    }
}

void RoomMembers::roomLeft(const std::string& room) {
    std::lock_guard lock(invitedMutex_);
    // Does nothing if the room was not pending. The marks below are cleared all the same, because
    // a stored room that is left frees a place too.
    invited_.erase(room);
    toldInviters_.clear();
    toldAllFull_ = false;
}

void RoomMembers::youWereInvited(const Notice& notice) {
    if (!mayTakeInvitation(notice))
        return;
    const auto appId = notice.fields.find("thdappid");
    const auto roomId = notice.fields.find("thdroomid");
    // Both ids are needed, as they fill the two value columns of one row. The old ids are deleted
    // before the insert, so that the delete cannot take the new row with them.
    if (appId != notice.fields.end() && roomId != notice.fields.end()) {
        notice.store->deleteTHDIDForThisRoom(notice.room);
        notice.store->insertNewMember(notice.room, "thdid", appId->second, roomId->second);
    }
    // The member query stores the room, its members and the notice.
    services_->goToJsonQueryOneRoomAndMemberList(Json{{"userJid", notice.actor},
                                                      {"roomJID", notice.room},
                                                      {"toJid", notice.own},
                                                      {"id", notice.messageId},
                                                      {"timestamp", notice.date},
                                                      {"Json_Type", "Json_Type_Invite"}});
}

void RoomMembers::youKickOtherMember(const Notice& notice) {
    // The emptiness test must come first, since front() on an empty list is undefined. The role is
    // asked before the loop deletes the rows it depends on.
    if (notice.members.empty() ||
        notice.store->getRoleForMember(notice.room, notice.members.front()) == "role_Error")
        return;
    std::string names;
    for (const auto& member : notice.members) {
        names += services_->getNameByMobile(member);
        notice.store->deleteOneMemberFormRoom(notice.room, member);
    }
    writeNotice(notice, notice.text("%@ 被你移除了圈子.", {names}));
    // Posted last, so that whoever rebuilds the member view on it finds the rows already deleted.
    notice.engine.postNotificationName("reCreateMemberScrollViewNotice");
}

void RoomMembers::otherMemberQuit(const Notice& notice) {
    if (notice.members.empty() ||
        notice.store->getRoleForMember(notice.room, notice.members.front()) == "role_Error")
        return;
    // Only the actor's row goes, even if the notice lists more members; the text names him alone
    // as well.
    notice.store->deleteOneMemberFormRoom(notice.room, notice.actor);
    writeNotice(notice, notice.text("%@ 退出了讨论组", {services_->getNameByMobile(notice.actor)}));
}

// Reached only when neither the user nor the actor is among those listed, so the rows deleted here
// belong to other members.
void RoomMembers::otherMemberKickOtherMember(const Notice& notice) {
    std::string names;
    for (const auto& member : notice.members) {
        names += services_->getNameByMobile(member);
        notice.store->deleteOneMemberFormRoom(notice.room, member);
    }
    writeNotice(notice, notice.text("%@ 被%@移除了圈子.",
                                    {names, services_->getNameByMobile(notice.actor)}));
}

void RoomMembers::membersAgreed(const Notice& notice) {
    // The user's own approval may list others approved with him: they are
    // members all the same.
    Members approved;
    for (const auto& member : notice.members) {
        if (member != notice.own)
            approved.push_back(member);
    }
    // Ends here when only the user himself was approved: a list of just his name writes nothing,
    // while his name and A insert and announce A.
    if (approved.empty())
        return;
    std::string names;
    // Each name is followed by a space, which parts the names and also sets the last one off from
    // the text after it.
    for (const auto& member : approved)
        names += services_->getNameByMobile(member) + " ";
    insertMissingMembers(notice, approved);
    writeNotice(notice, notice.text("%@加入了讨论组.", {names}));
}

// Writes no notice row, because the conversation it would belong to is deleted here; the user is
// told by a notification or an alert instead.
void RoomMembers::otherMemberKickYou(const Notice& notice) {
    auto& engine = notice.engine;
    closeOpenRoom(engine, services_, notice.room, false);
    const std::string remover = services_->getNameByMobile(notice.actor);
    // The subject must be read before the deletion below, which removes the room it belongs to,
    // and both texts still need it.
    const std::string subject = notice.store->getroomsubject(notice.room);
    deleteRoomAndHistory(engine, *services_, notice.room);

    auto& services = engine.services();
    if (!services.isApplicationActive()) {
        LocalNotification local;
        local.alertBody = "信息来自:" + subject + "\n" +
                          notice.text("你已被 %@ 移出了圈子<%@>.", {remover, subject});
        local.soundName = "default";
        // Carries the room's name and the kind of chat along with the notification, so its
        // receiver can tell which room it was about.
        local.userInfo =
            Json{{"type", "LOCALMESSAGE"}, {"name", notice.room}, {"IM_type", "roomchat"}};
        engine.localNotifications().presentLocalNotificationNow(local);
    } else {
        services.showAlert(
            "提示",
            notice.text(
                "你已被 %@ 移出了圈子'%@',你不能再使用该圈子,并且该圈子的全部聊天记录将会被删除.",
                {remover, subject}),
            "确定");
    }
}

// The common end of the handlers that keep the room: updates the subject, stores the text as a
// room notice, and announces the row only if it was kept.
void RoomMembers::writeNotice(const Notice& notice, const std::string& text) {
    auto& engine = notice.engine;
    services_->updateRoomSubjectWhenRoomMemberChange(notice.room);
    // Notices never count as unread.
    const std::uint64_t before = XMPPDelegate::storeFailuresOf(*notice.store);
    // The failure count was read before the insert, so that rowKept can tell a failure of this
    // insert from earlier ones. If the row was not kept, no screen is told of a message it could
    // not find.
    if (!engine.rowKept(
            *notice.store,
            notice.store->receivedIMToDBandMode(
                kRoom, notice.room, notice.own, notice.messageId, text, "2", notice.date,
                std::string(kinds::kRoomNotice), std::string(kinds::kFromRoomNotice), "0",
                kPlaceholder, kPlaceholder, kPlaceholder, kPlaceholder, kPlaceholder),
            before))
        return;  // refused, or left to the server
    // An active conversation is told to show the new message itself; otherwise the conversation
    // list is told, with the mode and the room.
    if (engine.isActiveJIDByKey(notice.room))
        engine.postNotificationIMInfoNewMessageByObject(notice.room);
    else
        engine.postNotificationListNewMessageByObject(Json::array({kRoom, notice.room}));
}

}  // namespace messaging::rooms
