#include "app/CustomInfoArchive.h"

#include <unzip.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <set>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/SafeName.h"

namespace fs = std::filesystem;
namespace files = foundation::files;
using foundation::Result;
using foundation::Status;

namespace {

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

std::string lowerExtension(const std::string& name) {
    auto dot = name.rfind('.');
    if (dot == std::string::npos)
        return {};
    std::string ext = name.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

bool isExpectedEntry(const std::string& name) {
    if (name == kCustomStylesFileName)
        return true;
    static const std::set<std::string> pictures = {"png", "jpg", "jpeg", "gif"};
    return pictures.count(lowerExtension(name)) > 0;
}

struct Entry {
    std::string name;
    std::uintmax_t declaredSize = 0;
};

// Lists and checks every entry before anything is written.
Result<std::vector<Entry>> checkedEntries(unzFile zip, const CustomInfoArchiveLimits& limits) {
    std::vector<Entry> entries;
    std::set<std::string> seen;
    std::uintmax_t total = 0;
    int rc = unzGoToFirstFile(zip);
    for (; rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        if (entries.size() >= limits.maxEntries)
            return Status::error("too many entries in the package", EFBIG);
        char name[1024];
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) !=
            UNZ_OK)
            return Status::error("unreadable package entry", EINVAL);
        if (info.size_filename >= sizeof name || std::strlen(name) != info.size_filename)
            return Status::error("package entry with an unusable name", EINVAL);
        const std::string entryName(name);
        // safeFileName refuses separators, "..", control characters and
        // over-long names: a top-level plain file is all a package holds.
        if (!foundation::safeFileName(entryName).isOk())
            return Status::error("package entry outside the package: " + entryName, EINVAL);
        if (!isExpectedEntry(entryName))
            return Status::error("unexpected package entry: " + entryName, EINVAL);
        if (!seen.insert(entryName).second)
            return Status::error("package entry named twice: " + entryName, EINVAL);
        if (info.uncompressed_size > limits.maxEntryBytes)
            return Status::error("package entry too large: " + entryName, EFBIG);
        total += info.uncompressed_size;
        if (total > limits.maxTotalBytes)
            return Status::error("package too large", EFBIG);
        entries.push_back({entryName, info.uncompressed_size});
    }
    if (rc != UNZ_END_OF_LIST_OF_FILE)
        return Status::error("damaged package", EINVAL);
    if (!seen.count(kCustomStylesFileName))
        return Status::error("package without its styles file", ENOENT);
    return entries;
}

// The current entry into `target` through a partial file; the declared size
// is the sender's claim, the bytes read decide.
Status extractCurrent(unzFile zip, const fs::path& target, std::uintmax_t maxBytes,
                      std::uintmax_t& totalLeft) {
    if (unzOpenCurrentFile(zip) != UNZ_OK)
        return Status::error("package entry cannot be opened", EINVAL);
    const fs::path partial = target.string() + ".partial";
    std::uintmax_t written = 0;
    bool ok = true;
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        ok = static_cast<bool>(out);
        char buffer[64 * 1024];
        while (ok) {
            const int n = unzReadCurrentFile(zip, buffer, sizeof buffer);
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
            out.write(buffer, n);
            ok = static_cast<bool>(out);
        }
        if (ok) {
            out.flush();
            ok = static_cast<bool>(out);
        }
    }
    if (unzCloseCurrentFile(zip) != UNZ_OK)
        ok = false;
    if (!ok) {
        files::remove(partial);
        return Status::error("package entry could not be extracted", EIO);
    }
    totalLeft -= written;
    std::error_code ec;
    fs::rename(partial, target, ec);
    if (ec) {
        files::remove(partial);
        return Status::error("package entry could not be put in place", ec.value());
    }
    return Status::ok();
}

}  // namespace

Result<std::vector<std::string>> unpackCustomInfoArchive(const fs::path& archive,
                                                         const fs::path& folder,
                                                         const CustomInfoArchiveLimits& limits) {
    ZipReader zip(archive);
    if (zip.handle == nullptr)
        return Status::error("not a readable zip: " + archive.filename().string(), EINVAL);
    auto entries = checkedEntries(zip.handle, limits);
    if (!entries)
        return entries.status();

    std::vector<std::string> written;
    std::uintmax_t totalLeft = limits.maxTotalBytes;
    Status status;
    int rc = unzGoToFirstFile(zip.handle);
    for (const Entry& entry : *entries) {
        if (rc != UNZ_OK) {
            status = Status::error("damaged package", EINVAL);
            break;
        }
        // The archive file itself may lie in the same folder: never overwrite it.
        if (folder / entry.name == archive) {
            status = Status::error("package entry named as the package", EINVAL);
            break;
        }
        status = extractCurrent(zip.handle, folder / entry.name, limits.maxEntryBytes, totalLeft);
        if (!status.isOk())
            break;
        written.push_back(entry.name);
        rc = unzGoToNextFile(zip.handle);
    }
    if (!status.isOk()) {
        for (const std::string& name : written)
            files::remove(folder / name);
        return status;
    }
    return written;
}
