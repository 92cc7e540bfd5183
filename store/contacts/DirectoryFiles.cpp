/*
 * Turns the answer of the directory query into records in memory. DirectoryAnswer::read() picks
 * out the members and splits its URL lists, prepareDirectoryFile() maps a listed URL to a local
 * file and unpacks it if zipped, and readRecordFile() parses that file line by line. The download
 * must already lie at the path localFileForUrl() gives, since nothing here fetches it. No state is
 * kept between calls, and failures come back as a Result or a RecordFileStatus.
 */
#include "store/contacts/DirectoryFiles.h"

#include <cerrno>
#include <cmath>
#include <cstdio>

#include "platform/foundation/CheckedZip.h"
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
    if (it->is_number()) {
        // Out of range the conversion would be undefined.
        const double v = it->get<double>();
        // The negated comparison also turns away NaN, which compares false with everything. The
        // bound, 2 to the power 63, is one more than INT64_MAX.
        if (!(std::fabs(v) < 0x1p63))
            return std::nullopt;
        return static_cast<std::int64_t>(v);
    }
    if (!it->is_string())
        return std::nullopt;
    // Reading stops at the first character that is no digit: " -12x" gives -12, and text without
    // leading digits gives 0, not an absent value.
    const std::string text = it->get<std::string>();
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Stops while any further digit would still fit, so neither the next step nor the negation
        // below can overflow. The remaining digits are dropped.
        if (value > (INT64_MAX - 9) / 10)
            break;
        value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

}  // namespace

DirectoryAnswer DirectoryAnswer::read(const Json& answer) {
    DirectoryAnswer members;
    if (!answer.is_object())
        return members;
    auto result = answer.find("result");
    // A "result" that is not an object is passed over, and the top level is read instead. The
    // reference avoids copying the answer.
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
    // The start may equal the size after a final bar; that last round finds an empty piece and
    // ends. For "a||b|" the starts are 0, 2, 3 and 5, and only "a" and "b" are kept.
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
    // A URL without a slash is returned whole, and one that ends in a slash gives an empty piece.
    const std::size_t slash = url.rfind('/');
    return std::string(slash == std::string_view::npos ? url : url.substr(slash + 1));
}

Result<fs::path> localFileForUrl(const fs::path& folder, std::string_view userName,
                                 std::string_view url) {
    // The check covers the joined name, so an unfit user name is refused just like an unfit file
    // piece.
    return foundation::safeJoin(folder, std::string(userName) + filePieceOfUrl(url));
}

Result<fs::path> unzipDirectoryFile(const fs::path& zipFile, const fs::path& folder,
                                    std::string_view filePiece, std::uintmax_t maxBytes) {
    // Four is the length of ".zip". Without this check the subtraction below would wrap around for
    // a shorter piece.
    if (filePiece.size() < 4)
        return Status::error("no entry name for " + std::string(filePiece), EINVAL);
    const std::string entryName = std::string(filePiece.substr(0, filePiece.size() - 4)) + ".txt";
    auto target = foundation::safeJoin(folder, entryName);
    if (!target.isOk())
        return target.status();

    foundation::ZipRules rules;
    // The wanted entry is both the only one taken and a required one, so an archive without it
    // fails instead of unpacking to nothing.
    rules.takes = foundation::zipEntriesNamed({entryName});
    rules.others = foundation::OtherZipEntries::kSkip;
    rules.required = {entryName};
    rules.limits = {static_cast<std::size_t>(kMaxZipEntries), maxBytes, maxBytes};
    if (auto unpacked = foundation::unpackCheckedZip(zipFile, folder, rules); !unpacked)
        return unpacked.status();
    // Reached only after a successful unpacking, so a failed archive stays on disk.
    files::remove(zipFile);
    return *target;
}

Result<fs::path> prepareDirectoryFile(const fs::path& folder, std::string_view userName,
                                      std::string_view url) {
    auto local = localFileForUrl(folder, userName, url);
    if (!local.isOk())
        return local;
    const std::string name = local->filename().string();
    // The ending is matched exactly, so "c_1.zip?x=1" is returned as it is. The URL's own piece is
    // passed on because the entry inside lacks the user name: "138c_1.zip" holds "c_1.txt".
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
    // The whole text is checked once, before any line is parsed, so a single bad byte rejects the
    // file and no records are returned.
    if (!foundation::isValidUtf8(text)) {
        file.status = RecordFileStatus::kUnreadable;
        file.error = "not UTF-8 text";
        return file;
    }
    // A byte order mark would otherwise stand before the first record's brace and spoil that line.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        if (end > start) {
            // A line that gives no record is left out without changing the status, so a file of
            // nothing but such lines is still kOk, with no records.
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
