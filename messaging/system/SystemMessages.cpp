/*
 * Carries out the pushes of the system account: changed avatars, read marks, account control,
 * notices and room operations. Apart from the avatar push, the handlers first lock the weak engine
 * reference and give up when the engine is gone, then pick fields out of the text body, update
 * store and badges, and finally notify or alert. Room operations pass through one entry point that
 * checks the sender before handing over to the create, dissolve or role step. The avatar push
 * instead fills a mutex-guarded queue, shared with the request callbacks, which askNextAvatars
 * drains a few at a time.
 */
#include "messaging/system/SystemMessages.h"

#include <charconv>
#include <chrono>

#include "messaging/body/Authority.h"
#include "messaging/body/MessageBody.h"
#include "messaging/body/MessageKinds.h"
#include "messaging/rooms/RoomRemoval.h"
#include "messaging/session/XMPPDelegate.h"
#include "messaging/system/SystemServices.h"
#include "platform/foundation/NotificationCenter.h"
#include "store/messages/IMDBAction.h"

namespace messaging::system {

using foundation::Json;

namespace {

constexpr auto kAlertDelay = std::chrono::milliseconds(200);
const std::string kChat(kinds::kModeChat);
const std::string kRoom(kinds::kModeRoom);
const std::string kSystem(kinds::kSystemAccount);
const std::string kPlaceholder(kinds::kPlaceholder);
constexpr const char* kLook = "查看";

// Copies the value, so the result does not depend on the body's lifetime. Keys are given with
// their "=" here, while the maps from parseFields are looked up without it.
std::string field(std::string_view body, std::string_view key) {
    return std::string(body::fieldOf(body, key));
}

// Reads the leading digits: "12" gives 12 and "7x" gives 7. A missing text, one that does not
// start with a number, or a number too large for int leaves 0.
int countOf(const std::optional<std::string>& look) {
    int value = 0;
    if (look)
        std::from_chars(look->data(), look->data() + look->size(), value);
    return value;
}

}  // namespace

SystemMessages::SystemMessages(std::shared_ptr<SystemServices> services)
    : services_(std::move(services)) {}

// Returns at once and raises the alert later on the engine's queue. Only a weak reference waits
// with it, so a pending alert does not keep the engine alive and is dropped if the engine ends
// first. The tag tells the receiver which kind of payload it holds, as that may be a text or an
// object.
void SystemMessages::alertLater(XMPPDelegate& engine, Json payload, int tag) {
    engine.xmppQueue()->asyncAfter(
        kAlertDelay, [weak = engine.weak_from_this(), payload = std::move(payload), tag] {
            if (const auto e = weak.lock())
                e->alertNew900MessageNotice(kLook, payload, tag);
        });
}

// ---- Avatars ----

void SystemMessages::receiveAvatarUpdateMessage(const std::string& body) {
    // Entries have the form number#stamp. An entry is stale when no stamp is known for the number
    // or the saved file's name does not carry the announced one; only stale entries reach the
    // queue.
    constexpr std::string_view kSeparator = "&&";
    // Read entry by entry, up to the bound: a push naming ten thousand
    // numbers is not split into ten thousand texts first.
    const std::string_view list = body::fieldOf(body, "mobile=");
    std::vector<std::pair<std::string, std::string>> stale;
    std::size_t start = 0, entries = 0;
    // With "A#1&&B#2" (8 characters) the first pass ends at 3 and continues at 5; the second finds
    // no separator, ends at 8 and sets start to 10, which stops the loop. The min matters because
    // npos plus the separator's length would wrap round to a small number.
    while (start <= list.size() && entries < kMaxAvatarsPerPush) {
        const std::size_t end = std::min(list.find(kSeparator, start), list.size());
        const std::string_view entry = list.substr(start, end - start);
        start = end + kSeparator.size();
        if (entry.empty())
            continue;
        // Empty entries are skipped before this and cost nothing, but an entry without '#' counts
        // towards the bound.
        ++entries;
        const std::size_t hash = entry.find('#');
        if (hash == std::string_view::npos)
            continue;
        const std::string mobile(entry.substr(0, hash));
        const std::string stamp(entry.substr(hash + 1));
        bool changed = services_->getImageTimeStampForMobile(mobile).empty();
        if (!changed) {
            const std::string file = services_->getImageFileNameForMobile(mobile);
            // Drops a five-character ending from the file name. For number A and stamp 1 the
            // remainder must be "imageA_1" to count as current; a name of five characters or fewer
            // gives an empty stem and so counts as changed.
            const std::string stem = file.size() > 5 ? file.substr(0, file.size() - 5) : "";
            changed = stem != "image" + mobile + "_" + stamp;
        }
        if (changed)
            stale.emplace_back(mobile, stamp);
    }
    if (stale.empty())
        return;
    {
        std::lock_guard lock(avatars_->mutex);
        // A session asks a few thousand pictures at most; then it starts over.
        if (avatars_->asked.size() > 16 * kMaxAvatarsWaiting)
            avatars_->asked.clear();
        // When the queue is full the remaining entries are dropped without being noted in `asked`,
        // so a later push can still bring them in.
        for (const auto& [mobile, stamp] : stale) {
            if (avatars_->waiting.size() >= kMaxAvatarsWaiting)
                break;
            // The order of the two tests matters: a number already pending stops at the first, so
            // its new stamp is not recorded as asked and can be requested by a later push.
            // Otherwise the insert both tests and records the number and stamp pair.
            if (avatars_->pending.count(mobile) || !avatars_->asked.insert(mobile + "#" + stamp).second)
                continue;
            // `pending` covers a number from here until its request has ended, both while it waits
            // and while it runs.
            avatars_->pending.insert(mobile);
            avatars_->waiting.push_back(mobile);
        }
    }
    // Called after the block above has released the mutex, because askNextAvatars takes the same
    // one.
    askNextAvatars(avatars_, services_);
}

// Moves numbers from the queue into free slots and starts their requests. Each finished request
// calls this again, so the queue drains by itself after one push. It works on the shared pointers
// alone, which lets the callbacks go on without the SystemMessages object.
void SystemMessages::askNextAvatars(const std::shared_ptr<AvatarQueries>& queries,
                                    const std::shared_ptr<SystemServices>& services) {
    std::vector<std::string> now;
    {
        std::lock_guard lock(queries->mutex);
        // Slots are taken under the lock, before any request starts, so that several callers
        // together stay within the limit. Were the limit 2 with one request running, only one
        // number would be moved here.
        while (queries->running < kAvatarQueriesAtOnce && !queries->waiting.empty()) {
            now.push_back(std::move(queries->waiting.front()));
            queries->waiting.pop_front();
            ++queries->running;
        }
    }
    // Asked outside the lock: a request may end before the call returns.
    for (const auto& mobile : now) {
        // Weak references keep a slow request from prolonging the life of the queue or the
        // services; an answer that comes after them changes nothing.
        std::weak_ptr<AvatarQueries> weakQueries = queries;
        std::weak_ptr<SystemServices> weakServices = services;
        services->JsonDownloadOthersPicture(
            Json{{"1415_username", mobile}}, [weakQueries, weakServices, mobile] {
                const auto queries = weakQueries.lock();
                if (!queries)
                    return;
                {
                    // The callback must run exactly once per request: if it never ran, the slot
                    // would stay taken and the number pending; if it ran twice, `running` would
                    // fall too low. The lock ends with this block, before the next round takes it
                    // again.
                    std::lock_guard lock(queries->mutex);
                    --queries->running;
                    queries->pending.erase(mobile);
                }
                if (const auto services = weakServices.lock())
                    askNextAvatars(queries, services);
            });
    }
}

// ---- Read state ----

void SystemMessages::receiveConversationReadState(const Stanza&, const std::string& body) {
    // Clears the unread count of one conversation. The relation is kind#JID, possibly followed by
    // another '#' and more text.
    const auto engine = engine_.lock();
    if (!engine)
        return;
    const std::string relation = field(body, "relation_id=");
    const std::size_t hash = relation.find('#');
    if (hash == std::string::npos)
        return;
    // For "chat#p1#x" the first '#' is at 4 and the next at 7, so 2 characters from position 5
    // give "p1". Without a second '#' the length becomes huge and substr stops at the end of the
    // text.
    const std::string jid = relation.substr(hash + 1, relation.find('#', hash + 1) - hash - 1);
    const auto store = engine->store();
    if (!store)
        return;
    // The relation names its side ("chat#<peer>", "groupchat#<room>"): a
    // room and a chat may share the JID. Another kind reads whichever row
    // the JID has.
    const std::string_view side = std::string_view(relation).substr(0, hash);
    const MessageInfo row = side == "chat"        ? store->GetOneQueListInfoByModeAndJID(kChat, jid)
                            : side == "groupchat" ? store->GetOneQueListInfoByModeAndJID(kRoom, jid)
                                                  : store->GetOneQueListInfoByJID(jid);
    // The badge goes down by exactly what the row showed. Once the row holds "0", a repeat of the
    // same push returns here and does not reduce the badge again.
    const int unread = countOf(row.mLook);
    if (unread < 1)
        return;
    engine->services().changeBadgeMode("reduce", unread, jid);
    // The row whose count was read, not another of the same JID.
    store->updateMEssageListForPhoneIdLook(row.mMode, jid, std::string("0"));
    // Listeners know two modes here: any row that is not a room is announced as a chat.
    engine->postNotificationListNewMessageByObject(
        Json::array({row.mMode == kRoom ? kRoom : kChat, jid}));
}

// Takes over a read mark that the same user set elsewhere. The mark only moves forward, and the
// row's unread count is recomputed from it rather than set to zero, since messages may have come
// in after that moment.
void SystemMessages::receiveReduceBadgeMessage(const std::map<std::string, std::string>& record) {
    const auto engine = engine_.lock();
    if (!engine)
        return;
    // A missing key reads as an empty text, so the checks below treat absent and empty alike.
    auto value = [&record](const char* key) {
        const auto it = record.find(key);
        return it == record.end() ? std::string() : it->second;
    };
    auto& services = engine->services();
    if (!authority::isOwnReadState(value("operator"), value("relation_id"),
                                   services.getUserMobile()))
        return;
    const std::string relation = value("relation_id");
    std::string jid;
    std::string mode;
    // The offsets 5 and 10 are the lengths of the two prefixes. Testing the start of the text
    // keeps "groupchat#" from matching "chat#".
    if (relation.starts_with("chat#")) {
        jid = relation.substr(5);
        mode = kChat;
    } else if (relation.starts_with("groupchat#")) {
        jid = relation.substr(10);
        mode = kRoom;
    } else {
        return;
    }
    const std::string optime = value("optime");
    // The conversation open on screen is left alone, as is a record without a time.
    if (optime.empty() || engine->isActiveJIDByKey(jid))
        return;
    const auto serverRead = services_->getAvailableTimeWithMillisecond(optime);
    if (!serverRead)
        return;
    const auto localRead = services.getLastReadMsgDateByAccount(jid);
    // With no earlier mark there is nothing to compare against: the server's date is noted and the
    // unread count stays as it is.
    if (!localRead || localRead->empty()) {
        services.setLastReadMsgDate(*serverRead, jid);
        return;
    }
    // The dates are compared as texts, which follows time only while both have the same layout
    // with the largest unit first. An equal or older mark, such as a push arriving late, ends
    // here.
    if (*serverRead <= *localRead)
        return;
    services.setLastReadMsgDate(*serverRead, jid);
    if (const auto store = engine->store()) {
        const int unread = store->queryMessageCountWithJID(jid, mode, *serverRead);
        store->updateMEssageListForPhoneIdLook(mode, jid, std::to_string(unread));
    }
}

// ---- Account control ----

void SystemMessages::receiveAccountControl(const Stanza&, const std::string& body) {
    // Subtype "1" asks for a sign-out, subtype "3" for an update check; other values have no
    // effect.
    const auto engine = engine_.lock();
    if (!engine)
        return;
    const std::string subtype = field(body, "subtype=");
    if (subtype == "1") {
        auto& services = engine->services();
        const authority::SignOutNotice notice{field(body, "userid="), field(body, "bizid="),
                                              field(body, "optime=")};
        // A sign-out ends the running session, so the notice's user, device and time are first
        // weighed against the own number, resource name and login date. A notice that does not
        // pass is dropped without a message.
        if (authority::maySignOut(notice, services.getUserMobile(), services.getIMResourceName(),
                                  services_->userLoginDate()))
            services_->reSignInForSwitchAccount(0);
    } else if (subtype == "3") {
        const std::string operation = field(body, "optype=");
        if (operation == "rollback" || operation == "upgrade")
            services_->checkOutUpdate();
    }
}

// ---- Notices, circle events, red packets ----

void SystemMessages::receive900ChatType1005Msg(const Stanza& message, const std::string&) {
    // Turns a notice into an alert whose payload is the one field its receiver needs: a question
    // id, the notice text or a trash id.
    const auto engine = engine_.lock();
    if (!engine)
        return;
    const std::string body(message.childText("body"));
    const std::string subtype = field(body, "subtype=");
    if (subtype == "2") {
        alertLater(*engine, field(body, "questionid="), kTagQuestion);
    } else if (subtype == "4") {
        engine->postNotificationName("NewNoticeMessage", Json::array({kChat}));
        alertLater(*engine, field(body, "msg="), kTagNotice);
    } else if (subtype == "5") {
        engine->postNotificationName("NewChatNoticeMessage", Json::array());
        const std::string noticeType = field(body, "notice_type=");
        // Other notice types still post the notification above, but raise no alert.
        if (noticeType == "5")
            alertLater(*engine, field(body, "trash_id="), kTagTrash5);
        else if (noticeType == "9")
            alertLater(*engine, field(body, "trash_id="), kTagTrash9);
    }
}

void SystemMessages::receive900ChatType1006Msg(const Stanza& message,
                                               const std::string& messageId) {
    const auto engine = engine_.lock();
    if (!engine)
        return;
    const std::string body(message.childText("body"));
    const std::string subtype = field(body, "subtype=");
    if (subtype == "3") {
        Json opportunity = Json::object();
        // The names serve both as keys of the alert's object and, with "=" added, as keys in the
        // body.
        for (const char* key : {"circle_id", "groupid", "circle_name", "text", "qid", "sjd_id",
                                "sjd_cr_user", "sjd_curr_status"})
            opportunity[key] = field(body, std::string(key) + "=");
        // Only the user named in sjd_cr_user is alerted. The comparison has to come before the
        // object is moved away.
        if (opportunity["sjd_cr_user"] == engine->services().getUserMobile())
            alertLater(*engine, std::move(opportunity), kTagBusiness);
    } else if (subtype == "4") {
        const std::string key = services_->getInviteMessagePreStr();
        const std::string text = field(body, "text=");
        // Badge and row go together behind the store's check of the message id, so a message it
        // refuses adds neither. The notification and the alert below follow in both cases.
        if (const auto store = engine->store();
            store && store->chooseSaveRedPacketsInfo(messageId)) {
            engine->services().changeBadgeMode("add", 1, key);
            // The prefix fills the place where receive900ChatType1001Msg puts the room, and "3"
            // instead of its "1" keeps the two sorts of row apart.
            store->saveRedPacketsInfo(messageId, std::string("3"), key, std::string(), text,
                                      std::string(), std::string("0"));
        }
        foundation::NotificationCenter::defaultCenter().post("TDInviteSomeOne");
        alertLater(*engine, text, kTagInvitation);
    } else if (subtype == "5") {
        alertLater(*engine, field(body, "text="), kTagCircle);
    }
}

void SystemMessages::receive900ChatType1001Msg(const Stanza& message,
                                               const std::string& messageId) {
    const auto engine = engine_.lock();
    if (!engine)
        return;
    const std::string body(message.childText("body"));
    const std::string moneyType = field(body, "moneytype=");
    // Both conditions must hold: subtype "10", and money type "1" or "3". Anything else leaves
    // store, badge and screen untouched.
    if (field(body, "subtype=") != "10" || (moneyType != "1" && moneyType != "3"))
        return;
    const std::string bizid = field(body, "bizid=");
    const std::string room = field(body, "groupid=");
    const std::string date = engine->parsingXmppStampElement(message);
    const std::string key = services_->getRedPacketsRoomIDPreStr();
    // The badge is counted under the common prefix, not under the room, while the row keeps the
    // real room.
    if (const auto store = engine->store(); store && store->chooseSaveRedPacketsInfo(messageId)) {
        engine->services().changeBadgeMode("add", 1, key);
        store->saveRedPacketsInfo(messageId, std::string("1"), room, bizid, std::string(), date,
                                  std::string("0"));
    }
    engine->postNotificationName("ListNewMessage", Json::array({kChat, room, key}));
    alertLater(*engine, field(body, "text="), kTagRedPacket);
}

// ---- Room operations ----

void SystemMessages::receiveGroupOperationMessage(const Stanza& message, const std::string& body) {
    const auto engine = engine_.lock();
    if (!engine)
        return;
    // Creating, dissolving and re-ranking rooms is the server's word alone.
    if (!authority::mayAnnounceRoom(message.attr("from"), engine->services().getIMServer()))
        return;
    const auto fields = body::parseFields(body);
    // Keeps a missing field apart from an empty one, which the biztype test below depends on.
    auto value = [&fields](const char* key) -> std::optional<std::string> {
        const auto it = fields.find(key);
        return it == fields.end() ? std::nullopt : std::optional(it->second);
    };
    const std::string room = value("groupId").value_or("");
    if (room.empty())
        return;
    const std::string date = engine->parsingXmppStampElement(message);
    const std::string active = XMPPDelegate::parsingXmppIsActiveMessage(message);
    const auto bizType = value("biztype");
    if (bizType == "1")
        return;
    // A missing biztype, or one such as "3", only raises a general alert with no text. An empty
    // one or "2" goes on to the subtype, and "1" has already returned.
    if (!bizType || (!bizType->empty() && *bizType != "2")) {
        engine->newMessageAlertAction(kLook, "", kChat, kSystem, active, date);
        return;
    }
    const std::string subtype = value("subtype").value_or("");
    if (subtype == "1")
        roomCreated(*engine, message, body, room);
    else if (subtype == "2")
        roomDissolved(*engine, message, body, room);
    else if (subtype == "3")
        roleChanged(*engine, message, body, room);
}

void SystemMessages::roomCreated(XMPPDelegate& engine, const Stanza& message,
                                 const std::string& body, const std::string& room) {
    const auto store = engine.store();
    if (!store)
        return;
    const auto fields = body::parseFields(body);
    auto value = [&fields](const char* key) -> std::optional<std::string> {
        const auto it = fields.find(key);
        return it == fields.end() ? std::nullopt : std::optional(it->second);
    };
    // Deleting first makes a repeated announcement replace the room's thdid entry instead of
    // adding a second one. This happens even when the user is already listed as a member.
    store->deleteTHDIDForThisRoom(room);
    store->insertNewMember(room, std::string("thdid"), value("thdappid"), value("thdroomid"));
    const std::string own = engine.services().getUserMobile();
    // The member list is requested only while the own number is not yet in the room's table, so a
    // repeat after that causes no further request.
    if (store->isHaveRoomJidInTable3(room, own))
        return;
    services_->goToJsonQueryOneRoomAndMemberList(
        Json{{"userJid", ""},
             {"roomJID", room},
             {"toJid", own},
             {"id", services_->createUUIDForMessage()},
             {"timestamp", engine.parsingXmppStampElement(message)},
             {"Json_Type", "Json_Type_create"}});
}

void SystemMessages::roomDissolved(XMPPDelegate& engine, const Stanza& message,
                                   const std::string& body, const std::string& room) {
    const auto store = engine.store();
    // A room the user does not belong to is ignored, which also makes a second dissolve push end
    // here once the room is deleted.
    if (!store || !store->isHaveRoomJidInTable3(room, engine.services().getUserMobile()))
        return;
    const std::string operatorJid = field(body, "jid=");
    // Cuts the JID at '@' to get the number; without an '@' find gives npos and the whole text is
    // used.
    const std::string operatorName =
        services_->getNameByMobile(operatorJid.substr(0, operatorJid.find('@')));
    // The order matters: the room's screen is closed before its data goes, and the subject is read
    // before the deletion because the alert below still needs it.
    rooms::closeOpenRoom(engine, services_, room, true);
    const std::string subject = store->getroomsubject(room);
    rooms::deleteRoomAndHistory(engine, *services_, room);
    // The values fill the %@ marks in order: first the room's subject, then the operator's name.
    const std::string text = rooms::formatText(
        engine.services().localizedString("圈子 %@ 已被管理员 %@ 解散."), {subject, operatorName});
    engine.newMessageAlertAction(kLook, text, kChat, kSystem,
                                 XMPPDelegate::parsingXmppIsActiveMessage(message),
                                 engine.parsingXmppStampElement(message));
}

// Stores the new role, then for the two roles that have words leaves a notice row in the room and
// raises an alert. `notice` is the text of the row, `alert` that of the alert.
void SystemMessages::roleChanged(XMPPDelegate& engine, const Stanza& message,
                                 const std::string& body, const std::string& room) {
    const auto store = engine.store();
    auto& services = engine.services();
    const std::string own = services.getUserMobile();
    if (!store || !store->isHaveRoomJidInTable3(room, own))
        return;
    const std::string operatorJid = field(body, "optjid=");
    const std::string operatorName = services_->getNameByMobile(operatorJid);
    const std::string role = field(body, "role=");
    store->updateMemberRole(role, room, field(body, "userjid="));
    std::string alert;
    std::string notice;
    if (role == "owner") {
        alert = "%@ 已把你设置为管理员.";
        notice = "%@ 设置你为管理员.";
    } else if (role == "member") {
        alert = "%@ 已把你设置成圈子成员.";
        notice = "%@ 设置你为圈子成员.";
    } else {
        return;  // no words for other roles: the row changes, nobody is told
    }
    // Read once and used twice: a closed room gets a badge, an open one a refresh after the row is
    // stored.
    const bool open = engine.isActiveJIDByKey(room);
    if (!open)
        services.changeBadgeMode("add", 1, room);
    const std::string date = engine.parsingXmppStampElement(message);
    // Read in a statement of its own, before the insert: inside the call below, the order in which
    // the arguments are evaluated would be open, and the count might already include this insert's
    // failure.
    const std::uint64_t before = XMPPDelegate::storeFailuresOf(*store);
    if (!engine.rowKept(
            *store,
            store->receivedIMToDBandMode(
                kRoom, room, own, services_->createUUIDForMessage(),
                rooms::formatText(services.localizedString(notice), {operatorName}), "2", date,
                std::string(kinds::kRoomNotice), std::string(kinds::kFromRoomNotice), "0",
                kPlaceholder, kPlaceholder, kPlaceholder, kPlaceholder, kPlaceholder),
            before))
        return;  // refused, or left to the server
    // Sent only once the row is kept, so that a screen reloading on these notifications can find
    // it.
    engine.postNotificationName("reCreateMemberScrollViewNotice");
    if (open)
        engine.postNotificationIMInfoNewMessageByObject(room);
    engine.newMessageAlertAction(
        kLook, rooms::formatText(services.localizedString(alert), {operatorName}), kChat, kSystem,
        XMPPDelegate::parsingXmppIsActiveMessage(message), date);
}

}  // namespace messaging::system
