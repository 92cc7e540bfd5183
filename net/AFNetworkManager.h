#pragma once
// AFNetworkManager: the download manager and the upload manager of the app.
//
// Downloads: one transfer per URL. The bytes of an unfinished transfer wait
// in a partial file of the cache folder, named after the URL (so two files of
// the same name from different places never mix), together with the reply's
// validator (ETag or Last-Modified). A later request resumes with a range and
// "If-Range", so a file that changed meanwhile comes whole instead of being
// spliced onto stale bytes; a 416 for a partial that is already complete
// finishes it, any other 416 starts over once. A second request for a URL in
// flight joins it: its callbacks replace the earlier ones, and its folder and
// file name are honoured as well. The finished file replaces the destination
// atomically.
//
// Uploads: a single upload object or a list of them goes to the file proxy
// one file at a time (IMUpLoadQueueManager); a repeated request for the same
// object or list joins the upload in flight with its callbacks.
//
// Every callback runs on the main queue.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "net/ServiceAddresses.h"
#include "net/UploadObject.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Result.h"
#include "platform/http/CancelToken.h"
#include "platform/http/Response.h"

class MySingleton;

namespace http {
class HttpClient;
class Task;
}  // namespace http

namespace net {

class IMSendFileOperation;

class AFNetworkManager : public std::enable_shared_from_this<AFNetworkManager> {
  public:
    using Json = foundation::Json;
    using Status = foundation::Status;

    struct DownloadCallbacks {
        // (bytes done, bytes in total), counting the resumed part.
        std::function<void(std::int64_t done, std::int64_t total)> progress;
        std::function<void(const http::Response& response)> success;
        std::function<void(const Status& error)> failure;
    };

    struct UploadCallbacks {
        // The list's bytes sent so far and its total.
        std::function<void(std::int64_t sent, std::int64_t total)> queueProgress;
        std::function<void()> queueSuccess;
        std::function<void(const Status& error)> queueFailure;
        // (object, bytes of this step, written so far, expected)
        std::function<void(const Json& object, std::int64_t step, std::int64_t written,
                           std::int64_t expected)>
            objProgress;
        // (object, the stored file's path when the reply named one)
        std::function<void(const Json& object, const std::optional<std::string>& path)> objSuccess;
        // (object, reply text, error)
        std::function<void(const Json& object, const std::string& reply, const Status& error)>
            objFailure;
    };

    struct Options {
        ServiceAddresses addresses;
        // Where partial downloads wait; empty: the app's cache folder.
        std::filesystem::path cacheFolder;
        int downloadWidth = 4;
    };

    static std::shared_ptr<AFNetworkManager> create(MySingleton& app, Options options);
    ~AFNetworkManager();

    // The process-wide managers, made on first use.
    static AFNetworkManager& sharedDownloadManager();
    static std::shared_ptr<AFNetworkManager> sharedDownloadManagerPtr();
    static AFNetworkManager& sharedUploadManager();

    // ===== Downloads =====
    // Starts or joins the transfer of `url` into `folder`/`fileName`.
    void setDownloadWithURL(const std::string& url, const std::string& folder,
                            const std::string& fileName, DownloadCallbacks callbacks);
    bool isInDownQueueByURL(const std::string& url) const;
    // Cancels the transfer of `url` without any callback; its partial file stays.
    void cancelReqInDownQueueByURL(const std::string& url);
    // The size the transfer of `url` resumed from, 0 when none.
    std::uint64_t getDownloadOperationCacheFileSizeByUrl(const std::string& url) const;
    void removeDownloadCacheInfoByUrl(const std::string& url);
    // Where the bytes of `url` wait until the transfer ends.
    std::filesystem::path partialFileForUrl(const std::string& url) const;
    // Up to `length` bytes of the file at `url` from `offset` on, by a range
    // request of their own beside any transfer of it: fewer at the file's
    // end, none past it; an error unless the server answers that very range.
    // Blocks the calling thread: never the main one.
    foundation::Result<std::string> readRange(const std::string& url, std::uint64_t offset, std::size_t length,
                                              http::CancelToken cancel = {});

    // ===== Uploads =====
    void setUploadObj(const Json& object, UploadCallbacks callbacks);
    void setUploadObjs(const Json& objects, UploadCallbacks callbacks);
    // True for an object or list whose upload is registered.
    bool isInUploadQueueByObj(const Json& objectOrList) const;
    void removeUploadCacheInfoByObj(const Json& objectOrList);

    // A chat-file send operation on this manager's upload connections; the
    // caller adds it to its own queue.
    std::shared_ptr<IMSendFileOperation> sendFileOperation(
        std::string messageID, std::string fileName, std::int32_t fileType,
        std::function<void(const Json& answer)> answer);

    const ServiceAddresses& addresses() const { return options_.addresses; }
    MySingleton& app() const { return app_; }
    http::HttpClient& uploadClient() { return *uploadClient_; }

  private:
    struct Download;
    struct Upload;

    AFNetworkManager(MySingleton& app, Options options);

    void begin(const std::shared_ptr<Download>& download);
    void finished(const std::shared_ptr<Download>& download,
                  foundation::Result<http::Response> reply);
    void complete(const std::shared_ptr<Download>& download, const http::Response& response);
    void fail(const std::shared_ptr<Download>& download, const Status& error);
    // Removes the entry when it is still this download's.
    void unregister(const std::shared_ptr<Download>& download);

    // Registers an upload; null when it joined one in flight (or is no object).
    std::shared_ptr<Upload> registerUpload(const Json& objectOrList, UploadCallbacks callbacks,
                                           bool withListCallbacks);
    std::shared_ptr<Upload> uploadFor(const std::string& key) const;
    void removeUpload(const std::string& key, const std::shared_ptr<Upload>& upload);
    void startRunner(const Json& list, const std::shared_ptr<Upload>& upload,
                     const std::string& key, bool single);

    MySingleton& app_;
    Options options_;
    std::unique_ptr<http::HttpClient> downloadClient_;
    std::unique_ptr<http::HttpClient> uploadClient_;

    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<Download>> downloads_;  // guarded by mutex_
    std::map<std::string, std::shared_ptr<Upload>> uploads_;      // guarded by mutex_
};

}  // namespace net
