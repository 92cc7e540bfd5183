/*
 * Answers requests for a clip's file from disk when it can and by download otherwise. A fetch
 * checks the address, then the map and the file it names, and then joins or starts a download. The
 * downloader's report goes to finish, which records the file in the map and calls everyone parked
 * in waiting_. The map is read from disk for each lookup and update, so no copy is held in memory.
 */
#include "media/VoiceClipCache.h"

#include <system_error>

#include "platform/foundation/Digest.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/Alive.h"

namespace media {

namespace fs = std::filesystem;

namespace {

foundation::Json readMap(const fs::path& file) {
    std::error_code ec;
    if (!fs::exists(file, ec))
        return foundation::Json::object();
    auto read = foundation::PropertyList::readFile(file);
    // Content that is not an object counts as an empty map, so callers can look up and add members
    // directly.
    return read && read->is_object() ? *read : foundation::Json::object();
}

}  // namespace

VoiceClipCache::VoiceClipCache(fs::path folder, std::string mapFileName, std::string downloadBase,
                               Download download)
    : folder_(std::move(folder)),
      mapFileName_(std::move(mapFileName)),
      downloadBase_(std::move(downloadBase)),
      download_(std::move(download)) {}

std::string VoiceClipCache::fileNameFor(const std::string& address) {
    return foundation::md5Hex(address) + ".caf";
}

bool VoiceClipCache::isAllowedAddress(const std::string& address) const {
    return isDownloadAddress(downloadBase_, address);
}

std::optional<fs::path> VoiceClipCache::localFile(const std::string& address) const {
    const auto name = foundation::jsonMemberString(readMap(mapFile()), address);
    // Only names this cache gives: a map edited by hand cannot point elsewhere.
    if (!name || *name != fileNameFor(address))
        return std::nullopt;
    std::error_code ec;
    const fs::path file = folder_ / *name;
    // The size is asked only of a regular file; an empty file counts as absent.
    if (!fs::is_regular_file(file, ec) || fs::file_size(file, ec) == 0 || ec)
        return std::nullopt;
    return file;
}

void VoiceClipCache::fetch(const std::string& address, Done done) {
    if (!isAllowedAddress(address)) {
        if (done)
            done(std::nullopt);
        return;
    }
    if (auto file = localFile(address)) {
        if (done)
            done(file);
        return;
    }
    auto& waiters = waiting_[address];
    // An empty callback is queued too, since the list's length tells whether a download is already
    // running.
    waiters.push_back(std::move(done));
    if (waiters.size() > 1)
        return;  // joins the running download
    std::error_code ec;
    fs::create_directories(folder_, ec);
    download_(address, folder_.string(), fileNameFor(address),
              [weak = ui::alive(this), address](bool ok) {
                  if (auto self = weak.lock())
                      self->finish(address, ok);
              });
}

void VoiceClipCache::finish(const std::string& address, bool ok) {
    std::optional<fs::path> file;
    std::error_code ec;
    const fs::path written = folder_ / fileNameFor(address);
    if (ok && fs::is_regular_file(written, ec) && fs::file_size(written, ec) > 0 && !ec) {
        // The map is read again: another clip may have been added meanwhile.
        foundation::Json map = readMap(mapFile());
        map[address] = fileNameFor(address);
        // If the map cannot be written, file stays empty and the waiters get nothing.
        if (foundation::PropertyList::writeFile(mapFile(), map))
            file = written;
    }
    // The list leaves waiting_ before the callbacks run, so one that fetches the same address
    // again cannot change the list being walked.
    auto node = waiting_.extract(address);
    if (node.empty())
        return;
    for (auto& done : node.mapped())
        if (done)
            done(file);
}

}  // namespace media
