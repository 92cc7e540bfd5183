#include "platform/foundation/CheckedZip.h"

#include <unzip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/SafeName.h"

namespace foundation {
namespace {

namespace fs = std::filesystem;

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

struct TakenEntry {
    std::string name;
    unz64_file_pos position{};
    std::uintmax_t declaredSize = 0;
};

// Lists every entry and decides which to take before anything is written.
Result<std::vector<TakenEntry>> checkedEntries(unzFile zip, const ZipRules& rules) {
    const std::string& what = rules.what;
    std::vector<TakenEntry> taken;
    std::set<std::string> names;
    std::size_t count = 0;
    std::uintmax_t total = 0;
    int rc = unzGoToFirstFile(zip);
    for (; rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        if (++count > rules.limits.maxEntries)
            return Status::error("too many entries in the " + what, EFBIG);
        char name[1024];
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) !=
            UNZ_OK)
            return Status::error("unreadable " + what + " entry", EINVAL);
        if (info.size_filename >= sizeof name || std::strlen(name) != info.size_filename)
            return Status::error(what + " entry with an unusable name", EINVAL);
        const std::string entryName(name);
        // A folder or a climbing name is no part of any archive we take: the
        // archive is refused rather than trusted for its other entries.
        if (!safeFileName(entryName).isOk())
            return Status::error("unsafe " + what + " entry: " + entryName, EINVAL);
        if (rules.takes && !rules.takes(entryName)) {
            if (rules.others == OtherZipEntries::kSkip)
                continue;
            return Status::error("unexpected " + what + " entry: " + entryName, EINVAL);
        }
        if (!names.insert(entryName).second)
            return Status::error(what + " entry named twice: " + entryName, EINVAL);
        if (info.uncompressed_size > rules.limits.maxEntryBytes)
            return Status::error(what + " entry too large: " + entryName, EFBIG);
        total += info.uncompressed_size;
        if (total > rules.limits.maxTotalBytes)
            return Status::error(what + " too large", EFBIG);
        TakenEntry entry{entryName, {}, info.uncompressed_size};
        if (unzGetFilePos64(zip, &entry.position) != UNZ_OK)
            return Status::error("damaged " + what, EINVAL);
        taken.push_back(std::move(entry));
    }
    if (rc != UNZ_END_OF_LIST_OF_FILE)
        return Status::error("damaged " + what, EINVAL);
    for (const std::string& name : rules.required) {
        if (!names.count(name))
            return Status::error(what + " holds no " + name, ENOENT);
    }
    // One entry's partial file must not be another entry.
    for (const std::string& name : names) {
        if (names.count(name + ".partial"))
            return Status::error(what + " entry named as a partial file: " + name + ".partial",
                                 EINVAL);
    }
    return taken;
}

// The current entry into `partial`. minizip checks the CRC only of an entry
// read to its declared end, so one that inflates short is caught here.
Status extractCurrent(unzFile zip, const TakenEntry& entry, const fs::path& partial,
                      const ZipRules& rules, std::uintmax_t& totalLeft) {
    const std::string& what = rules.what;
    if (unzOpenCurrentFile(zip) != UNZ_OK)
        return Status::error(what + " entry cannot be opened: " + entry.name, EINVAL);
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
            if (written > rules.limits.maxEntryBytes || written > totalLeft) {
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
    if (ok && written != entry.declaredSize)
        ok = false;
    if (!ok)
        return Status::error(what + " entry could not be extracted: " + entry.name, EIO);
    totalLeft -= written;
    return Status::ok();
}

}  // namespace

std::function<bool(const std::string&)> zipEntriesNamed(std::vector<std::string> names) {
    return [names = std::move(names)](const std::string& name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
}

Result<std::vector<std::string>> unpackCheckedZip(const fs::path& archive, const fs::path& folder,
                                                  const ZipRules& rules) {
    ZipReader zip(archive);
    if (zip.handle == nullptr)
        return Status::error("not a readable zip: " + archive.filename().string(), EINVAL);
    auto taken = checkedEntries(zip.handle, rules);
    if (!taken)
        return taken.status();

    std::vector<fs::path> partials;
    const auto discard = [&] {
        for (const fs::path& partial : partials)
            files::remove(partial);
    };
    std::uintmax_t totalLeft = rules.limits.maxTotalBytes;
    for (TakenEntry& entry : *taken) {
        // The archive itself may lie in the same folder: never overwrite it.
        if (folder / entry.name == archive) {
            discard();
            return Status::error(rules.what + " entry named as the " + rules.what, EINVAL);
        }
        if (unzGoToFilePos64(zip.handle, &entry.position) != UNZ_OK) {
            discard();
            return Status::error("damaged " + rules.what, EINVAL);
        }
        partials.push_back(folder / (entry.name + ".partial"));
        if (auto extracted = extractCurrent(zip.handle, entry, partials.back(), rules, totalLeft);
            !extracted) {
            discard();
            return extracted;
        }
    }

    std::vector<std::string> written;
    for (std::size_t i = 0; i < taken->size(); ++i) {
        const std::string& name = (*taken)[i].name;
        std::error_code ec;
        fs::rename(partials[i], folder / name, ec);
        if (ec) {
            discard();
            for (const std::string& done : written)
                files::remove(folder / done);
            return Status::error(rules.what + " entry could not be put in place: " + name,
                                 ec.value());
        }
        written.push_back(name);
    }
    return written;
}

}  // namespace foundation
