#include "store/contacts/DirectoryFiles.h"

#include <unzip.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/SafeName.h"
#include "platform/foundation/Text.h"
#include "store/contacts/RecordLine.h"

namespace contacts {
namespace {

namespace fs = std::filesystem;
namespace files = foundation::files;
using foundation::Json;
using foundation::jsonMemberText;
using foundation::Result;
using foundation::Status;

// A number or decimal text read as an integer: leading digits count.
std::optional<std::int64_t> memberInteger(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (it->is_number_integer())
        return it->get<std::int64_t>();
    if (it->is_number())
        return static_cast<std::int64_t>(it->get<double>());
    if (!it->is_string())
        return std::nullopt;
    const std::string text = it->get<std::string>();
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (value > (INT64_MAX - 9) / 10)
            break;
        value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

// Closes the archive however the extraction ends.
struct ZipReader {
    explicit ZipReader(const fs::path& file) : handle(unzOpen64(file.c_str())) {}
    ~ZipReader() {
        if (handle != nullptr)
            unzClose(handle);
    }
    unzFile handle;
};

}  // namespace

DirectoryAnswer DirectoryAnswer::read(const Json& answer) {
    DirectoryAnswer members;
    if (!answer.is_object())
        return members;
    auto result = answer.find("result");
    const Json& source = (result != answer.end() && result->is_object()) ? *result : answer;
    members.status = memberInteger(source, "status");
    members.sendnum = jsonMemberText(source, "sendnum");
    members.filesize = jsonMemberText(source, "filesize");
    members.filedir = jsonMemberText(source, "filedir");
    members.filezipdir = jsonMemberText(source, "filezipdir");
    members.nowtime = jsonMemberText(source, "nowtime");
    return members;
}

std::vector<std::string> DirectoryAnswer::fileUrls() const {
    return filedir ? splitUrlList(*filedir) : std::vector<std::string>{};
}

std::vector<std::string> DirectoryAnswer::zipUrls() const {
    return filezipdir ? splitUrlList(*filezipdir) : std::vector<std::string>{};
}

std::vector<std::string> splitUrlList(std::string_view list) {
    std::vector<std::string> urls;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t bar = list.find('|', start);
        const std::size_t end = bar == std::string_view::npos ? list.size() : bar;
        if (end > start)
            urls.emplace_back(list.substr(start, end - start));
        if (bar == std::string_view::npos)
            break;
        start = bar + 1;
    }
    return urls;
}

std::string filePieceOfUrl(std::string_view url) {
    const std::size_t slash = url.rfind('/');
    return std::string(slash == std::string_view::npos ? url : url.substr(slash + 1));
}

Result<fs::path> localFileForUrl(const fs::path& folder, std::string_view userName,
                                 std::string_view url) {
    return foundation::safeJoin(folder, std::string(userName) + filePieceOfUrl(url));
}

Result<fs::path> unzipDirectoryFile(const fs::path& zipFile, const fs::path& folder,
                                    std::string_view filePiece, std::uintmax_t maxBytes) {
    if (filePiece.size() < 4)
        return Status::error("no entry name for " + std::string(filePiece), EINVAL);
    const std::string entryName = std::string(filePiece.substr(0, filePiece.size() - 4)) + ".txt";
    auto target = foundation::safeJoin(folder, entryName);
    if (!target.isOk())
        return target.status();

    ZipReader zip(zipFile);
    if (zip.handle == nullptr)
        return Status::error("not a readable zip: " + zipFile.filename().string(), EINVAL);
    int visited = 0;
    bool found = false;
    for (int rc = unzGoToFirstFile(zip.handle); rc == UNZ_OK && visited < kMaxZipEntries;
         rc = unzGoToNextFile(zip.handle), ++visited) {
        char name[1024];
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(zip.handle, &info, name, sizeof name, nullptr, 0, nullptr, 0) !=
            UNZ_OK)
            return Status::error("unreadable zip entry", EINVAL);
        // Only the exact expected name: a separator, ".." or an absolute
        // path can never compare equal to a checked plain file name.
        if (info.size_filename >= sizeof name || std::strlen(name) != info.size_filename ||
            entryName != name)
            continue;
        found = true;
        if (info.uncompressed_size > maxBytes)
            return Status::error("zip entry too large", EFBIG);
        break;
    }
    if (!found)
        return Status::error("zip holds no " + entryName, ENOENT);
    if (unzOpenCurrentFile(zip.handle) != UNZ_OK)
        return Status::error("zip entry cannot be opened", EINVAL);

    const fs::path partial = target->string() + ".partial";
    std::uintmax_t written = 0;
    bool ok = true;
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        ok = static_cast<bool>(out);
        char buffer[64 * 1024];
        while (ok) {
            const int n = unzReadCurrentFile(zip.handle, buffer, sizeof buffer);
            if (n == 0)
                break;
            // The header's size is the sender's claim; the bytes decide.
            if (n < 0 || (written += static_cast<std::uintmax_t>(n)) > maxBytes) {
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
    // A damaged archive shows here: the entry's checksum does not match.
    if (unzCloseCurrentFile(zip.handle) != UNZ_OK)
        ok = false;
    if (!ok) {
        files::remove(partial);
        return Status::error("zip entry could not be extracted: " + entryName, EIO);
    }
    std::error_code ec;
    fs::rename(partial, *target, ec);
    if (ec) {
        files::remove(partial);
        return Status::error("zip entry could not be put in place", ec.value());
    }
    files::remove(zipFile);
    return *target;
}

Result<fs::path> prepareDirectoryFile(const fs::path& folder, std::string_view userName,
                                      std::string_view url) {
    auto local = localFileForUrl(folder, userName, url);
    if (!local.isOk())
        return local;
    const std::string name = local->filename().string();
    if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".zip") == 0)
        return unzipDirectoryFile(*local, folder, filePieceOfUrl(url));
    return local;
}

RecordFile readRecordText(std::string_view text) {
    RecordFile file;
    if (text.empty()) {
        file.status = RecordFileStatus::kNoText;
        return file;
    }
    if (!foundation::isValidUtf8(text)) {
        file.status = RecordFileStatus::kUnreadable;
        file.error = "not UTF-8 text";
        return file;
    }
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        if (end > start) {
            if (auto record = detail::parseRecordLineUtf8(text.substr(start, end - start)))
                file.records.push_back(std::move(*record));
        }
        start = end + 1;
    }
    return file;
}

RecordFile readRecordFile(const fs::path& path, std::uintmax_t maxBytes) {
    if (!files::exists(path)) {
        RecordFile file;
        file.status = RecordFileStatus::kMissing;
        file.error = "no file";
        return file;
    }
    auto bytes = files::readFile(path, maxBytes);
    if (!bytes.isOk()) {
        RecordFile file;
        file.status = RecordFileStatus::kUnreadable;
        file.error = bytes.status().message();
        return file;
    }
    return readRecordText(*bytes);
}

}  // namespace contacts
