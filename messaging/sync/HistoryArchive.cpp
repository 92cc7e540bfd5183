#include "messaging/sync/HistoryArchive.h"

#include <unzip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/SafeName.h"

namespace fs = std::filesystem;
namespace files = foundation::files;
using foundation::Result;
using foundation::Status;

namespace messaging::sync {

namespace {

constexpr std::string_view kFieldSeparator = "###";

struct ZipReader {
    explicit ZipReader(const fs::path& file) : handle(unzOpen64(file.c_str())) {}
    ~ZipReader() {
        if (handle != nullptr)
            unzClose(handle);
    }
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;
    unzFile handle;
};

// Lists every entry and decides which to take before anything is written.
Result<std::vector<std::string>> checkedEntries(unzFile zip,
                                                const std::vector<std::string>& expected,
                                                const ArchiveLimits& limits) {
    std::vector<std::string> taken;
    std::size_t count = 0;
    std::uintmax_t total = 0;
    int rc = unzGoToFirstFile(zip);
    for (; rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        if (++count > limits.maxEntries)
            return Status::error("too many entries in the history archive", EFBIG);
        char name[1024];
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) !=
            UNZ_OK)
            return Status::error("unreadable history archive entry", EINVAL);
        if (info.size_filename >= sizeof name || std::strlen(name) != info.size_filename)
            return Status::error("history archive entry with an unusable name", EINVAL);
        const std::string entryName(name);
        // A folder or a climbing name is no part of a history archive: the
        // archive is refused rather than trusted for its other entries.
        if (!foundation::safeFileName(entryName).isOk())
            return Status::error("unsafe history archive entry: " + entryName, EINVAL);
        if (std::find(expected.begin(), expected.end(), entryName) == expected.end())
            continue;
        if (std::find(taken.begin(), taken.end(), entryName) != taken.end())
            return Status::error("history archive entry named twice: " + entryName, EINVAL);
        if (info.uncompressed_size > limits.maxEntryBytes)
            return Status::error("history archive entry too large: " + entryName, EFBIG);
        total += info.uncompressed_size;
        if (total > limits.maxTotalBytes)
            return Status::error("history archive too large", EFBIG);
        taken.push_back(entryName);
    }
    if (rc != UNZ_END_OF_LIST_OF_FILE)
        return Status::error("damaged history archive", EINVAL);
    return taken;
}

// The current entry into `partial`; the declared size is the sender's claim,
// the bytes inflated decide, and the CRC is checked at the end.
Status extractCurrent(unzFile zip, const fs::path& partial, std::uintmax_t maxBytes,
                      std::uintmax_t& totalLeft) {
    if (unzOpenCurrentFile(zip) != UNZ_OK)
        return Status::error("history archive entry cannot be opened", EINVAL);
    std::uintmax_t written = 0;
    bool ok = true;
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        ok = static_cast<bool>(out);
        std::vector<char> buffer(64 * 1024);
        while (ok) {
            const int n =
                unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()));
            if (n == 0)
                break;
            if (n < 0) {
                ok = false;
                break;
            }
            written += static_cast<std::uintmax_t>(n);
            if (written > maxBytes || written > totalLeft) {
                ok = false;
                break;
            }
            out.write(buffer.data(), n);
            ok = static_cast<bool>(out);
        }
        if (ok) {
            out.flush();
            ok = static_cast<bool>(out);
        }
    }
    // Also reports a CRC that does not match what was inflated.
    if (unzCloseCurrentFile(zip) != UNZ_OK)
        ok = false;
    if (!ok)
        return Status::error("history archive entry could not be extracted", EIO);
    totalLeft -= written;
    return Status::ok();
}

}  // namespace

std::string archiveBaseName(std::string_view fileName) {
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
    ZipReader zip(archive);
    if (zip.handle == nullptr)
        return Status::error("not a readable zip: " + archive.filename().string(), EINVAL);
    auto taken = checkedEntries(zip.handle, expected, limits);
    if (!taken)
        return taken.status();

    // Every entry goes to a partial file first; only a wholly good archive
    // replaces anything.
    std::vector<std::pair<fs::path, fs::path>> done;  // partial, target
    const auto discard = [&] {
        for (const auto& [partial, target] : done)
            files::remove(partial);
    };
    std::uintmax_t totalLeft = limits.maxTotalBytes;
    int rc = unzGoToFirstFile(zip.handle);
    for (; rc == UNZ_OK && done.size() < taken->size(); rc = unzGoToNextFile(zip.handle)) {
        char name[1024];
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(zip.handle, &info, name, sizeof name, nullptr, 0, nullptr, 0) !=
            UNZ_OK) {
            discard();
            return Status::error("unreadable history archive entry", EINVAL);
        }
        const std::string entryName(name);
        if (std::find(taken->begin(), taken->end(), entryName) == taken->end())
            continue;
        const fs::path target = folder / entryName;
        if (target == archive) {
            discard();
            return Status::error("history archive entry named as the archive", EINVAL);
        }
        const fs::path partial = folder / (entryName + ".partial");
        done.emplace_back(partial, target);
        if (auto extracted = extractCurrent(zip.handle, partial, limits.maxEntryBytes, totalLeft);
            !extracted) {
            discard();
            return extracted;
        }
    }
    if (done.size() < taken->size()) {
        discard();
        return Status::error("damaged history archive", EINVAL);
    }
    for (const auto& [partial, target] : done) {
        std::error_code ec;
        fs::rename(partial, target, ec);
        if (ec) {
            discard();
            for (const auto& [p, t] : done)
                files::remove(t);
            return Status::error("history file could not be put in place", ec.value());
        }
    }
    return Status::ok();
}

ArchiveText splitArchiveText(std::string text) {
    ArchiveText result;
    result.text = std::make_unique<const std::string>(std::move(text));
    const std::string_view all(*result.text);
    std::size_t start = 0;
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
