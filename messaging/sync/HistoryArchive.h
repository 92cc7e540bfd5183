#pragma once
// The history archive a sync downloads: a zip whose text files hold one
// message per line, "time###id###sender###receiver###Base64(body)", the time
// in China time. A room or one-chat archive holds "<base>.txt", a
// whole-history archive "p2p_<base>.txt" and "group_<base>.txt"; <base> is
// the archive's file name up to its first ".".
//
// The archive comes from the network, so unpacking takes only the names the
// caller expects, each bounded by the bytes actually inflated; an entry whose
// name could leave the folder (separators, "..", control characters) refuses
// the whole archive, and a refused or damaged archive leaves nothing behind.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Result.h"

namespace messaging::sync {

// Sync types: the requests' and the text files' own.
inline constexpr std::string_view kSynChat = "syn_chat";
inline constexpr std::string_view kSynGroup = "syn_group";
inline constexpr std::string_view kSynAll = "syn_all";
inline constexpr std::string_view kSynAllChat = "syn_all_chat";
inline constexpr std::string_view kSynAllGroup = "syn_all_group";

struct ArchiveLimits {
    std::size_t maxEntries = 1024;
    std::uintmax_t maxEntryBytes = 64u << 20;
    std::uintmax_t maxTotalBytes = 128u << 20;
};

// The archive base name of a file name: up to its first ".".
std::string archiveBaseName(std::string_view fileName);

// The text files of an archive by file type: "syn_chat" and "syn_group" map
// their own type to "<base>.txt"; "syn_all" maps "syn_all_chat" to
// "p2p_<base>.txt" and "syn_all_group" to "group_<base>.txt".
struct ArchiveFile {
    std::string fileType;
    std::string name;
};
std::vector<ArchiveFile> archiveFilesFor(std::string_view synType, std::string_view baseName);

// Unpacks the entries named in `expected` from `archive` into `folder`,
// replacing files of the same name; other plain entries are skipped. Fails
// (and writes nothing) for an unreadable or damaged archive, an unsafe entry
// name, an expected name found twice, or sizes beyond the limits.
foundation::Status handleInZipPath(const std::filesystem::path& archive,
                                   const std::filesystem::path& folder,
                                   const std::vector<std::string>& expected,
                                   const ArchiveLimits& limits = {});

// One text file split into lines at line feeds. A last line without its
// line feed is a line too (a writer that left it off loses nothing).
struct ArchiveText {
    // On the heap, so the views stay valid when the value moves.
    std::unique_ptr<const std::string> text;
    std::vector<std::string_view> lines;  // views into `text`
};
foundation::Result<ArchiveText> getMessageArrayByPath(const std::filesystem::path& file,
                                                      std::uintmax_t maxBytes = 64u << 20);
// The same split on text already in memory (the importer's fuzz target).
ArchiveText splitArchiveText(std::string text);

// The five fields of a line, or nothing when it has fewer or more.
using ArchiveFields = std::array<std::string_view, 5>;
std::optional<ArchiveFields> splitArchiveLine(std::string_view line);

}  // namespace messaging::sync
