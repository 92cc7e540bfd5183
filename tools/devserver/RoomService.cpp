/*
 * Names rooms, records them with their members in the shared UserState, and repeats each change on
 * the messaging server through ProsodyAdmin. Opening a room or adding members writes the local
 * record first, so a returned error tells of the messaging side and does not undo that record.
 * With no messaging server configured, those calls end early with success. The serial in room ids
 * is atomic and needs no lock; the mutex guards the journal of said messages alone.
 */
#include "tools/devserver/RoomService.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>

#include "platform/foundation/Uuid.h"
#include "tools/devserver/ServerContext.h"
#include "tools/devserver/WireText.h"
#include "tools/devserver/WorkItemText.h"

namespace devserver {

using foundation::Json;
using foundation::Status;

namespace {

// Cuts at every underscore and keeps empty parts, so the result has at least one element:
// "dorva_1_x" gives three parts, "a__b" gives "a", "" and "b", and an empty id gives one empty
// part. The parts are views into `id`, whose text must outlive them.
std::vector<std::string_view> partsOf(std::string_view id) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = id.find('_', start);
        // With no further underscore `end` is npos, and passing it on as the length takes the rest
        // of the id.
        parts.push_back(id.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

// Callers hand over every status unchecked; a success prints nothing.
void logFailure(const char* what, const std::string& room, const Status& status) {
    if (!status.isOk())
        std::fprintf(stderr, "devserver: %s of %s: %s\n", what, room.c_str(),
                     status.message().c_str());
}

}  // namespace

std::string_view roomPrefix(WorkItem kind) {
    switch (kind) {
        case WorkItem::kQuestion:
            return "dorva_1";
        case WorkItem::kShortProcess:
            return "dorva_0";
        case WorkItem::kBusinessItem:
            return "dorva_7";
        case WorkItem::kProject:
            return "dorva_5";
    }
    // Reached only by a value outside the enum, which is then treated as a question.
    return "dorva_1";
}

// The second part matters only for five-part ids: "dorva_1_139_0_17" is refused,
// "dorva_7_139_0_17" is taken, and ids of four or six parts are taken whatever their prefix. An
// underscore inside an owner name or circle counts as a cut too and so changes the answer.
bool membersTakeRoomId(std::string_view roomId) {
    const auto parts = partsOf(roomId);
    // Refusing fewer than two parts also makes the read of parts[1] below valid.
    if (parts.size() < 2 || parts.size() == 3)
        return false;
    return parts.size() != 5 || parts[1] == "5" || parts[1] == "7";
}

// The three references are kept, not copied, so the objects behind them must outlive this service.
RoomService::RoomService(const Config& config, UserState& users, const ProsodyAdmin& prosody)
    : config_(config),
      users_(users),
      prosody_(prosody),
      // Milliseconds of the wall clock at start: a room of an earlier run (or
      // of before a reset) keeps its history on the messaging server, and a
      // new work item must never land in it.
      nextSerial_(std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count()) {}

// The atomic post-increment gives concurrent callers different serials. All four id makers draw on
// the same counter, so a serial is not repeated between kinds of room either.
std::string RoomService::newRoomId(WorkItem kind, std::string_view owner) {
    return std::string(roomPrefix(kind)) + "_" + std::string(owner) + "_" +
           std::to_string(nextSerial_++);
}

// The literal "0" is what makes this a five-part id, and membersTakeRoomId then refuses it for
// questions and short processes but accepts it for business items and projects.
std::string RoomService::newCreatorRoomId(WorkItem kind, std::string_view creatorMobile) {
    return std::string(roomPrefix(kind)) + "_" + std::string(creatorMobile) + "_0_" +
           std::to_string(nextSerial_++);
}

// The question number sits before the serial, so a second room for the same asker and question
// still gets its own id.
std::string RoomService::newQuestionRoomId(std::string_view askerMobile,
                                           std::string_view questionNumber) {
    return std::string(roomPrefix(WorkItem::kQuestion)) + "_" + std::string(askerMobile) + "_0_" +
           std::string(questionNumber) + "_" + std::to_string(nextSerial_++);
}

std::string RoomService::newProjectRoomId(std::string_view circle) {
    // A 64-bit value needs at most 16 hex digits, so 24 bytes hold it with its terminator. The
    // %llx form writes lower-case digits, as the rest of the id requires.
    char hex[24];
    std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(nextSerial_++));
    // Room nodes are case-insensitive: the messaging server speaks of the
    // room in lower case, so the id is written that way from the start.
    std::string node(circle);
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold for non-ASCII bytes.
    std::transform(node.begin(), node.end(), node.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::string(roomPrefix(WorkItem::kProject)) + "_" + node + "_" + hex;
}

std::string RoomService::roomJid(std::string_view room) const {
    return std::string(room) + "@" + config_.conferenceDomain();
}

std::string RoomService::userJid(std::string_view username) const {
    return std::string(username) + "@" + config_.xmppDomain;
}

// Both names are checked before anything is recorded, so a refused call leaves no trace. The
// subject is still attempted when the owner's grant failed; if both fail, the grant's error is the
// one returned.
Status RoomService::open(const std::string& room, const std::string& ownerUsername,
                         const std::string& subject) {
    if (!isSafeNode(room) || !isSafeNode(ownerUsername))
        return Status::error("room or owner is not a plain name: " + room);
    users_.registerRoom(room, ownerUsername, subject);
    const std::string owner = userJid(ownerUsername);
    users_.addMember(room, owner);
    const Status granted = grant(room, owner, "owner");
    const Status titled = setSubject(room, subject);
    return granted ? titled : granted;
}

// A failed grant does not stop the loop: the remaining users are still recorded and granted, and
// the first failure is returned.
Status RoomService::addMembers(const std::string& room, const std::vector<std::string>& memberJids) {
    Status first = Status::ok();
    // The owner named among the members stays the owner.
    const auto creator = users_.roomCreator(room);
    // A room without a known creator leaves this empty, so no real JID is mistaken for the
    // owner's.
    const std::string owner = creator ? userJid(*creator) : std::string();
    for (const auto& jid : memberJids) {
        users_.addMember(room, jid);
        // A user holds one affiliation per room, so granting "member" here would replace the owner
        // affiliation that open() gave.
        if (jid == owner)
            continue;
        if (auto granted = grant(room, jid, "member"); !granted && first)
            first = granted;
    }
    return first;
}

Status RoomService::invite(const std::string& room, const std::string& actorJid,
                           const std::vector<std::string>& memberJids) {
    // The servlet records the members and tells them even when the messaging
    // server missed an affiliation (it is logged).
    const Status added = addMembers(room, memberJids);
    // The member list is read after the additions, so the newcomers receive the notice along with
    // those already in the room.
    announceMembers(room, users_.roomMembers(room), actorJid, memberJids, "invite");
    return added;
}

// Compares whole JIDs with case ignored on both sides, so "Anna" finds a member recorded as "anna"
// on the configured domain. An empty user name is turned away first, as it would otherwise become
// a bare "@domain".
bool RoomService::hasMember(const std::string& room, std::string_view username) const {
    if (room.empty() || username.empty())
        return false;
    const auto lower = [](std::string text) {
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return text;
    };
    const std::string jid = lower(userJid(username));
    for (const Json& member : users_.roomMembers(room)) {
        if (member.is_string() && lower(member.get<std::string>()) == jid)
            return true;
    }
    return false;
}

// The parameter `userJid` hides the method of that name here, so the full JID must be passed in.
// It changes no local record; callers that need the membership stored do that through UserState.
Status RoomService::grant(const std::string& room, const std::string& userJid,
                          const std::string& affiliation) {
    if (!prosody_.configured())
        return Status::ok();
    const auto status = prosody_.setAffiliation(roomJid(room), userJid, affiliation);
    logFailure("affiliation", room, status);
    return status;
}

Status RoomService::setSubject(const std::string& room, const std::string& subject) {
    if (!prosody_.configured())
        return Status::ok();
    const auto status = prosody_.setSubject(roomJid(room), subject);
    logFailure("subject", room, status);
    return status;
}

void RoomService::announceMembers(const std::string& room, const Json& recipients,
                                  std::string_view actorJid,
                                  const std::vector<std::string>& memberJids,
                                  std::string_view opt) {
    if (!prosody_.configured())
        return;
    std::string memberList;
    // The separator goes in only once the list has text, so two members are joined by a single
    // "&&" with none at either end.
    for (const auto& member : memberJids)
        memberList += (memberList.empty() ? "" : "&&") + std::string(nodeOf(member));
    const std::string body = "m1_chatroom_msg@@@kovara-vesko@@@v1.0|||roomJID=" + roomJid(room) +
                             "|||userJID=" + std::string(nodeOf(actorJid)) +
                             "|||memberJID=" + memberList + "|||opt=" + std::string(opt) +
                             "|||timestamp=" + chinaDateTime(ServerContext::nowSeconds());
    // Each recipient gets a message with an id of its own but the same body and timestamp. Send
    // results are dropped, so one failed delivery does not keep the notice from the others.
    for (const Json& to : recipients) {
        if (to.is_string())
            (void)prosody_.send(OutgoingMessage{config_.xmppDomain, to.get<std::string>(), "chat",
                                                foundation::newUuidString(), body, ""});
    }
}

// The group id here is the bare room id, whereas announceMembers writes the full room JID.
// Delivery is best effort and its result is dropped.
void RoomService::announceCreated(const std::string& room, const std::string& ownerJid) {
    if (!prosody_.configured())
        return;
    const std::string body =
        std::string(kNoticeExtension) + "|||type=15|||biztype=2|||subtype=1|||groupId=" + room;
    (void)prosody_.send(OutgoingMessage{config_.xmppDomain, ownerJid, "chat",
                                        foundation::newUuidString(), body, ""});
}

Status RoomService::say(const std::string& room, const std::string& nick, const std::string& body) {
    {
        // The inner block releases the lock before the messaging call, so a slow server does not
        // hold up said() or clearJournal(). The entry is written first and stays even when that
        // call fails.
        std::lock_guard lock(mutex_);
        said_.push_back({room, nick, body});
        // Once a 501st message is added, the oldest is dropped from the front.
        while (said_.size() > kJournalSize)
            said_.pop_front();
    }
    if (!prosody_.configured())
        return Status::ok();
    const auto status = prosody_.say(roomJid(room), nick, body, foundation::newUuidString());
    logFailure("notice", room, status);
    return status;
}

// Only the messaging server is told; the room and its members stay recorded in UserState.
Status RoomService::end(const std::string& room) {
    if (!prosody_.configured())
        return Status::ok();
    const auto status = prosody_.endRoom(roomJid(room));
    logFailure("end", room, status);
    return status;
}

// Returns a copy made under the lock, so the caller can read it while other threads keep adding
// messages.
std::vector<SaidMessage> RoomService::said() const {
    std::lock_guard lock(mutex_);
    return {said_.begin(), said_.end()};
}

// The serial counter is left alone, so rooms made after a clear still get new ids.
void RoomService::clearJournal() {
    std::lock_guard lock(mutex_);
    said_.clear();
}

}  // namespace devserver
