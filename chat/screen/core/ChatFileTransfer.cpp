/*
 * Carries chat files through the upload and download managers and turns their callbacks into the
 * simpler ones of ChatFileTransfer. A growing download ties three things together: the manager's
 * partial file, a GrowingFile that is told how far the bytes have come, and a range reader that
 * can fetch parts not yet downloaded. Callbacks are filled in before the transfer is started, and
 * they keep the GrowingFile alive for as long as the manager holds them.
 */
#include "chat/screen/core/ChatFileTransfer.h"

#include <algorithm>
#include <filesystem>

#include "messaging/reception/XMPPDelegateReceive.h"
#include "net/AFNetworkManager.h"
#include "net/UploadObject.h"
#include "platform/video/GrowingFile.h"

namespace chatcore {

namespace {

// Reads ahead of a download by range requests of the download manager.
class ManagerRangeReader final : public video::RangeReader {
  public:
    // Holds the manager weakly, so a reader that is still around does not keep the manager alive.
    ManagerRangeReader(std::weak_ptr<net::AFNetworkManager> manager, std::string url)
        : manager_(std::move(manager)), url_(std::move(url)) {}

    foundation::Result<std::string> read(std::uint64_t offset, std::size_t length) override {
        auto manager = manager_.lock();
        // Both a vanished manager and an earlier cancel come back as an error, not as an empty
        // read. The token is never reset, so a cancelled reader stays cancelled; it is also passed
        // to readRange so that a cancel can reach a request under way.
        if (!manager || cancel_.isCancelled())
            return foundation::Status::error("no longer reading");
        return manager->readRange(url_, offset, length, cancel_);
    }
    void cancel() override { cancel_.cancel(); }

  private:
    std::weak_ptr<net::AFNetworkManager> manager_;
    std::string url_;
    http::CancelToken cancel_;
};

class ManagerTransfer final : public ChatFileTransfer {
  public:
    ManagerTransfer(std::shared_ptr<net::AFNetworkManager> uploads, std::shared_ptr<net::AFNetworkManager> downloads)
        : uploads_(std::move(uploads)), downloads_(std::move(downloads)) {}

    void upload(const std::string& folder, const std::string& fileName, Uploaded done) override {
        net::AFNetworkManager::UploadCallbacks callbacks;
        // Success passes on the server's answer, which may itself be empty, and failure passes
        // nullopt, so the caller cannot tell these two apart. Unlike the download blocks, `done`
        // is called without a check and must be set.
        callbacks.objSuccess = [done](const foundation::Json&, const std::optional<std::string>& answer) {
            done(answer);
        };
        callbacks.objFailure = [done](const foundation::Json&, const std::string&, const foundation::Status&) {
            done(std::nullopt);
        };
        uploadManager().setUploadObj(
            {{net::kUploadFileDocumentKey, folder}, {net::kUploadFileNameKey, fileName}}, std::move(callbacks));
    }

    void download(const std::string& url, const std::string& folder, const std::string& fileName,
                  std::function<void()> success, std::function<void(const foundation::Status&)> failure) override {
        net::AFNetworkManager::DownloadCallbacks callbacks;
        callbacks.success = [success](const auto&) {
            if (success)
                success();
        };
        callbacks.failure = [failure](const foundation::Status& error) {
            if (failure)
                failure(error);
        };
        downloadManager().setDownloadWithURL(url, folder, fileName, std::move(callbacks));
    }

    std::shared_ptr<video::GrowingFile> downloadGrowing(const std::string& url, const std::string& folder,
                                                        const std::string& fileName, std::function<void()> success,
                                                        std::function<void(const foundation::Status&)> failure) override {
        // The manager writes the bytes into its partial file, then puts the
        // whole file in place.
        auto growing = std::make_shared<video::GrowingFile>(downloadManager().partialFileForUrl(url));
        // A video whose index is at its end opens by reading its tail ahead.
        growing->setRangeReader(std::make_shared<ManagerRangeReader>(
            downloads_ ? downloads_ : net::AFNetworkManager::sharedDownloadManagerPtr(), url));
        net::AFNetworkManager::DownloadCallbacks callbacks;
        callbacks.progress = [growing](std::int64_t done, std::int64_t total) {
            // Counts are clamped at 0 before the cast: a total of -1 becomes 0, where a bare cast
            // to unsigned would give an enormous size.
            growing->grew(static_cast<std::uint64_t>(std::max<std::int64_t>(done, 0)),
                          static_cast<std::uint64_t>(std::max<std::int64_t>(total, 0)));
        };
        const auto destination = std::filesystem::path(folder) / fileName;
        callbacks.success = [growing, destination, success](const auto&) {
            // The GrowingFile learns the final path before the caller's block runs, so code in
            // that block already finds it finished.
            growing->finished(destination);
            if (success)
                success();
        };
        callbacks.failure = [growing, failure](const foundation::Status& error) {
            // Readers of the growing file are told of the failure even when the caller passed no
            // failure block.
            growing->failed(error.message());
            if (failure)
                failure(error);
        };
        downloadManager().setDownloadWithURL(url, folder, fileName, std::move(callbacks));
        return growing;
    }

    std::optional<std::string> downloadURL(const std::string& fileId) const override {
        // The const_cast is there because downloadManager() is a non-const method; only the
        // manager's base address is read.
        return messaging::XMPPDelegateReceive::downloadURLForFileId(
            const_cast<ManagerTransfer*>(this)->downloadManager().addresses().businessBase, fileId);
    }

  private:
    net::AFNetworkManager& uploadManager() {
        return uploads_ ? *uploads_ : net::AFNetworkManager::sharedUploadManager();
    }
    net::AFNetworkManager& downloadManager() {
        return downloads_ ? *downloads_ : net::AFNetworkManager::sharedDownloadManager();
    }

    std::shared_ptr<net::AFNetworkManager> uploads_;
    std::shared_ptr<net::AFNetworkManager> downloads_;
};

}  // namespace

// Null managers are kept as null and resolved to the shared ones at each use, so creating a
// transfer does not itself touch the shared managers.
std::shared_ptr<ChatFileTransfer> managerTransfer(std::shared_ptr<net::AFNetworkManager> uploads,
                                                  std::shared_ptr<net::AFNetworkManager> downloads) {
    return std::make_shared<ManagerTransfer>(std::move(uploads), std::move(downloads));
}

}  // namespace chatcore
