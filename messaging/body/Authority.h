#pragma once
// Who may say what: the one home of the app's trust rules, each a predicate
// with its table of cases beside it (Authority_test.cpp). Anyone on the XMPP
// server can write to the user and make a room, so the words that change a
// work item, a room or the user's account count only from the operator:
// one-to-one from its system account on our own server (or the server
// itself), in a room from the nick the server keeps for the system account
// (no member may take it, the stack refuses it).
//
// What an id alone says (a work room's parts, whose room its id makes it, the
// operator's service accounts) is read in app/IdRules.h: the stores need it
// too, and they stand below the engine. The rules here build on it.

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace messaging::authority {

// ---- The operator and our servers ----

// Whether `from` is the system account on `domain`, whatever its resource.
bool isSystemAccount(std::string_view from, std::string_view domain);

// Whether `from` is our own server `domain` itself or its system account.
bool isServerOrSystemAccount(std::string_view from, std::string_view domain);

// Whether `from` is an address of `host` (a room of the conference host).
bool isOnHost(std::string_view from, std::string_view host);

// Whether `from` is a user's address on our own server `domain` (a user
// part, whatever its resource): the only sender whose words are a
// colleague's one-to-one chat. The server itself and other domains are
// nobody's, and a room's private message, which comes from the conference
// host as "<room>@<host>/<nick>", is the room's: its name is whatever its
// maker chose, a colleague's number or the user's own included.
bool isColleagueAddress(std::string_view from, std::string_view domain);

// Whether a roster answer or push from `from` is the user's own server's:
// no from (the server's stream), the user's own bare address `ownBareJid`,
// or the bare domain of it. Anyone else's would fill or empty the roster.
bool isOwnServerForRoster(std::string_view from, std::string_view ownBareJid);

// Whether a conversation of `mode` with `peer` (a user part) is a chat with
// one of the operator's public service accounts (ids::isServiceAccount): no
// user can sign up under their prefix. Their messages are only
// acknowledged, and only to them does the chat report the user's position.
bool isServiceAccountChat(std::string_view mode, std::string_view peer);

// Who wrote a one-to-one message, by its address on our own server
// `domain`: the system account, another user (a colleague), the server
// itself, or nobody (another domain, a room's private message from the
// conference host, an address that does not parse). Only the server and its
// users write one-to-one; what each may say there is chatExtensionRule's.
enum class ChatSender { kNobody, kServer, kSystemAccount, kColleague };
ChatSender chatSenderOf(std::string_view from, std::string_view domain);

// Whether a subscription request from `from` is answered "subscribed" at
// once: only from a contact the roster knows (`known`, a subscription or a
// pending request of the user's), at a user's address on our own server
// `domain` (isColleagueAddress). Anyone else's request waits for the user,
// whatever the roster says: a roster name is the user's, not the sender's.
bool mayAcceptSubscription(std::string_view from, std::string_view domain, bool known);

// What a one-to-one extension message of `type` (its "type=" field) may do,
// by who wrote it. The server itself tells of changed pictures and of its
// rooms, never a conversation of its own. The system account's word (read
// states, its notices, whose picture changed) counts only from its address
// on our server; from a colleague such a type is answered and nothing more,
// and a question's notice from a person is no notice at all. Everything
// else a colleague or the system account writes is the conversation's.
// `hdClient`: this app is the HD client, which shows no type 11.
enum class ChatExtensionRule {
    kDrop,           // unanswered, nothing taken
    kAnswer,         // answered, nothing taken
    kAvatarPush,     // answered; the pictures it names are asked again
    kRoomOperation,  // the server's own: a room made, dissolved or re-ranked
    kReadState,      // answered; a conversation read on another terminal
    kSystemNotice,   // answered; a notice that keeps its own record of repeats
    kMessage,        // the conversation's, taken as its kind says
};
ChatExtensionRule chatExtensionRule(ChatSender sender, std::string_view type, std::string_view body,
                                    bool hdClient);

// ---- Work items and questions ----

// A work item's step said in its room: a question notice (type 1001,
// subtype 51) or a short-process, expert-group, project or business step
// (types 1002, 1003, 1006).
bool isWorkItemNotice(std::string_view body);

// Whether a room message said by `member` (the mobile its nick names) may be
// taken: a work item's step only from the system account.
bool mayTakeRoomMessage(std::string_view member, std::string_view body);

// Whether a question message said by `member` in a conversation of `mode`
// may set its question's fields (number, state, handler, the conversation's
// kind: a closing too). Only the system account's nick in the question's
// room, which no member may take; anyone else's is a message of the question
// and nothing more, whatever fields it carries.
bool maySetQuestion(std::string_view mode, std::string_view member);

// Whose words a question message said by `member` in a conversation of
// `mode` are: the system account's notice in the question's room
// (maySetQuestion) speaks for the person its "sid=" names; anyone else's
// words are their own.
std::string questionSpeaker(std::string_view mode, std::string_view member, std::string_view body);

// Whether the user (`userMobile`) may take the asker's part in the question
// chat of `roomId` (urging, cancelling, closing, reopening): unless the id
// names another asker (ids::RoomId::mobile), as an expert's view of the
// asker's room does.
bool mayActAsAsker(std::string_view roomId, std::string_view userMobile);

// Whether `roomId` is a room of the user's own question: a question room
// whose id names `userMobile` as its asker (ids::RoomId::mobile). An id that
// names nobody, and the empty user, are nobody's.
bool isOwnQuestionRoom(std::string_view roomId, std::string_view userMobile);

// Whether a work room's id names whose room it is (four parts or more). A
// room whose id names nobody counts no unread words in the expert-group
// lists: it is nobody's group.
bool roomIdNamesOwner(std::string_view roomId);

// ---- Rooms ----

// Whether a new message of a room may be taken, by the room's id alone: an
// id of one part is rejected; three parts are taken only from a room the
// store records the user as owning (kOwnerOnly); five parts, other than
// projects ("5") and service desks ("7"), only when the id says the user made
// the room; every other id is taken.
enum class RoomIdRule { kReject, kAccept, kOwnerOnly };
RoomIdRule roomIdRule(std::string_view roomId, std::string_view ownMobile);

// What the app knows of the user's rooms.
struct UsersRooms {
    // Whether this app entered `room` (until it leaves it).
    std::function<bool(const std::string& room)> entered;
    // Whether the store lists the user as a member of `room`.
    std::function<bool(const std::string& room)> listed;
};

// The room that `from`, an address on the conference host `host`, speaks
// for, when it is one of the user's rooms: entered by this app or listed
// with the user in it (the operator's room list said so). The room is the
// address's node as the address prepares it, whatever nick follows; a
// message and a subject name their room alike. Anyone may make a room and
// name the user a member; such a room's messages and subject count for
// nothing.
std::optional<std::string> usersRoomOf(std::string_view from, std::string_view host,
                                       const UsersRooms& rooms);

// Whether a room message said by `member` (its nick's user part) is the
// room's echo of the user's own words (`ownMobile`): the stack lets an
// occupant take only a nick that begins with its own user name, so the nick
// is the writer's. The empty member is nobody.
bool isOwnEcho(std::string_view member, std::string_view ownMobile);

// Whether a new message said by `member` in the room `roomId` may be taken:
// one rule for the room's live delivery and for its history alike. The
// room's id decides (roomIdRule: a room of three parts only when `ownsRoom`
// says the store records the user as its owner), and a work item's step
// counts only from the system account (mayTakeRoomMessage).
bool mayTakeNewRoomMessage(std::string_view roomId, std::string_view member, std::string_view body,
                           std::string_view ownMobile,
                           const std::function<bool(const std::string& room)>& ownsRoom);

// Whether a line of a history archive may be imported. `chat`: a
// one-to-one file's line, whose conversation `key` is the peer; else a room
// file's, whose key is the room. The system account's conversation is never
// imported (its notices are taken live from its address, each by its own
// record), nor a line without a conversation; a work item's step counts only
// from the system account; a room's line is taken as the room's live
// message would be (mayTakeNewRoomMessage).
bool mayImportHistoryLine(bool chat, std::string_view key, std::string_view sender,
                          std::string_view body, std::string_view ownMobile,
                          const std::function<bool(const std::string& room)>& ownsRoom);

// The state an expert group's record holds once its end notice is stored.
inline constexpr std::string_view kExpertGroupEnded = "1";

// Whether a message said by `member` in an expert group whose stored state
// is `groupState` may be shown: once the group has ended, its room is closed
// on the server, and only the system account's words still count.
bool mayTakeInExpertGroup(std::string_view member, std::string_view groupState);

// Whether `from` may announce that a room was made, dissolved or re-ranked,
// or that its members changed: our own server `domain` or its system
// account. Anyone else could otherwise make the phone drop a room and its
// history.
bool mayAnnounceRoom(std::string_view from, std::string_view domain);

// Whether `from` is a room of the conference host `host` speaking as itself
// (its bare address): an occupant's address relays what any occupant sends.
bool isRoomItself(std::string_view from, std::string_view host);

// Whether `from` is a room of `host` addressing the user's own occupant in
// it, under the app's nick `nick`: only so does a room say it was just made.
bool isRoomToItsOccupant(std::string_view from, std::string_view host, std::string_view nick);

// How many rooms one account's invitations may bring onto the phone:
// anyone may make rooms and add the user, and each is entered at sign-in.
inline constexpr std::size_t kMaxRoomsPerInviter = 30;
// And how many invitations may bring in all, whoever they name: an inviter
// is a name on a notice, and names cost nothing.
inline constexpr std::size_t kMaxInvitedRooms = 2 * kMaxRoomsPerInviter;

// Whether an invitation may bring `room`, given the rooms the user is in
// that the same account's invitations brought (`byInviter`) and those every
// invitation brought (`byAll`): one of those, or a new one while the
// inviter's are fewer than kMaxRoomsPerInviter and all are fewer than
// kMaxInvitedRooms. A refusal says which bound was full, for the words the
// user is told.
enum class InvitationRule { kBring, kInviterFull, kAllFull };
InvitationRule invitationRule(const std::set<std::string>& byInviter,
                              const std::set<std::string>& byAll, const std::string& room);

// ---- Stamps ----

// Whether a delay stamp said by `stampFrom` on a message from `messageFrom`
// is the server's time: our server `domain` or the conference `host`
// itself, or the very room that carried the message; never a stamp its
// sender wrote, nor one of another room or with a resource.
bool isServerStamp(std::string_view stampFrom, std::string_view messageFrom,
                   std::string_view domain, std::string_view host);

// ---- The user's account ----

// A forced sign-out (account control, subtype 1) as its body says it.
struct SignOutNotice {
    std::string user;      // "userid=": whose account signed in
    std::string terminal;  // "bizid=": the resource of the terminal that signed in
    std::string time;      // "optime=": when, "yyyy-MM-dd HH:mm:ss"
};

// Whether `notice` signs this terminal out: the user's own account
// (`ownMobile`) signed in on another phone (a resource "ios_..." or
// "3_android...", but not an enterprise one, "ios_e_..." or
// "3_android_e..."), not this terminal (`ownResource`), after this
// terminal's sign-in (`loginDate`). Both times must be well formed: a time
// that is not one signs nobody out.
bool maySignOut(const SignOutNotice& notice, std::string_view ownMobile,
                std::string_view ownResource, std::string_view loginDate);

// ---- Receipts ----

// The user's own message that a receipt names, as the store keeps it.
struct OwnMessage {
    std::string mode;   // "chat", "room" or "gs"
    std::string peer;   // a chat's peer
    std::string group;  // a room's id, or a group send's key
};

// What the stores know of those a message went to.
struct Readers {
    // The written forms of a number (a chat's peer may be stored under any).
    std::function<std::vector<std::string>(const std::string& number)> formsOf;
    // Whether `member` is a stored member of the room or group send `group`.
    std::function<bool(const std::string& group, const std::string& member)> isMember;
};

// Whether a receipt from `from` may move the state of `message` (empty when
// the id names no message of the user's own: only those have a state): our
// server `domain` itself, or one the message went to (the chat's peer, a
// member of the room or group send), on our server.
bool mayMoveReceipt(std::string_view from, std::string_view domain,
                    const std::optional<OwnMessage>& message, const Readers& readers);

// Whether this terminal answers a message from `from` to `to` with a
// receipt: not one the user (`ownMobile`) wrote on another terminal to
// someone else, whose reader answers it; the user's note to self is
// answered.
bool thisTerminalAnswers(std::string_view from, std::string_view to, std::string_view ownMobile);

// Whether a read state the server keeps is the user's own: its reader
// (`reader`, the record's operator) is `ownMobile`, and it names a chat
// ("chat#<peer>") or a room ("groupchat#<room>"). Only those clear the
// user's unread counts.
bool isOwnReadState(std::string_view reader, std::string_view relation, std::string_view ownMobile);

}  // namespace messaging::authority
