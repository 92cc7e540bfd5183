#pragma once
// Unpacking the custom-information package. The archive comes from the
// network, so only what a package holds is taken: top-level files named as
// plain file names, "custom-styles.json" and pictures. An entry in a folder,
// one that climbs out (".."), an absolute or otherwise unsafe name, another
// kind of file, or sizes beyond the limits refuse the whole archive, and
// nothing it held is left behind.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/foundation/Result.h"

inline constexpr const char* kCustomStylesFileName = "custom-styles.json";

struct CustomInfoArchiveLimits {
    std::size_t maxEntries = 256;
    std::uintmax_t maxEntryBytes = 8u << 20;
    std::uintmax_t maxTotalBytes = 32u << 20;
};

// Extracts the entries of `archive` into `folder`, replacing files of the
// same name; answers the names written.
foundation::Result<std::vector<std::string>> unpackCustomInfoArchive(
    const std::filesystem::path& archive, const std::filesystem::path& folder,
    const CustomInfoArchiveLimits& limits = {});
