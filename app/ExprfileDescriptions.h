#pragma once
// The description file of the downloaded expression packages
// ("exprfile.txt" in the expression folder): one JSON object per line, each
// with a "list" of {"name", "desc"} entries. The file comes from the server,
// so its size is bounded and a line that is no such object is skipped.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The "desc" of the first entry named `name`; nothing when the file is
// missing, unreadable, too large or holds no such entry.
std::optional<std::string> exprfileDescription(const std::filesystem::path& file,
                                               const std::string& name);
// The same over the file's text.
std::optional<std::string> exprfileDescriptionIn(std::string_view text, const std::string& name);

inline constexpr std::uintmax_t kExprfileMaxBytes = 1024 * 1024;
