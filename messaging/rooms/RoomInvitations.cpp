/*
 * Reads the inviter out of stored room records and holds a list of rooms to the invitation bounds.
 * Records come in as a map from room to record text, and the other functions rest on one parse, so
 * a record counts as an invitation in the same way for all of them. The functions keep no state:
 * the same records give the same answer.
 */
#include "messaging/rooms/RoomInvitations.h"

namespace messaging::rooms {

namespace {
constexpr std::string_view kInvitedMark = "_I_";
}

std::optional<std::string> inviterOfRecord(std::string_view record) {
    // An inviter is a user name, which holds no "_"; the first mark is the
    // one. A room the server made for the user names nobody.
    const auto at = record.find(kInvitedMark);
    // For "138_I_17_2" the mark is at 3 and the inviter is "138". "_I_17_2" has an empty name and
    // "a_b_I_17" has a "_" before the mark, so neither names an inviter.
    if (at == std::string_view::npos || at == 0 ||
        record.substr(0, at).find('_') != std::string_view::npos)
        return std::nullopt;
    return std::string(record.substr(0, at));
}

std::set<std::string> roomsInvitedBy(const std::map<std::string, std::string>& records,
                                     const std::string& inviter) {
    std::set<std::string> rooms;
    for (const auto& [room, record] : records) {
        // An empty optional equals no string, so a record without an inviter is left out even when
        // `inviter` is empty.
        if (inviterOfRecord(record) == inviter)
            rooms.insert(room);
    }
    return rooms;
}

std::set<std::string> roomsInvited(const std::map<std::string, std::string>& records) {
    std::set<std::string> rooms;
    for (const auto& [room, record] : records) {
        if (inviterOfRecord(record))
            rooms.insert(room);
    }
    return rooms;
}

std::vector<std::string> roomsWithinInvitationBound(
    const std::vector<std::string>& rooms, const std::map<std::string, std::string>& records) {
    std::vector<std::string> kept;
    std::map<std::string, std::size_t> perInviter;
    std::size_t invited = 0;
    for (const auto& room : rooms) {
        const auto record = records.find(room);
        const auto inviter =
            record == records.end() ? std::nullopt : inviterOfRecord(record->second);
        if (inviter) {
            // A skipped room uses up no place, and the loop goes on, because later rooms without
            // an inviter must still be kept. With a per-inviter bound of 2, A1 A2 A3 B1 would keep
            // A1 A2 B1.
            if (perInviter[*inviter] >= kMaxRoomsPerInviter || invited >= kMaxInvitedRooms)
                continue;
            ++perInviter[*inviter];
            ++invited;
        }
        kept.push_back(room);
    }
    return kept;
}

}  // namespace messaging::rooms
