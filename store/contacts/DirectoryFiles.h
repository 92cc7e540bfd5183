#pragma once
// The directory as it reaches the phone: the answer of the directory query,
// the record files it lists (JSON lines, one record per line), their local
// names in the directory-sync folder, and the zipped form of the full sync.
//
// Everything here comes from the network, so every name is checked before it
// touches the disk, an archive yields only the one file expected from it, and
// every read is bounded.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/foundation/Result.h"
#include "store/contacts/Record.h"

namespace contacts {

// Largest record file read, zipped or plain.
inline constexpr std::uintmax_t kMaxDirectoryFileBytes = 256ull * 1024 * 1024;
// Most entries a directory archive may hold.
inline constexpr int kMaxZipEntries = 1024;

// The members of the directory query's answer. Both the first import and the
// sync read them with this one reader: inside "result" when the answer has
// such an object, else at the top level.
struct DirectoryAnswer {
    std::optional<std::int64_t> status;
    std::optional<std::string> sendnum;
    std::optional<std::string> filesize;
    std::optional<std::string> filedir;
    std::optional<std::string> filezipdir;
    std::optional<std::string> nowtime;

    static DirectoryAnswer read(const foundation::Json& answer);

    // The URLs of the plain and of the zipped record files ("|" separated;
    // empty pieces name no file).
    std::vector<std::string> fileUrls() const;
    std::vector<std::string> zipUrls() const;
};

// Splits a "|" separated URL list, leaving out empty pieces.
std::vector<std::string> splitUrlList(std::string_view list);

// The last "/" piece of a URL, query included.
std::string filePieceOfUrl(std::string_view url);

// "<folder>/<user name><file piece>": where a listed file is kept. Refused
// when the name is not one plain file name.
foundation::Result<std::filesystem::path> localFileForUrl(const std::filesystem::path& folder,
                                                          std::string_view userName,
                                                          std::string_view url);

// Extracts from the zip only the file named like the zip's file piece with
// ".txt" in place of ".zip", into `folder` (replacing an older one), and
// deletes the zip. Entries with other plain names are skipped. Fails, writing
// nothing, when the archive cannot be read or is damaged, holds no such entry
// or holds it twice, names any entry with a folder separator, ".." or an
// absolute path, or the entry inflates to more than `maxBytes`.
foundation::Result<std::filesystem::path> unzipDirectoryFile(
    const std::filesystem::path& zipFile, const std::filesystem::path& folder,
    std::string_view filePiece, std::uintmax_t maxBytes = kMaxDirectoryFileBytes);

// The local file an importer reads for a listed URL: the download itself, or
// for a ".zip" the text file extracted from it.
foundation::Result<std::filesystem::path> prepareDirectoryFile(const std::filesystem::path& folder,
                                                               std::string_view userName,
                                                               std::string_view url);

enum class RecordFileStatus {
    kOk,
    kMissing,     // no file at the path
    kUnreadable,  // read error, too large, or not UTF-8 text
    kNoText,      // a file without any text
};

struct RecordFile {
    RecordFileStatus status = RecordFileStatus::kOk;
    Records records;  // the lines that give an object, in file order
    std::string error;
};

// Reads a record file: lines separated by "\n", each one JSON object; lines
// that give no object (empty, malformed, another kind of value) are skipped.
RecordFile readRecordFile(const std::filesystem::path& file,
                          std::uintmax_t maxBytes = kMaxDirectoryFileBytes);
// The same for text already in memory (valid UTF-8 or not).
RecordFile readRecordText(std::string_view text);

}  // namespace contacts
