/*
 * Creates a discussion room for the user and the chosen experts as a chain of asynchronous steps:
 * create the group, add the members, save the group's record, open the room. Notices from the
 * notification center carry the first two steps on, and a reply callback the last. The state names
 * the one answer being waited for, so an answer that comes in any other state is dropped. The room
 * id, title and member list are kept in fields between the steps, and a failed step ends the chain
 * in the idle state.
 */
#include "experts/ExpertRoomCreation.h"

#include <algorithm>

#include "app/RoomIdPrefixes.h"
#include "net/ReplyCheck.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/ui/Alive.h"
#include "store/messages/IMDBAction.h"

#include "platform/foundation/JsonText.h"

namespace experts {

using foundation::Json;

namespace {

constexpr const char* kCreateGroupNotice = "CreateGroupCompleteNotice";
constexpr const char* kMembersAddedNotice = "ContactsAddMemberCompleteNotice";

std::string L(const char* key) { return foundation::LocalizedStrings::shared().localizedString(key); }

std::string text(const Json& object, const char* key) {
    return foundation::jsonMemberTextOr(object, key);
}

}  // namespace

// The member list is written as "name:mobile,name:mobile", so an ASCII colon or comma inside a
// name would split an entry in the wrong place. Both become their full-width forms: "Li,A" turns
// into "Li，A". Going byte by byte is fine for UTF-8, where no byte of a multi-byte character
// equals an ASCII one.
std::string memberListName(const std::string& name) {
    std::string out;
    out.reserve(name.size());
    for (const char c : name) {
        if (c == ':')
            out += "：";
        else if (c == ',')
            out += "，";
        else
            out += c;
    }
    return out;
}

// Registration happens here and not in the constructor because a weak pointer to the object exists
// only once a shared pointer owns it. The observers hold just that weak pointer, so the
// notification center does not keep the creation alive; the caller must hold the result for the
// chain to go on.
std::shared_ptr<ExpertRoomCreation> ExpertRoomCreation::create(
    ExpertRoomHost& host, foundation::NotificationCenter& center) {
    std::shared_ptr<ExpertRoomCreation> made(new ExpertRoomCreation(host, center));
    std::weak_ptr<ExpertRoomCreation> weak = made;
    center.addObserver(made.get(), kCreateGroupNotice, [weak](const foundation::Notification& n) {
        if (auto self = weak.lock())
            self->createGroupComplete(n.object);
    });
    center.addObserver(made.get(), kMembersAddedNotice, [weak](const foundation::Notification& n) {
        if (auto self = weak.lock())
            self->membersAdded(n.object);
    });
    return made;
}

ExpertRoomCreation::ExpertRoomCreation(ExpertRoomHost& host, foundation::NotificationCenter& center)
    : host_(host), center_(center) {}

// The key is the same raw pointer that create() registered both observers under.
ExpertRoomCreation::~ExpertRoomCreation() { center_.removeObserver(this); }

bool ExpertRoomCreation::start(const std::vector<std::string>& experts) {
    // A refused start leaves the running creation's fields untouched. The check for an empty list
    // also has to come before front() is used below.
    if (running() || experts.empty())
        return false;
    inviteJidArray_ = experts;
    roomId_.clear();
    const std::string me = host_.userMobile();
    const std::string myName = host_.nameOf(me);
    tmpRoomNames_ = myName + "＠" + host_.nameOf(experts.front());
    roomChiefExpertId_ = experts.front();
    // The user comes first, then the experts in the given order. For Wang with mobile 1 inviting
    // Li with 2 and Zhao with 3, the list is "Wang:1,Li:2,Zhao:3" and the title "Wang＠Li".
    roomMembersStr_ = memberListName(myName) + ":" + me;
    for (const auto& mobile : experts)
        roomMembersStr_ += "," + memberListName(host_.nameOf(mobile)) + ":" + mobile;
    // The state is set before the request goes out, so that a notice posted while createGroup() is
    // still running is accepted.
    state_ = State::kCreating;
    host_.showWaiting(L("请稍候..."));
    host_.createGroup({{"16_subject", tmpRoomNames_},
                       {"16_size", "200"},
                       {"16_category", L("客户服务")},
                       {"16_place", ""},
                       {"16_geo", ""},
                       {"roomPreStr", std::string(kExpertRoomIDPreStr) + me + "_0"}});
    return true;
}

void ExpertRoomCreation::createGroupComplete(const Json& notice) {
    if (state_ != State::kCreating)
        return;  // not ours: another screen's room
    const std::string status = text(notice, "json_notice_status");
    const std::string room = text(notice, "json_notice_groupId");
    // Status "0" without a room id counts as a failure too, since every later step needs the id.
    if (status != "0" || room.empty()) {
        state_ = State::kIdle;
        host_.endWaiting();
        // An answer nobody can read is the server's fault, not the network's.
        const bool unanswered =
            status == "Json_Request_Error" && text(notice, "json_notice_fault") != "malformed";
        // A request error with no readable reason for blaming the server gives the connection
        // text. A malformed answer or status "1" gives the busy text, and anything else, including
        // "0" with an empty room id, the general failure.
        const char* message = unanswered ? "连接失败，请检查你的网络设置。"
                              : status == "1" || status == "Json_Request_Error"
                                  ? "当前服务器繁忙或网络异常,请稍后再试!"
                                  : "操作失败!";
        host_.alert("", L(message), L("确定"));
        return;
    }
    roomId_ = room;
    const std::string me = host_.userMobile();
    IMDBAction& store = host_.store();
    // The room's owner and title go into the local store before the experts are invited, so the
    // room is kept even when the invitation fails.
    store.insertNewMember(room, std::string("member"), me, std::string("owner"));
    store.insertNewMember(room, std::string("subject"), tmpRoomNames_, std::string("title"));
    store.insertTable4NewMode(std::string("room"), room, std::string("yes"), std::string("yes"),
                              std::string("yes"), std::string("no"), host_.creationRecord(),
                              std::string("kovara"), std::string("kovara"));
    host_.leaveRoom(room);
    host_.joinRoom(room);
    state_ = State::kAddingMembers;
    host_.addMembers({{"addMode", "contacts_add"},
                      {"roomJID", room + "@" + host_.conferenceHost()},
                      {"userJID", me + "@" + host_.imServer()}},
                     inviteJidArray_);
}

void ExpertRoomCreation::membersAdded(const Json& notice) {
    if (state_ != State::kAddingMembers)
        return;
    const std::string roomJid = text(notice, "roomJID");
    // Everything before the "@" is the room id, the reverse of how roomJID was put together for
    // addMembers(). Without an "@", find() gives npos and the whole text is compared.
    if (roomJid.substr(0, roomJid.find('@')) != roomId_)
        return;  // another room's member add
    host_.endWaiting();
    const std::string status = text(notice, "status");
    if (status != "0") {
        // The room stands on the server with its owner; it stays here too,
        // so the owner finds it and invites again from it.
        state_ = State::kIdle;
        if (status == "1")
            host_.alert("", L("您已创建了专家讨论组,但邀请好友失败了,您可以重新邀请Ta."), L("确定"));
        return;
    }
    state_ = State::kSaving;
    const Json dic = {{"title", tmpRoomNames_},
                      {"chief", roomChiefExpertId_},
                      {"mlist", roomMembersStr_},
                      {"create_time", host_.nowText()}};
    // The reply may come after this object is gone, so the callback holds a weak pointer. The
    // state check inside it also drops a second reply, as the first one has already left kSaving.
    auto weak = ui::alive(this);
    host_.saveExpertGroup(roomId_, host_.userMobile(), dic,
                          [weak](const Json& reply, const foundation::Status& error) {
                              auto self = weak.lock();
                              if (!self || self->state_ != State::kSaving)
                                  return;
                              if (error.isOk() && text(reply, "status") == "0") {
                                  self->finish();
                                  return;
                              }
                              const std::string message = net::checkReply(reply, error).message(
                                  L("网络错误，请检查网络设置！"), L("当前服务器繁忙，请稍后再试！"));
                              // The members were added on the server: the
                              // room and its members stay, it just does not open.
                              self->recordMembers();
                              self->state_ = State::kIdle;
                              self->host_.alert(L("温馨提示"), message, L("确定"));
                          });
}

void ExpertRoomCreation::recordMembers() {
    IMDBAction& store = host_.store();
    // Members the store already has for the room are skipped, so those recorded by another path
    // are not inserted again.
    const auto recorded = store.getRoomMember(roomId_);
    for (const auto& mobile : inviteJidArray_) {
        if (std::find(recorded.begin(), recorded.end(), mobile) == recorded.end())
            store.insertNewMember(roomId_, std::string("member"), mobile, std::string("member"));
    }
}

void ExpertRoomCreation::finish() {
    // The members are stored before the room opens, so they can be read from the store by then.
    recordMembers();
    state_ = State::kIdle;
    host_.openRoom(roomId_);
}

}  // namespace experts
