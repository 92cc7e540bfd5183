#pragma once
// Which rooms one account's invitations brought. An invitation is the
// server's notice that somebody added the user to a room, and anyone may
// make rooms and add the user to them: without a bound one stranger's
// script puts hundreds of rooms on the phone and has it enter every one at
// each sign-in. So the rooms the phone holds from one inviter's
// invitations are at most kMaxRoomsPerInviter, and from all invitations at
// most kMaxInvitedRooms, however many names they carry
// (authority::invitationRule; only rooms the user is in count, so a room
// left or removed frees its place);
// at sign-in no more than those bounds allow are entered again (the most
// recently active ones).

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "messaging/body/Authority.h"

namespace messaging::rooms {

using authority::kMaxInvitedRooms;
using authority::kMaxRoomsPerInviter;

// The inviter a room's record names ("<inviter>_I_<time>_<version>", made
// when an invitation brought the room); nothing for any other record.
std::optional<std::string> inviterOfRecord(std::string_view record);

// The rooms of `records` that `inviter`'s invitations brought.
std::set<std::string> roomsInvitedBy(const std::map<std::string, std::string>& records,
                                     const std::string& inviter);
// The rooms of `records` that any invitation brought.
std::set<std::string> roomsInvited(const std::map<std::string, std::string>& records);

// Of `rooms`, in the order they are preferred, those to enter: every room
// no invitation brought, and of the invited ones the first of each
// inviter's kMaxRoomsPerInviter, up to kMaxInvitedRooms in all.
std::vector<std::string> roomsWithinInvitationBound(
    const std::vector<std::string>& rooms, const std::map<std::string, std::string>& records);

}  // namespace messaging::rooms
