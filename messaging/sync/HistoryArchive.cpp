/*
 * Takes a history archive apart in steps: the names of the text files to expect, the unpacking of
 * just those, the split of a file into lines and of a line into its five fields. Lines and fields
 * are views into the text that was read, so the ArchiveText has to outlive them.
 */
#include "messaging/sync/HistoryArchive.h"

#include "platform/foundation/CheckedZip.h"
#include "platform/foundation/FileManager.h"

namespace fs = std::filesystem;
namespace files = foundation::files;
using foundation::Result;
using foundation::Status;

namespace messaging::sync {

namespace {

constexpr std::string_view kFieldSeparator = "###";

}  // namespace

std::string archiveBaseName(std::string_view fileName) {
    // Without a "." find returns npos and substr keeps the whole name.
    return std::string(fileName.substr(0, fileName.find('.')));
}

std::vector<ArchiveFile> archiveFilesFor(std::string_view synType, std::string_view baseName) {
    const std::string base(baseName);
    if (synType == kSynAll) {
        return {{std::string(kSynAllChat), "p2p_" + base + ".txt"},
                {std::string(kSynAllGroup), "group_" + base + ".txt"}};
    }
    return {{std::string(synType), base + ".txt"}};
}

Status handleInZipPath(const fs::path& archive, const fs::path& folder,
                       const std::vector<std::string>& expected, const ArchiveLimits& limits) {
    foundation::ZipRules rules;
    rules.what = "history archive";
    rules.takes = foundation::zipEntriesNamed(expected);
    rules.others = foundation::OtherZipEntries::kSkip;
    rules.limits = {limits.maxEntries, limits.maxEntryBytes, limits.maxTotalBytes};
    return foundation::unpackCheckedZip(archive, folder, rules).status();
}

ArchiveText splitArchiveText(std::string text) {
    ArchiveText result;
    // The text moves to its final place before the first view is taken. A short string keeps its
    // characters inside the object, so views taken before the move would point at the old one.
    result.text = std::make_unique<const std::string>(std::move(text));
    const std::string_view all(*result.text);
    std::size_t start = 0;
    // A text that ends in a line feed leaves start at the size, so no empty last line is added,
    // while "a\n\nb\n" keeps its empty middle line.
    while (start < all.size()) {
        std::size_t end = all.find('\n', start);
        if (end == std::string_view::npos)
            end = all.size();
        result.lines.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

Result<ArchiveText> getMessageArrayByPath(const fs::path& file, std::uintmax_t maxBytes) {
    auto text = files::readFile(file, maxBytes);
    if (!text)
        return text.status();
    return splitArchiveText(std::move(*text));
}

std::optional<ArchiveFields> splitArchiveLine(std::string_view line) {
    ArchiveFields fields;
    std::size_t count = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = line.find(kFieldSeparator, start);
        // With five fields stored, a further piece refuses the line before it could be written
        // past the array.
        if (count == fields.size())
            return std::nullopt;
        if (end == std::string_view::npos) {
            fields[count++] = line.substr(start);
            break;
        }
        fields[count++] = line.substr(start, end - start);
        start = end + kFieldSeparator.size();
    }
    if (count != fields.size())
        return std::nullopt;
    return fields;
}

}  // namespace messaging::sync
