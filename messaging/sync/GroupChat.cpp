/*
 * Brings the locally stored chat rooms into line with the server's member lists. A query goes out
 * through the services, its reply moves to a serial queue, and there the reconcile methods compare
 * it with the store, write members, names and settings, and remove rooms the server no longer
 * lists. The engine is held weakly and locked again at each step, so work that arrives after its
 * end does nothing. What belongs to the engine's own queue, the list refresh and the forgetting of
 * a room, is passed on to it. Names made from members are stored as "temp" and never replace a
 * "title".
 */
#include "messaging/sync/GroupChat.h"

#include <algorithm>
#include <random>
#include <set>

#include "messaging/session/XMPPDelegate.h"
#include "messaging/sync/SyncServices.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/JsonText.h"
#include "store/messages/IMDBAction.h"

namespace messaging::sync {

using foundation::Json;
using foundation::Status;

namespace {

// Fills store columns that have no value here. changeRoomNewSubject also compares the stored
// subject with it to choose between an insert and an update.
constexpr const char* kPlaceholder = "kovara";
// Rooms whose names begin with this are kept even when the server does not list them.
constexpr const char* kGroupSendPrefix = "Ios_GS";

std::string textOf(const Json& object, const char* key) {
    return foundation::jsonMemberTextOr(object, key);
}

// The room name or user name of an address: the text before its first "@".
std::string userPart(const std::string& jid) {
    // Without an "@", find gives npos and the whole text is returned, so a bare name passes
    // through unchanged.
    return jid.substr(0, jid.find('@'));
}

// A reply with no status counts as failed; with one, only "1" means failure. Callers can read the
// reply as an object once this is true.
bool succeeded(const Json& reply, const Status& error) {
    if (!error.isOk() || !reply.is_object() || !reply.contains("status"))
        return false;
    return textOf(reply, "status") != "1";
}

std::string randomId() {
    // One generator for each thread, so calls from different threads need no lock. The range keeps
    // the id at six digits.
    static thread_local std::mt19937 generator{std::random_device{}()};
    return std::to_string(std::uniform_int_distribution<int>(100000, 999999)(generator));
}

std::string now14() {
    return foundation::formatDate(foundation::Date::now(), "yyyyMMddHHmmss");
}

// Keeps the order of the list, which matters because nameSubject uses the first four names.
std::vector<std::string> memberNames(const Json& list) {
    std::vector<std::string> names;
    if (!list.is_array())
        return names;
    for (const Json& member : list)
        names.push_back(userPart(textOf(member, "userJID")));
    return names;
}

// Sorted on its own copy, so the order in which the server lists members makes no difference:
// "bob", "ann" gives "ann$bob$". The form has to match the stored imdb_member_string, or each sync
// would rewrite every room.
std::string signatureOf(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    std::string joined;
    for (const auto& name : names)
        joined.append(name).append("$");
    return joined;
}

// The creation opens the room: what it already holds (the server's notice
// of the members the creator invited can come first, stamped the same
// second or earlier) reads after it. Rows sort by their date text.
std::string creationDate(IMDBAction& store, const std::string& room, const std::string& stamp) {
    constexpr std::string_view kPattern = "yyyy-MM-dd HH:mm:ss";
    const auto oldest = store.getTopMessageInfo(1, 0, room, "room");
    const std::string first = oldest.empty() ? std::string() : oldest.front().mDate.value_or("");
    // Text comparison orders these dates correctly because the fields have fixed widths and run
    // from year to second. A room without messages, or a stamp already earlier than the first row,
    // needs no change.
    if (first.empty() || stamp < first)
        return stamp;
    // Cut to the 19 characters of the pattern, so anything after the seconds does not spoil the
    // parsing. A date that still cannot be read leaves the stamp as it was.
    const auto date = foundation::parseDate(first.substr(0, kPattern.size()), kPattern);
    if (!date.isOk())
        return stamp;
    // One second before the first row: with stamp and first row both at 2024-05-01 10:00:00 the
    // creation is dated 09:59:59 and sorts ahead.
    return foundation::formatDate(date->addingSeconds(-1), kPattern);
}

}  // namespace

// The object has to be owned by a shared_ptr, since the queries hand weak_from_this() to their
// callbacks.
std::shared_ptr<GroupChat> GroupChat::create(std::shared_ptr<SyncServices> services,
                                             std::weak_ptr<XMPPDelegate> engine) {
    return std::shared_ptr<GroupChat>(new GroupChat(std::move(services), std::move(engine)));
}

// The queue is serial, so two replies are reconciled one after the other and neither decides on
// rows the other is halfway through writing.
GroupChat::GroupChat(std::shared_ptr<SyncServices> services, std::weak_ptr<XMPPDelegate> engine)
    : services_(std::move(services)),
      engine_(std::move(engine)),
      queue_(foundation::DispatchQueue::serial("com.kovara.GroupChat.Reconcile")) {}

// For the user "ann" this gives, say, "ann_C_20240501100000_3.2.1". Without an engine the first
// part is empty and the text starts with "_C_".
std::string GroupChat::roomRecordsCreateing() {
    auto engine = engine_.lock();
    const std::string mobile = engine ? engine->services().getUserMobile() : "";
    return mobile + "_C_" + now14() + "_" + services_->getCurrAppVersion();
}

// Same form with "_I_" in the middle and the inviter, not this user, in front.
std::string GroupChat::roomRecordsInviteing(const std::string& inviter) {
    return inviter + "_I_" + now14() + "_" + services_->getCurrAppVersion();
}

// key names the one field that differs between the queries, "roomJID" or "userJID". The random id
// is not kept, as the reply comes back through the callback.
std::string GroupChat::requestBody(const std::string& method, const char* key,
                                   const std::string& value) {
    Json body = {{"version", "1.0"},
                 {"id", randomId()},
                 {"type", method},
                 {"action", "request"},
                 {key, value}};
    return body.dump();
}

// query is the notice that led here, and it travels with the reply because reconcileOneRoom takes
// the type, inviter, time and id from it. Its roomJID is a bare room name; the conference host is
// added here.
void GroupChat::goToJsonQueryOneRoomAndMemberList(const Json& query) {
    auto engine = engine_.lock();
    if (!engine)
        return;
    const std::string room = textOf(query, "roomJID");
    const std::string method = "m1_chatroom_members_query";
    services_->postRoomControl(
        method, requestBody(method, "roomJID", room + "@" + engine->conferenceHost()),
        [weak = weak_from_this(), query](const Json& reply, const Status& error) {
            // Only a weak reference is held while the request is out, so a late reply does not
            // keep the object alive. A failed reply leaves the store untouched.
            auto self = weak.lock();
            if (!self || !succeeded(reply, error))
                return;
            // The reply is a reference given to the callback, so it is copied for the task that
            // runs later.
            self->queue_->async([weak, reply, query] {
                if (auto self = weak.lock())
                    self->reconcileOneRoom(reply, query);
            });
        });
}

void GroupChat::goToJsonQueryAllRoomAndMemberList() {
    auto engine = engine_.lock();
    if (!engine)
        return;
    const std::string method = "m1_chatroom_all_members";
    const std::string user =
        engine->services().getIMAccount() + "@" + engine->services().getIMServer();
    services_->postRoomControl(method, requestBody(method, "userJID", user),
                               [weak = weak_from_this()](const Json& reply, const Status& error) {
                                   auto self = weak.lock();
                                   if (!self)
                                       return;
                                   // Comes before the success check, so the engine gets this call
                                   // after a failed reply too.
                                   if (auto engine = self->engine_.lock())
                                       engine->setXmppGroupChatToneBoolIsNo();
                                   if (!succeeded(reply, error))
                                       return;
                                   const Json list =
                                       reply.contains("roomlist") ? reply["roomlist"] : Json();
                                   // An empty list changes nothing: no local room is removed for
                                   // it.
                                   if (!list.is_array() || list.empty())
                                       return;
                                   self->queue_->async([weak, list] {
                                       if (auto self = weak.lock())
                                           self->reconcileAllRooms(list);
                                   });
                               });
}

void GroupChat::replaceMembers(IMDBAction& store, const std::string& room, const Json& list) {
    // One transaction: no reader sees the room without members in between.
    store.dbQueue().inTransaction([&](store::Database&) {
        // Both calls return 0 on success. If the insert fails, the rollback brings the deleted
        // members back and the room does not end up empty.
        if (store.deleteAllMemberForThisRoom(room) != 0 ||
            store.insertAllMemberForThisRoom(room, list) != 0)
            return store::TransactionEnd::kRollback;
        return store::TransactionEnd::kCommit;
    });
}

// Runs on queue_. Replaces the members, refreshes the computed name and makes sure there is a
// settings row; then it either tells the views or, for a query with a Json_Type, writes a notice,
// joins the room and refreshes the list. An empty member list, or one without this user, stops it
// before any write.
void GroupChat::reconcileOneRoom(const Json& reply, const Json& query) {
    auto engine = engine_.lock();
    auto store = engine ? engine->store() : nullptr;
    if (!store)
        return;
    const std::string room = textOf(query, "roomJID");
    const Json list = reply.contains("memberlist") ? reply["memberlist"] : Json();
    if (room.empty() || !list.is_array() || list.empty())
        return;
    // Compared with the names before the "@", so toJid has to be a bare user name.
    const std::string me = textOf(query, "toJid");
    const auto names = memberNames(list);
    if (std::find(names.begin(), names.end(), me) == names.end())
        return;  // not a room of this user

    // Members go first, because the subject is computed from the members read back from the store.
    replaceMembers(*store, room, list);
    updateRoomSubjectWhenRoomMemberChange(room);
    // Inserted only when missing, so settings the user has changed for this room are kept.
    if (!store->isHaveJIDInTable4(room)) {
        store->insertTable4NewMode("room", room, "yes", "yes", "yes", "no",
                                   roomRecordsInviteing(textOf(query, "userJid")), kPlaceholder,
                                   kPlaceholder);
    }
    // Without a type this is a change of members in a room: the views reload, but no notice is
    // written and the room is not joined.
    if (!query.contains("Json_Type")) {
        engine->postNotificationName(kThisRoomMemberChanged,
                                     Json{{"roomJID", room}, {"operType", "refreshView"}});
        return;
    }
    const std::string type = textOf(query, "Json_Type");
    std::string notice;
    if (type == "Json_Type_Invite") {
        const std::string format = services_->localizedString("%@邀请%@沟通讨论.");
        const std::string inviter = services_->nameFromDBMobile(textOf(query, "userJid"));
        const std::string own = services_->nameFromDBMobile(engine->services().getUserMobile());
        notice = format;
        // Each turn fills the first "%@" still left, inviter first: with Ann and Bob,
        // "%@邀请%@沟通讨论." becomes "Ann邀请Bob沟通讨论.". A translation with fewer placeholders is simply
        // left with fewer names.
        for (const std::string* part : {&inviter, &own}) {
            const auto at = notice.find("%@");
            if (at != std::string::npos)
                notice.replace(at, 2, *part);
        }
    } else if (type == "Json_Type_check") {
        notice = services_->localizedString("您加入了新讨论组.");
    } else if (type == "Json_Type_create" && room.rfind(kShortProRoomIDPreStr, 0) != 0) {
        notice = "您创建了一个讨论组";
    }
    // The notice stays empty for other types and for created rooms that start with
    // kShortProRoomIDPreStr. They get no row, but are still joined and refreshed below.
    if (!notice.empty()) {
        std::string date = textOf(query, "timestamp");
        // Only the creation is moved ahead of the rows already there; the other notices keep the
        // time from the query.
        if (type == "Json_Type_create")
            date = creationDate(*store, room, date);
        store->receivedIMToDBandMode("room", room, me, textOf(query, "id"), notice, "2",
                                     date, "4", "3", "0", kPlaceholder,
                                     kPlaceholder, kPlaceholder, kPlaceholder, kPlaceholder);
    }
    services_->joinRoom(room);
    postListNewMessage(Json::array({"room", room}));
}

// At most four names, each followed by a comma: two members give "Ann,Bob,", six give the first
// four. No members give an empty text.
std::string GroupChat::nameSubject(const std::vector<std::string>& members) {
    std::string subject;
    for (std::size_t i = 0; i < members.size() && i < 4; ++i)
        subject += services_->nameFromDBMobile(members[i]) + ",";
    return subject;
}

// Names a room after its members as long as nobody has given it a title. "temp" and "default" are
// updated, "NO_Subject" gets a new row, and other types are left alone.
void GroupChat::updateRoomSubjectWhenRoomMemberChange(const std::string& room) {
    auto engine = engine_.lock();
    auto store = engine ? engine->store() : nullptr;
    if (!store)
        return;
    const std::string type = store->getRoomSubjectType(room);
    if (type == "title")
        return;
    const std::string subject = nameSubject(store->getRoomMember(room));
    if (type == "temp" || type == "default")
        store->updateRoomSubject(room, subject, std::string("temp"));
    else if (type == "NO_Subject")
        store->insertNewMember(room, std::string("subject"), subject, std::string("temp"));
}

// Stores a subject given to the room as "title", which keeps later member changes from replacing
// it with a computed name.
void GroupChat::changeRoomNewSubject(const std::string& subject, const std::string& room) {
    auto engine = engine_.lock();
    auto store = engine ? engine->store() : nullptr;
    if (!store)
        return;
    // The room service answers every join with the room's subject, an empty
    // one when it has none: that names nothing and keeps the stored name.
    if (subject.empty())
        return;
    const std::string stored = store->getroomsubject(room);
    // Joining again brings the same subject, so stopping here avoids a needless write and three
    // notifications.
    if (stored == subject)
        return;
    // The placeholder as stored subject means there is no subject row yet, so one is inserted;
    // otherwise the existing row is updated. The views hear of it only if the write returned 0.
    const int result =
        stored == kPlaceholder
            ? store->insertNewMember(room, std::string("subject"), subject, std::string("title"))
            : store->updateRoomSubject(room, subject, std::string("title"));
    if (result != 0)
        return;
    engine->postNotificationName("receiveRoomSubiectNote");
    engine->postNotificationName("changeRoomSubjectComplete");
    engine->postNotificationName("ReloadMsgListCellByJid", room);
}

// Removes a room with its members, attributes, ids, messages and message files. Group-send rooms
// are refused here as well as in the caller.
void GroupChat::clearRoomForMemberListWithOutYou(const std::string& room) {
    if (room.rfind(kGroupSendPrefix, 0) == 0)
        return;
    auto engine = engine_.lock();
    auto store = engine ? engine->store() : nullptr;
    if (!store)
        return;
    store->deleteRoomJid(room);
    store->deleteAttByRoomJid(room);
    store->deleteAllIDByRoomJid(room);
    // Has to run before deleteContentByMode, because the message rows are what tells which files
    // belong to the room.
    for (const auto& message : store->getAllInfoByMode("room", room))
        services_->deleteMessageFiles(message);
    store->deleteContentByMode("room", room);
    // The themes forget it on the engine's queue, where invitations are judged.
    engine->xmppQueue()->async([weak = engine_, room] {
        if (const auto e = weak.lock())
            e->extensions().roomLeft(room);
    });
}

// Decides first and writes afterwards, so each comparison is made against the store as it was
// before the sync. Runs on queue_ with a list that goToJsonQueryAllRoomAndMemberList has checked
// to be non-empty.
void GroupChat::reconcileAllRooms(const Json& roomList) {
    auto engine = engine_.lock();
    auto store = engine ? engine->store() : nullptr;
    if (!store)
        return;

    // Decision pass: reads only.
    const Json stored = store->getAllInTable3();
    const auto settings = store->getAllJidInTable4();
    const std::set<std::string> withSettings(settings.begin(), settings.end());
    std::vector<std::string> listed;
    Json thdIds = Json::object();
    Json attributes = Json::object();
    std::vector<std::pair<std::string, Json>> replacements;
    std::vector<std::pair<std::string, std::string>> knownSubjects, newSubjects;
    // No members give an empty text, which the callers take as no change of name; a single member
    // gives a fixed phrase; two or more give the names.
    const auto subjectByCount = [&](const std::vector<std::string>& names) -> std::string {
        if (names.empty())
            return {};
        if (names.size() == 1)
            return "聊一聊";
        return nameSubject(names);
    };
    for (const Json& entry : roomList) {
        const std::string room = userPart(textOf(entry, "roomJID"));
        if (room.empty())
            continue;
        // Noted before the member check, whose continue skips unchanged rooms. Left out of listed,
        // such a room would be taken for one the server dropped and be cleared at the end.
        listed.push_back(room);
        thdIds[room] = {{"thdappid", textOf(entry, "thdappid")},
                        {"thdroomid", textOf(entry, "thdroomid")}};
        attributes[room] = {{"key_dep_id", textOf(entry, "dep_id")},
                            {"key_wspace_url", textOf(entry, "wspace_url")},
                            {"key_mspace_url", textOf(entry, "mspace_url")}};
        const Json members = entry.contains("memberlist") && entry["memberlist"].is_array()
                                 ? entry["memberlist"]
                                 : Json::array();
        const auto names = memberNames(members);
        if (stored.contains(room)) {
            const Json& record = stored[room];
            // Same members in whatever order: the rows and the name stay, while the ids and
            // attributes gathered above are still written.
            if (signatureOf(names) == textOf(record, "imdb_member_string"))
                continue;
            replacements.emplace_back(room, members);
            if (textOf(record, "imdb_subject_type") != "title") {
                if (auto subject = subjectByCount(names); !subject.empty())
                    knownSubjects.emplace_back(room, subject);
            }
        } else {
            replacements.emplace_back(room, members);
            // A room without a record can already have a subject, for instance one stored by
            // changeRoomNewSubject, so a computed name is inserted only if there is none.
            if (store->getRoomSubjectType(room) == "NO_Subject") {
                if (auto subject = subjectByCount(names); !subject.empty())
                    newSubjects.emplace_back(room, subject);
            }
        }
    }

    // Apply pass; a failed write does not stop the steps after it.
    for (const auto& [room, members] : replacements)
        replaceMembers(*store, room, members);
    // These names come from the server's list in the first pass and not from the stored members,
    // so they do not depend on the member writes above.
    for (const auto& [room, subject] : knownSubjects)
        store->updateRoomSubject(room, subject, std::string("temp"));
    for (const auto& [room, subject] : newSubjects)
        store->insertNewMember(room, std::string("subject"), subject, std::string("temp"));
    store->insertAllTHDIDByRoomDic(thdIds);
    // The values are put into the cache room by room and the category is saved once after the
    // loop.
    if (!listed.empty()) {
        for (const auto& [room, value] : attributes.items())
            services_->cacheValue(kRoomJidAttributeCategory, room, value);
        services_->saveCacheCategory(kRoomJidAttributeCategory);
    }
    for (const auto& room : listed) {
        // Rooms that had a settings row before the sync keep it; the others get the same defaults
        // as in reconcileOneRoom, with a fixed record text.
        if (!withSettings.count(room)) {
            store->insertTable4NewMode("room", room, "yes", "yes", "yes", "no", "Json_GC_1.5",
                                       kPlaceholder, kPlaceholder);
        }
    }
    const std::set<std::string> onServer(listed.begin(), listed.end());
    int removed = 0;
    // stored is the copy read at the start, so clearing rooms does not disturb the loop and rooms
    // added by this sync are not looked at.
    for (const auto& [room, record] : stored.items()) {
        if (onServer.count(room) || room.rfind(kGroupSendPrefix, 0) == 0)
            continue;
        clearRoomForMemberListWithOutYou(room);
        ++removed;
    }
    // The badge and the list are refreshed once after all removals, not for each room. The null
    // object names no room, as several may have gone.
    if (removed > 0) {
        engine->services().changeBadgeMode("initial", 0, "");
        postListNewMessage(nullptr);
    }
}

// object is ["room", name] for one changed room, or null after removals. It is moved into the
// task, which locks the engine again because it may have ended before the task runs.
void GroupChat::postListNewMessage(Json object) {
    auto engine = engine_.lock();
    if (!engine)
        return;
    // The list throttle lives on the engine's queue.
    engine->xmppQueue()->async([weak = engine_, object = std::move(object)] {
        if (auto engine = weak.lock())
            engine->postNotificationListNewMessageByObject(object);
    });
}

}  // namespace messaging::sync
