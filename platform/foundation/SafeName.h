#pragma once
// File names that arrive from outside (message bodies, server replies, archive
// entries) go through safeFileName before they touch the disk, so that no such
// name can climb out of the folder it is meant for or hide control characters.

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/foundation/Result.h"

namespace foundation {

// Longest name most Linux file systems accept, in bytes.
inline constexpr std::size_t kMaxFileNameBytes = 255;

// The name itself when it is one safe path component. Refused: empty, "." and
// "..", any '/' or '\\', NUL and other control characters (C0, DEL, C1),
// invalid UTF-8 and names over kMaxFileNameBytes bytes.
Result<std::string> safeFileName(std::string_view name);

// base / name once `name` has passed safeFileName.
Result<std::filesystem::path> safeJoin(const std::filesystem::path& base, std::string_view name);

}  // namespace foundation
