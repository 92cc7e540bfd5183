#pragma once
// The voice clips of attachments, for every screen that plays them (question
// and short-process details, the chat's question drop-down, later the
// business and community pages). A clip is downloaded once per address into
// the user's audio folder under a name made from a digest of its address,
// never from anything the server sends; waiters for an address already on
// its way join that download. The user's map (address to file name) gains an
// entry only once the file is there, so it never names a file that was not
// written. Only addresses under the file server's download path are fetched.
//
// Main thread only; the downloader calls back on the main queue. Held by a
// shared pointer: a download that ends after the cache is gone is dropped.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/DownloadAddress.h"

namespace media {

class VoiceClipCache : public std::enable_shared_from_this<VoiceClipCache> {
  public:
    using Done = std::function<void(std::optional<std::filesystem::path> file)>;
    // Fetches `url` into `folder`/`fileName`; `done(true)` once the file is complete.
    using Download = std::function<void(const std::string& url, const std::string& folder,
                                        const std::string& fileName, std::function<void(bool ok)> done)>;

    // `mapFile` (in `folder`) is the user's map; `downloadBase` the only
    // prefix an address may have.
    VoiceClipCache(std::filesystem::path folder, std::string mapFileName, std::string downloadBase,
                   Download download);

    // The local name of a clip's address.
    static std::string fileNameFor(const std::string& address);
    // Under the download base, with no way out of it ("..", a query, a
    // fragment, a backslash or a control character).
    bool isAllowedAddress(const std::string& address) const;

    // The clip's file when the map names one that exists.
    std::optional<std::filesystem::path> localFile(const std::string& address) const;
    // The local file at once when there is one, else after its download;
    // nothing for a refused address or a failed download.
    void fetch(const std::string& address, Done done);
    bool isDownloading(const std::string& address) const { return waiting_.count(address) > 0; }

    const std::filesystem::path& folder() const { return folder_; }
    std::filesystem::path mapFile() const { return folder_ / mapFileName_; }

  private:
    void finish(const std::string& address, bool ok);

    std::filesystem::path folder_;
    std::string mapFileName_;
    std::string downloadBase_;
    Download download_;
    std::map<std::string, std::vector<Done>> waiting_;
};

}  // namespace media
