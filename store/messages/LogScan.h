#pragma once
// Reads a store's write-ahead log by itself, before SQLite opens the file,
// to tell a log damaged in its middle from one whose last write was torn.
// SQLite takes the first frame that fails its checksum as the log's end: a
// torn last write loses only what was never committed, but a frame damaged
// in the middle of the log would silently drop every commit after it. A bad
// frame followed by frames of the same log that check and end in a commit
// is damage. Only reads: the log and the file are never written here.

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/foundation/Result.h"

namespace store {

struct LogScan {
    // A bad frame with committed frames of the same log after it.
    bool damaged = false;
    // Which frame (from 0) failed first, when damaged.
    std::uint64_t badFrame = 0;
    std::uint64_t frames = 0;  // frames of the current log read
};

// The log `log` as it is; a missing, empty or unreadable log, or one whose
// header does not check (SQLite ignores such a log), is not damaged.
LogScan scanLog(const std::filesystem::path& log);

// Writes to `out` the database `file` with every committed frame of `log`
// that checks copied into it, the damaged ones left out: what the pair
// still holds, as a file SQLite can read. Neither input is written.
foundation::Status copyWithLog(const std::filesystem::path& file, const std::filesystem::path& log,
                               const std::filesystem::path& out);

}  // namespace store
