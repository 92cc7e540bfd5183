#pragma once
// Who may say what. Anyone on the XMPP server can write to the user and make
// a room, so the words that change a work item, a room or the user's account
// count only from the operator: one-to-one from its system account on our
// own server (or the server itself), in a room from the nick the server keeps
// for the system account (no member may take it, the stack refuses it).

#include <string_view>

namespace messaging::authority {

// A work item's step said in its room: a question notice (type 1001,
// subtype 51) or a short-process, expert-group, project or business step
// (types 1002, 1003, 1006).
bool isWorkItemNotice(std::string_view body);

// Whether a room message said by `member` (the mobile its nick names) may be
// taken: a work item's step only from the system account.
bool mayTakeRoomMessage(std::string_view member, std::string_view body);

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

}  // namespace messaging::authority
