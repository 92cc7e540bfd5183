#pragma once
// Unpacking a zip that came from the network. Every entry is listed and
// checked before anything is written: a name that is not one plain file name
// (folders, "..", absolute paths, control characters) refuses the archive, as
// do a taken name found twice, too many entries and declared sizes beyond the
// limits. While inflating, the bytes actually produced count, not the sizes
// the archive claims, and each entry must come out whole with its CRC right.
// Entries go to "<name>.partial" first and replace files of the same name
// only once the whole archive has come out; a refused or damaged archive
// leaves nothing of itself behind.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/Result.h"

namespace foundation {

struct ZipLimits {
    std::size_t maxEntries = 1024;
    std::uintmax_t maxEntryBytes = 64u << 20;
    std::uintmax_t maxTotalBytes = 128u << 20;
};

// What to do with a plain-named entry the caller does not take.
enum class OtherZipEntries {
    kSkip,    // left in the archive
    kRefuse,  // refuses the archive
};

struct ZipRules {
    // How messages name the archive: "package", "history archive".
    std::string what = "zip";
    // The names taken; every plain name when empty.
    std::function<bool(const std::string&)> takes;
    OtherZipEntries others = OtherZipEntries::kRefuse;
    // Names the archive must hold, or it is refused.
    std::vector<std::string> required;
    ZipLimits limits;
};

// A `takes` for a fixed set of names.
std::function<bool(const std::string&)> zipEntriesNamed(std::vector<std::string> names);

// Unpacks the taken entries of `archive` into `folder`; answers their names
// in archive order. An entry named as the archive itself is refused.
Result<std::vector<std::string>> unpackCheckedZip(const std::filesystem::path& archive,
                                                  const std::filesystem::path& folder,
                                                  const ZipRules& rules);

}  // namespace foundation
