#include "tools/devserver/HistoryArchive.h"

#include <zip.h>

#include <algorithm>
#include <ctime>
#include <set>
#include <system_error>

#include "platform/foundation/Codecs.h"
#include "tools/devserver/WireText.h"

namespace devserver {

using foundation::Status;

namespace {

// A field may hold neither the separator nor a line end.
bool fitsField(std::string_view text) {
    return !text.empty() && text.find("###") == std::string_view::npos &&
           text.find('\n') == std::string_view::npos && text.find('\r') == std::string_view::npos;
}

void sortAndDedupe(std::vector<ArchiveLine>& lines) {
    std::stable_sort(lines.begin(), lines.end(),
                     [](const ArchiveLine& a, const ArchiveLine& b) { return a.stamp < b.stamp; });
    std::set<std::string> seen;
    std::erase_if(lines, [&](const ArchiveLine& line) { return !seen.insert(line.id).second; });
}

}  // namespace

std::string formatArchiveLine(const ArchiveLine& line) {
    return chinaDateTime(line.stamp) + "###" + line.id + "###" + line.sender + "###" +
           line.receiver + "###" + foundation::base64Encode(line.body) + "\n";
}

bool isReceiptBody(std::string_view body) {
    return body.starts_with("m1_feedback_msg@@@kovara-vesko@@@v1.0") ||
           body.starts_with("server_feedback_msg@@@kovara-vesko@@@v1.0");
}

std::vector<ArchiveLine> chatLines(const std::vector<ArchivedMessage>& messages,
                                   std::string_view user, std::string_view peer,
                                   std::string_view domain, const TimeWindow& window) {
    std::vector<ArchiveLine> lines;
    for (const ArchivedMessage& m : messages) {
        if (m.type != "chat" || m.body.empty() || isReceiptBody(m.body))
            continue;
        if (!window.contains(m.stamp) || !fitsField(m.id))
            continue;
        if (domainOf(m.from) != domain || domainOf(m.to) != domain)
            continue;
        std::string_view sender = nodeOf(m.from);
        std::string_view receiver = nodeOf(m.to);
        if (!isSafeNode(sender) || !isSafeNode(receiver))
            continue;
        std::string_view other = sender == user ? receiver : sender;
        if (sender != user && receiver != user)
            continue;
        if (!peer.empty() && other != peer)
            continue;
        lines.push_back({m.stamp, m.id, std::string(sender), std::string(receiver), m.body});
    }
    sortAndDedupe(lines);
    return lines;
}

std::vector<ArchiveLine> roomLines(const std::vector<ArchivedMessage>& messages,
                                   std::string_view room, std::string_view conferenceDomain,
                                   const TimeWindow& window) {
    std::vector<ArchiveLine> lines;
    for (const ArchivedMessage& m : messages) {
        if (m.type != "groupchat" || m.body.empty() || isReceiptBody(m.body))
            continue;
        if (!window.contains(m.stamp) || !fitsField(m.id))
            continue;
        std::string_view roomName;
        std::string_view sender;
        if (domainOf(m.from) == conferenceDomain) {
            // A copy from the room: room@conference/<user name>_<resource>.
            roomName = nodeOf(m.from);
            sender = resourceOf(m.from);
            sender = sender.substr(0, sender.find('_'));
        } else if (domainOf(m.to) == conferenceDomain) {
            roomName = nodeOf(m.to);
            sender = nodeOf(m.from);
        } else {
            continue;
        }
        if (!isSafeNode(roomName) || !isSafeNode(sender))
            continue;
        if (!room.empty() && roomName != room)
            continue;
        lines.push_back({m.stamp, m.id, std::string(sender), std::string(roomName), m.body});
    }
    sortAndDedupe(lines);
    return lines;
}

Status writeZip(const std::filesystem::path& path,
                const std::vector<std::pair<std::string, std::string>>& entries) {
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (!zip)
        return Status::error("cannot create " + path.string());
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    zip_fileinfo info{};
    info.tmz_date.tm_sec = static_cast<uInt>(tm.tm_sec);
    info.tmz_date.tm_min = static_cast<uInt>(tm.tm_min);
    info.tmz_date.tm_hour = static_cast<uInt>(tm.tm_hour);
    info.tmz_date.tm_mday = static_cast<uInt>(tm.tm_mday);
    info.tmz_date.tm_mon = static_cast<uInt>(tm.tm_mon);
    info.tmz_date.tm_year = static_cast<uInt>(tm.tm_year + 1900);

    bool ok = true;
    for (const auto& [name, content] : entries) {
        ok = zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                   Z_DEFLATED, Z_DEFAULT_COMPRESSION,
                                   content.size() >= 0xffffffffu ? 1 : 0) == ZIP_OK;
        if (ok && !content.empty()) {
            ok = zipWriteInFileInZip(zip, content.data(), static_cast<unsigned>(content.size())) ==
                 ZIP_OK;
        }
        ok = zipCloseFileInZip(zip) == ZIP_OK && ok;
        if (!ok)
            break;
    }
    ok = zipClose(zip, nullptr) == ZIP_OK && ok;
    if (!ok) {
        std::error_code ec;
        std::filesystem::remove(path, ec);
        return Status::error("cannot write the archive " + path.string());
    }
    return Status::ok();
}

}  // namespace devserver
