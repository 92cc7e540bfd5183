#pragma once
// History archives: the zip that a history download names in its reply. Each
// text file holds one message per line,
//   "yyyy-MM-dd HH:mm:ss###<id>###<sender>###<receiver>###<Base64 body>\n"
// in China time; sender and receiver are user names, or the room name as the
// receiver of a room message.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/Result.h"
#include "tools/devserver/ProsodyAdmin.h"

namespace devserver {

struct ArchiveLine {
    std::int64_t stamp = 0;
    std::string id;
    std::string sender;
    std::string receiver;
    std::string body;
};

// The time window of a history request, in unix seconds, both ends included.
struct TimeWindow {
    std::int64_t from = 0;
    std::int64_t to = INT64_MAX;
    bool contains(std::int64_t t) const { return t >= from && t <= to; }
};

std::string formatArchiveLine(const ArchiveLine& line);

// Receipts are protocol, not history: the phone would show them as text.
bool isReceiptBody(std::string_view body);

// One-to-one messages between `user` and `peer` (user names), or with anyone
// when `peer` is empty, oldest first, each id once.
std::vector<ArchiveLine> chatLines(const std::vector<ArchivedMessage>& messages,
                                   std::string_view user, std::string_view peer,
                                   std::string_view domain, const TimeWindow& window);

// Room messages of `room` (a room name), or of every room when `room` is
// empty, oldest first, each id once. The messaging server records a room
// message from its writer to the room; a copy from the room itself names the
// writer by nickname, "<user name>_<resource>".
std::vector<ArchiveLine> roomLines(const std::vector<ArchivedMessage>& messages,
                                   std::string_view room, std::string_view conferenceDomain,
                                   const TimeWindow& window);

// Writes a zip of the named text files, replacing nothing: the caller picks a
// fresh path. Entry names are the caller's own, never the network's.
foundation::Status writeZip(const std::filesystem::path& path,
                            const std::vector<std::pair<std::string, std::string>>& entries);

}  // namespace devserver
