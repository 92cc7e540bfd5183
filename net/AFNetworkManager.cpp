/*
 * Runs the app's file downloads and uploads and makes sure that a request for something already
 * under way joins it instead of starting twice. A download is registered by its URL, written to a
 * partial file in the cache folder, resumed from there when it was cut, and at the end put at the
 * destination of every caller registered by then. An upload is registered by its JSON and carried
 * out by a runner whose callbacks are passed on to the main queue. One mutex guards both
 * registries and the state of their entries; callbacks are copied under it and run after it is
 * released. An entry leaves its registry before the final callback runs, so the callback may ask
 * for the same thing again.
 */
#include "net/AFNetworkManager.h"

#include <cinttypes>
#include <cstdio>

#include "app/MySingleton.h"
#include "net/IMSendFileOperation.h"
#include "net/IMUpLoadQueueManager.h"
#include "net/NetError.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/SafeName.h"
#include "platform/http/HttpClient.h"
#include "platform/http/HttpError.h"

namespace net {

using foundation::Json;
using foundation::Status;
namespace files = foundation::files;

namespace {

// A download that moves no byte for this long fails; a large one may take
// as long as it needs.
constexpr std::chrono::seconds kDownloadIdleTimeout{60};
// A 416 for a partial that is not complete starts the transfer over this often.
constexpr int kMaxRestarts = 1;
// A range read that moves no byte for this long fails (the reader then waits
// for the download instead).
constexpr std::chrono::seconds kRangeIdleTimeout{20};

// A function-local static, so that it exists at the first call whichever static initialiser makes
// it. It is held while makeShared() runs, so nothing called from there may ask for a shared
// manager.
std::mutex& sharedMutex() {
    static std::mutex mutex;
    return mutex;
}

// Reads the configuration once, when a shared manager is first asked for; the addresses are copied
// into its options, so a later change of configuration does not reach it. The business base is
// replaced only when one is configured and otherwise stays as ServiceAddresses::current() gave it.
std::shared_ptr<AFNetworkManager> makeShared() {
    MySingleton& app = MySingleton::instance();
    AFNetworkManager::Options options;
    options.addresses = ServiceAddresses::current(app.configuration().imServerHost);
    if (!app.configuration().businessBase.empty())
        options.addresses.businessBase = app.businessServerBase();
    return AFNetworkManager::create(app, std::move(options));
}

// The size in "Content-Range: bytes */<size>".
std::optional<std::uint64_t> unsatisfiedRangeSize(std::string_view contentRange) {
    auto slash = contentRange.rfind('/');
    if (slash == std::string_view::npos || contentRange.find('*') == std::string_view::npos)
        return std::nullopt;
    std::string_view digits = contentRange.substr(slash + 1);
    // Nineteen digits are at most 9999999999999999999, which is below the 64-bit limit of
    // 18446744073709551615, so the sum below cannot overflow.
    if (digits.empty() || digits.size() > 19)
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

// Puts `from` at `to`, replacing what is there in one step. With `keep`, a
// copy goes there and `from` stays.
Status placeFile(const files::Path& from, const files::Path& to, bool keep) {
    // The folder may not exist yet, and neither the rename nor the copy would make it.
    if (auto made = files::createDirectories(to.parent_path()); !made.isOk())
        return made;
    std::error_code ec;
    if (!keep) {
        std::filesystem::rename(from, to, ec);
        if (!ec)
            return Status::ok();
        // Another file system: copy beside the target, then rename.
    }
    // The staging file lies in the target's own folder, so the last rename stays within one file
    // system and nobody sees a half-copied file under the final name.
    files::Path staging = to;
    staging += ".partial";
    // A copy cut short earlier may have left its staging file here.
    files::remove(staging);
    if (auto copied = files::copy(from, staging); !copied.isOk())
        return copied;
    std::filesystem::rename(staging, to, ec);
    if (ec) {
        files::remove(staging);
        return Status(ec.value(), ec.message());
    }
    // The source goes only once the target is in place: a failed copy or rename leaves the partial
    // for another try.
    if (!keep)
        files::remove(from);
    return Status::ok();
}

}  // namespace

// ===== Registry entries =====

struct AFNetworkManager::Download {
    // The key in downloads_; unregister() finds the entry by it.
    std::string url;
    files::Path partial;
    // The partial's name with ".validator" added. It holds the ETag or Last-Modified of the file
    // that the partial's bytes came from.
    files::Path validatorFile;
    // Every caller's destination, the first caller's first.
    std::vector<files::Path> destinations;
    // The current callbacks: a joining request replaces them.
    DownloadCallbacks callbacks;
    // Whether the first request gave each callback: a join cannot turn one on.
    bool reportsProgress = false;
    bool reportsSuccess = false;
    bool reportsFailure = false;
    // The partial's size when the present transfer began, which does not grow while bytes arrive.
    // Progress adds it to the transfer's own counts.
    std::uint64_t resumedFrom = 0;
    // Lives as long as the entry, so the limit covers all transfers of one request, while a new
    // request starts again at zero.
    int restarts = 0;
    // Set under the mutex when the entry is taken out by a cancel. From then on neither progress
    // nor the end of the transfer reports anything.
    bool cancelled = false;
    // The transfer in flight; dropped when it ends (its completion holds this).
    std::shared_ptr<http::Task> task;
    // Settles which came first, the end of the transfer or the line in begin() that stores its
    // task.
    bool transferEnded = false;
};

struct AFNetworkManager::Upload {
    UploadCallbacks callbacks;  // current, guarded by the manager's mutex
    UploadCallbacks given;      // which ones the registering request gave
    // Held until the entry ends; removeUpload() lets it go.
    std::shared_ptr<IMUpLoadQueueManager> runner;
    // Tells startRunner() that the upload was over before its runner could be stored.
    bool ended = false;
};

// ===== Creation =====

std::shared_ptr<AFNetworkManager> AFNetworkManager::create(MySingleton& app, Options options) {
    // The manager has to be owned by a shared_ptr: transfers and runners reach it through
    // weak_from_this(), which is empty otherwise, and their results would then be dropped.
    return std::shared_ptr<AFNetworkManager>(new AFNetworkManager(app, std::move(options)));
}

// Downloads and uploads get a client each, so a row of long uploads does not use up the transfers
// allowed for downloads, and the other way round.
AFNetworkManager::AFNetworkManager(MySingleton& app, Options options)
    : app_(app), options_(std::move(options)) {
    if (options_.cacheFolder.empty())
        options_.cacheFolder = app_.getVeskoCachePath();
    http::HttpClient::Options down;
    down.name = "AFNetworkManager.download";
    down.maxConcurrentTransfers = options_.downloadWidth;
    downloadClient_ = std::make_unique<http::HttpClient>(down);
    http::HttpClient::Options up;
    up.name = "AFNetworkManager.upload";
    up.maxConcurrentTransfers = 4;
    uploadClient_ = std::make_unique<http::HttpClient>(up);
}

AFNetworkManager::~AFNetworkManager() = default;

// The shared managers are never destroyed: the messaging engine's thread
// asks for the download manager when a message brings a file, and it may do
// so while the process exits and its static objects go; an upload's runner
// goes on with its manager's client on its own thread meanwhile.
std::shared_ptr<AFNetworkManager> AFNetworkManager::sharedDownloadManagerPtr() {
    std::lock_guard lock(sharedMutex());
    static auto* manager = new std::shared_ptr<AFNetworkManager>(makeShared());
    return *manager;
}

AFNetworkManager& AFNetworkManager::sharedDownloadManager() {
    return *sharedDownloadManagerPtr();
}

// A manager apart from the download one, with registries of its own: an upload registered here is
// not seen by isInUploadQueueByObj() of the other.
AFNetworkManager& AFNetworkManager::sharedUploadManager() {
    std::lock_guard lock(sharedMutex());
    static auto* manager = new std::shared_ptr<AFNetworkManager>(makeShared());
    return **manager;
}

// ===== Downloads =====

files::Path AFNetworkManager::partialFileForUrl(const std::string& url) const {
    // The same URL gives the same file name in a later run too, which is what lets a transfer cut
    // by the app's end be resumed. The digest also keeps the URL's own characters out of the name.
    return options_.cacheFolder / ("download-" + app_.MD5Str(url) + ".part");
}

// Starts a download or joins the one running for this URL. A joining request replaces the
// callbacks and adds its destination, but the kinds reported stay those of the first request: if
// that one gave only a success callback, a joiner's failure callback is stored and not run. An
// empty URL is dropped without a callback.
void AFNetworkManager::setDownloadWithURL(const std::string& url, const std::string& folder,
                                          const std::string& fileName,
                                          DownloadCallbacks callbacks) {
    if (url.empty())
        return;
    // The name often comes from a message or a reply: one plain name only.
    auto destination = foundation::safeJoin(folder, fileName);
    // A refused name is reported through the main queue, like other failures, so the caller does
    // not hear of it from inside this call.
    if (!destination) {
        if (callbacks.failure) {
            foundation::DispatchQueue::main()->async(
                [failure = std::move(callbacks.failure), why = destination.status().message()] {
                    failure(clientError("下载文件名不可用: " + why));
                });
        }
        return;
    }

    std::shared_ptr<Download> download;
    {
        std::lock_guard lock(mutex_);
        // The search and the entry made below share one lock, so two threads asking for the same
        // URL cannot both start a transfer into one partial.
        if (auto it = downloads_.find(url); it != downloads_.end()) {
            Download& joined = *it->second;
            joined.callbacks = std::move(callbacks);
            // The same destination asked for again is listed once, which spares a second copy onto
            // the same path.
            if (std::find(joined.destinations.begin(), joined.destinations.end(), *destination) ==
                joined.destinations.end()) {
                joined.destinations.push_back(*destination);
            }
            return;
        }
        download = std::make_shared<Download>();
        download->url = url;
        download->partial = partialFileForUrl(url);
        download->validatorFile = download->partial;
        download->validatorFile += ".validator";
        download->destinations.push_back(*destination);
        // Taken before the callbacks are moved away below, and not changed afterwards, which is
        // why they may be read without the mutex.
        download->reportsProgress = static_cast<bool>(callbacks.progress);
        download->reportsSuccess = static_cast<bool>(callbacks.success);
        download->reportsFailure = static_cast<bool>(callbacks.failure);
        download->callbacks = std::move(callbacks);
        downloads_.emplace(url, download);
    }
    // Called with the mutex released, because begin() takes it itself.
    begin(download);
}

// Reads part of a remote file and waits for the answer. It stays outside the registry and the
// partial files, so it can run beside a download of the same URL. An empty result with an ok
// status means that the offset lies past the file's end or that nothing was asked for.
foundation::Result<std::string> AFNetworkManager::readRange(const std::string& url, std::uint64_t offset,
                                                           std::size_t length, http::CancelToken cancel) {
    // Without this, offset 0 and length 0 would make the last byte 0 - 1, which wraps to the
    // largest number.
    if (length == 0)
        return std::string();
    // Range ends are inclusive: offset 1000 and length 500 ask for "bytes=1000-1499".
    const std::uint64_t last = offset + length - 1;
    http::Request request = http::Request::get(url);
    request.headers.set("Range", "bytes=" + std::to_string(offset) + "-" + std::to_string(last));
    request.idleTimeout = kRangeIdleTimeout;
    // A server that ignores the range and sends the whole file is cut off here.
    request.maxBodyBytes = length;
    auto reply = downloadClient_->perform(std::move(request), {}, std::move(cancel));
    if (!reply)
        return reply.status();
    if (reply->statusCode == 416)
        return std::string();  // past the file's end
    // A 200 would carry the file from its first byte, so its body must not pass for the bytes at
    // `offset`.
    if (reply->statusCode != 206)
        return Status::error("the file server answered " + std::to_string(reply->statusCode) + " to a range");
    // "bytes first-last/size": the range asked for, perhaps cut at the end.
    unsigned long long first = 0, end = 0;
    const std::string range = reply->headers.valueOr("Content-Range");
    // For bytes 1000-1499 of a file of 1200 the server may answer "bytes 1000-1199/1200", and the
    // body must then hold 1199 - 1000 + 1 = 200 bytes. A range that starts elsewhere, runs past
    // the one asked for or does not match the body's size is refused, since the caller would put
    // the bytes at the wrong place.
    if (std::sscanf(range.c_str(), "bytes %llu-%llu/", &first, &end) != 2 || first != offset || end < first ||
        end > last || reply->body.size() != end - first + 1)
        return Status::error("the file server answered another range: " + range);
    return std::move(reply->body);
}

// Sends one transfer for an entry, first from setDownloadWithURL() and again from finished() when
// a refused range makes it start over. What lies on disk decides whether it resumes: with a
// partial of 4000 bytes it asks from byte 4000 on.
void AFNetworkManager::begin(const std::shared_ptr<Download>& download) {
    http::Request request = http::Request::get(download->url);
    request.idleTimeout = kDownloadIdleTimeout;
    request.outputFile = download->partial;
    files::createDirectories(options_.cacheFolder);

    std::uint64_t resumed = 0;
    if (files::exists(download->partial)) {
        resumed = files::sizeOf(download->partial).valueOr(0);
        request.rangeStart = resumed;
        // The bytes held are only continued when the file is still the one
        // they came from.
        if (auto validator = files::readFile(download->validatorFile, 1024);
            validator && !validator->empty()) {
            // With If-Range the server continues only if its file still matches the validator, and
            // otherwise sends the whole new file with a 200, so that old and new bytes are not
            // joined.
            request.headers.set("If-Range", *validator);
        }
    }
    {
        // Set before the transfer is sent, since its progress and its end may come before send()
        // returns.
        std::lock_guard lock(mutex_);
        download->resumedFrom = resumed;
        download->transferEnded = false;
    }
    // The validator of the bytes about to arrive is kept as soon as the reply
    // names it, so that a transfer cut later resumes only onto the same file.
    request.onResponseHeaders = [validatorFile = download->validatorFile](
                                    int status, const http::Headers& headers) {
        // An error reply says nothing about the bytes held: after a 416 or a 500 the validator on
        // disk still describes the partial.
        if (status < 200 || status >= 300)
            return;
        // The ETag is preferred and Last-Modified is used when there is none.
        std::string validator = headers.valueOr("ETag");
        if (validator.empty())
            validator = headers.valueOr("Last-Modified");
        // The limit matches the 1024 bytes that begin() reads back, so a validator is not stored
        // longer than it can be read.
        if (!validator.empty() && validator.size() < 1024) {
            files::writeAtomically(validatorFile, validator);
        } else if (status != 206) {
            // A whole new body without a validator makes the stored one wrong, as it named the
            // earlier file. With a 206 the old bytes are continued and the stored one still holds.
            files::remove(validatorFile);
        }
    };

    // A transfer under way does not keep the manager alive; if the manager is gone, the progress
    // and the end find nothing to lock and do nothing.
    std::weak_ptr<AFNetworkManager> weak = weak_from_this();
    auto progress = [weak, download](const http::Progress& p) {
        auto manager = weak.lock();
        if (!manager || !download->reportsProgress)
            return;
        std::function<void(std::int64_t, std::int64_t)> report;
        std::uint64_t base = 0;
        {
            std::lock_guard lock(manager->mutex_);
            if (download->cancelled)
                return;
            // Looked up for each report, so that a request that joins midway gets the progress
            // from then on.
            report = download->callbacks.progress;
            base = download->resumedFrom;
        }
        if (report) {
            // With 4000 bytes held, 1000 of 6000 arrived are reported as 5000 of 10000.
            report(static_cast<std::int64_t>(base + p.downloaded),
                   static_cast<std::int64_t>(base + p.downloadTotal));
        }
    };
    auto task = downloadClient_->send(
        std::move(request),
        [weak, download](foundation::Result<http::Response> reply) {
            if (auto manager = weak.lock())
                manager->finished(download, std::move(reply));
        },
        foundation::DispatchQueue::main(), std::move(progress));
    // The end may already have been handled on the main queue while send() was returning. Storing
    // the task then would bring back the ring that finished() broke: the entry would hold the
    // task, whose completion holds the entry.
    std::lock_guard lock(mutex_);
    if (!download->transferEnded)
        download->task = std::move(task);
}

// Decides what the end of a transfer means: a cancelled one is dropped in silence, a transport
// error or bad status fails, a refused range either completes or starts over, and a success
// completes. Just one of fail(), complete() and begin() runs for a transfer that was not
// cancelled.
void AFNetworkManager::finished(const std::shared_ptr<Download>& download,
                                foundation::Result<http::Response> reply) {
    {
        std::lock_guard lock(mutex_);
        // The task holds this download through its completion: let go of it.
        download->task.reset();
        download->transferEnded = true;
        if (download->cancelled)
            return;
    }
    if (!reply) {
        // The partial and its validator stay on disk, so the next request for this URL goes on
        // from where this one stopped.
        fail(download, reply.status());
        return;
    }
    const http::Response& response = *reply;
    if (response.statusCode == 416) {
        const std::uint64_t held = files::sizeOf(download->partial).valueOr(0);
        auto size = unsatisfiedRangeSize(response.headers.valueOr("Content-Range"));
        if (size && held > 0 && *size == held) {
            // The partial already holds the whole file (a finished transfer
            // whose file could not be put in place): finish it.
            complete(download, response);
            return;
        }
        if (download->restarts < kMaxRestarts) {
            ++download->restarts;
            // Both files go, so begin() finds no partial and asks for the whole file. A second 416
            // passes the restart limit and ends below as "HTTP 416".
            files::remove(download->partial);
            files::remove(download->validatorFile);
            begin(download);
            return;
        }
    }
    if (!response.isSuccess()) {
        fail(download, Status(response.statusCode, "HTTP " + std::to_string(response.statusCode)));
        return;
    }
    complete(download, response);
}

// Puts the finished partial at every destination and only then reports success. The entry stays
// registered during the file work, so isInDownQueueByURL() still answers true until the files are
// in place.
void AFNetworkManager::complete(const std::shared_ptr<Download>& download,
                                const http::Response& response) {
    if (!download->reportsSuccess) {
        // Nobody asked to hear: the file stays in the cache folder.
        unregister(download);
        return;
    }
    // A successful reply does not prove that the file is there: something else may have cleared
    // the cache folder meanwhile.
    if (!files::exists(download->partial)) {
        fail(download, clientError("下载文件成功,缓存文件不存在????"));
        return;
    }
    std::vector<files::Path> destinations;
    {
        std::lock_guard lock(mutex_);
        // Copied, so that the mutex is not held while files are copied.
        destinations = download->destinations;
    }
    // Copies for every joined destination, then the partial itself to the first.
    for (std::size_t i = destinations.size(); i-- > 0;) {
        // With three destinations, indexes 2 and 1 get copies and index 0 gets the partial itself.
        // The move has to be last, as it takes away the source of the copies.
        const bool last = i == 0;
        if (auto placed = placeFile(download->partial, destinations[i], !last); !placed.isOk()) {
            // The first destination that fails ends the loop, and files already placed stay where
            // they are. The partial stays too, so the next request can finish by way of the 416
            // branch in finished().
            fail(download, clientError("下载文件成功,移动文件 error: " + placed.message() +
                                       " ur: " + download->url));
            return;
        }
    }
    // Removed only after every destination has its file, because until then it still belongs to a
    // partial that may be used again.
    files::remove(download->validatorFile);
    std::function<void(const http::Response&)> success;
    {
        std::lock_guard lock(mutex_);
        success = download->callbacks.success;
    }
    // Gone before the caller hears, so a request made in the callback starts anew.
    unregister(download);
    if (success)
        success(response);
}

// Ends the entry and reports the error if the first request gave a failure callback. It leaves the
// files on disk alone; the callers decide about them.
void AFNetworkManager::fail(const std::shared_ptr<Download>& download, const Status& error) {
    std::function<void(const Status&)> failure;
    {
        std::lock_guard lock(mutex_);
        if (download->reportsFailure)
            failure = download->callbacks.failure;
    }
    unregister(download);
    if (failure)
        failure(error);
}

void AFNetworkManager::unregister(const std::shared_ptr<Download>& download) {
    std::lock_guard lock(mutex_);
    auto it = downloads_.find(download->url);
    // The entry under this URL may be a newer one, made after this download was cancelled or taken
    // out, so it is erased only if it is the very same object.
    if (it != downloads_.end() && it->second == download)
        downloads_.erase(it);
}

bool AFNetworkManager::isInDownQueueByURL(const std::string& url) const {
    if (url.empty())
        return false;
    std::lock_guard lock(mutex_);
    // True from registration until the entry is ended, cancelled or taken out, and so already
    // false inside the success and failure callbacks.
    return downloads_.count(url) > 0;
}

// Cancels for every caller that joined the URL, and none of them gets a callback. The partial
// stays on disk, so a later request resumes from it.
void AFNetworkManager::cancelReqInDownQueueByURL(const std::string& url) {
    std::shared_ptr<Download> download;
    {
        std::lock_guard lock(mutex_);
        auto it = downloads_.find(url);
        if (it == downloads_.end())
            return;
        download = it->second;
        // Marked in the same lock that takes the entry out, so an end arriving right after finds
        // the mark and reports nothing.
        download->cancelled = true;
        downloads_.erase(it);
    }
    std::shared_ptr<http::Task> task;
    {
        std::lock_guard lock(mutex_);
        // Moved out so that the entry no longer holds the task, and cancelled below with the mutex
        // released, since finished() needs it.
        task = std::move(download->task);
    }
    if (task)
        task->cancel();
}

std::uint64_t AFNetworkManager::getDownloadOperationCacheFileSizeByUrl(
    const std::string& url) const {
    std::lock_guard lock(mutex_);
    auto it = downloads_.find(url);
    // The bytes held when the transfer began, not those held now; 0 also stands for a URL that is
    // not registered.
    return it == downloads_.end() ? 0 : it->second->resumedFrom;
}

void AFNetworkManager::removeDownloadCacheInfoByUrl(const std::string& url) {
    std::lock_guard lock(mutex_);
    // Only forgets the entry. The transfer goes on with its own reference to it and still reports
    // its end, and unregister() then leaves alone any newer entry under the URL.
    downloads_.erase(url);
}

// ===== Uploads =====

namespace {

bool isUploadable(const Json& value) {
    return value.is_object() || value.is_array();
}

// The content itself is the key: equal JSON joins the running upload, and an object with one field
// changed counts as another. Callers who ask about an upload or take it out must therefore pass
// the same value they registered.
std::string uploadKey(const Json& value) {
    return MySingleton::JSONString(value);
}

}  // namespace

// Gives the new entry only to the request that must start a runner. Null means either that the
// value cannot be uploaded or that the request has joined a running upload, and in both cases the
// caller has nothing more to do.
std::shared_ptr<AFNetworkManager::Upload> AFNetworkManager::registerUpload(
    const Json& objectOrList, UploadCallbacks callbacks, bool withListCallbacks) {
    if (!isUploadable(objectOrList))
        return nullptr;
    // A single object travels as a list of one, so without this its caller would hear the end
    // twice, once for the object and once for the list.
    if (!withListCallbacks) {
        callbacks.queueProgress = nullptr;
        callbacks.queueSuccess = nullptr;
        callbacks.queueFailure = nullptr;
    }
    const std::string key = uploadKey(objectOrList);
    std::lock_guard lock(mutex_);
    if (auto it = uploads_.find(key); it != uploads_.end()) {
        it->second->callbacks = std::move(callbacks);
        return nullptr;
    }
    auto upload = std::make_shared<Upload>();
    // A copy that joining requests do not change: it fixes which kinds are reported, while
    // `callbacks` beside it is replaced by each joiner.
    upload->given = callbacks;
    upload->callbacks = std::move(callbacks);
    uploads_.emplace(key, upload);
    return upload;
}

std::shared_ptr<AFNetworkManager::Upload> AFNetworkManager::uploadFor(
    const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = uploads_.find(key);
    return it == uploads_.end() ? nullptr : it->second;
}

// Ends an upload, and may be called twice for the same one: the second call finds no entry of its
// own and no runner left.
void AFNetworkManager::removeUpload(const std::string& key, const std::shared_ptr<Upload>& upload) {
    // Declared outside the locked block so that the runner, if this was its last owner, is
    // destroyed after the mutex is released.
    std::shared_ptr<IMUpLoadQueueManager> runner;
    {
        std::lock_guard lock(mutex_);
        auto it = uploads_.find(key);
        if (it != uploads_.end() && it->second == upload)
            uploads_.erase(it);
        // Set even when the entry was already taken out of the registry, because startRunner() may
        // still be about to store its runner.
        upload->ended = true;
        runner = std::move(upload->runner);
    }
}

void AFNetworkManager::setUploadObj(const Json& object, UploadCallbacks callbacks) {
    if (!object.is_object())
        return;
    auto upload = registerUpload(object, std::move(callbacks), /*withListCallbacks=*/false);
    if (!upload)
        return;
    // The runner takes a list, but the key is that of the bare object, the form in which
    // isInUploadQueueByObj() will be asked about it.
    startRunner(Json::array({object}), upload, uploadKey(object), /*single=*/true);
}

void AFNetworkManager::setUploadObjs(const Json& objects, UploadCallbacks callbacks) {
    if (!objects.is_array())
        return;
    auto upload = registerUpload(objects, std::move(callbacks), /*withListCallbacks=*/true);
    if (!upload)
        return;
    startRunner(objects, upload, uploadKey(objects), /*single=*/false);
}

// The runner's callbacks arrive on upload threads; each is forwarded to the
// main queue when the registering request gave one, and the entry's current
// callback of that kind (a joining request's) is the one that runs.
void AFNetworkManager::startRunner(const Json& list, const std::shared_ptr<Upload>& upload,
                                   const std::string& key, bool single) {
    std::weak_ptr<AFNetworkManager> weak = weak_from_this();
    auto main = foundation::DispatchQueue::main();
    // Takes a copy of the callbacks when the main queue gets to run them, so a request that joined
    // in between is served. If the manager is gone it gives empty callbacks and nothing is called.
    auto current = [weak, upload]() -> UploadCallbacks {
        auto manager = weak.lock();
        if (!manager)
            return {};
        std::lock_guard lock(manager->mutex_);
        return upload->callbacks;
    };
    auto end = [weak, key, upload] {
        if (auto manager = weak.lock())
            manager->removeUpload(key, upload);
    };
    // Read without the mutex, as nothing changes it after registration.
    const UploadCallbacks& given = upload->given;

    UploadCallbacks forward;
    // Progress is only reported, so without a callback nothing is forwarded. The ends below are
    // always forwarded, since they also take the entry out of the registry.
    if (given.queueProgress) {
        forward.queueProgress = [main, current](std::int64_t sent, std::int64_t total) {
            main->async([current, sent, total] {
                if (auto cb = current().queueProgress)
                    cb(sent, total);
            });
        };
    }
    forward.queueSuccess = [main, current, end, report = static_cast<bool>(given.queueSuccess)] {
        main->async([current, end, report] {
            // The entry is ended before the callback runs, so an upload of the same value
            // requested inside it starts anew and does not join a finished one.
            auto cb = current().queueSuccess;
            end();
            if (report && cb)
                cb();
        });
    };
    forward.queueFailure = [main, current, end,
                            report = static_cast<bool>(given.queueFailure)](const Status& error) {
        main->async([current, end, report, error] {
            auto cb = current().queueFailure;
            end();
            if (report && cb)
                cb(error);
        });
    };
    if (given.objProgress) {
        forward.objProgress = [main, current](const Json& object, std::int64_t step,
                                              std::int64_t written, std::int64_t expected) {
            main->async([current, object, step, written, expected] {
                if (auto cb = current().objProgress)
                    cb(object, step, written, expected);
            });
        };
    }
    // For a single object its own end is the end of the upload. In a list of three this runs for
    // one object while the others may still be under way, so the entry stays until the list's
    // success or failure.
    forward.objSuccess = [main, current, end, single, report = static_cast<bool>(given.objSuccess)](
                             const Json& object, const std::optional<std::string>& path) {
        main->async([current, end, single, report, object, path] {
            auto cb = current().objSuccess;
            if (single)
                end();
            if (report && cb)
                cb(object, path);
        });
    };
    forward.objFailure = [main, current, end, single, report = static_cast<bool>(given.objFailure)](
                             const Json& object, const std::string& reply, const Status& error) {
        main->async([current, end, single, report, object, reply, error] {
            // Follows objSuccess: one failed object of a list is reported by itself and leaves the
            // entry registered.
            auto cb = current().objFailure;
            if (single)
                end();
            if (report && cb)
                cb(object, reply, error);
        });
    };

    // Created without the mutex, because the upload may begin at once and its end needs the mutex
    // on another thread.
    auto runner = IMUpLoadQueueManager::initWithUploadObjs(list, std::move(forward), *uploadClient_,
                                                           options_.addresses);
    std::lock_guard lock(mutex_);
    // A list that already ended (before this line ran) keeps no runner.
    if (!upload->ended)
        upload->runner = std::move(runner);
}

// Builds an operation on this manager's upload client and addresses and hands it to the caller. It
// is not entered in uploads_, so isInUploadQueueByObj() does not know of it.
std::shared_ptr<IMSendFileOperation> AFNetworkManager::sendFileOperation(
    std::string messageID, std::string fileName, std::int32_t fileType,
    std::function<void(const Json& answer)> answer) {
    return std::make_shared<IMSendFileOperation>(std::move(messageID), std::move(fileName),
                                                 fileType, std::move(answer), app_, *uploadClient_,
                                                 options_.addresses);
}

// Says whether a request with this value would join a running upload; a value that is neither an
// object nor a list gives false.
bool AFNetworkManager::isInUploadQueueByObj(const Json& objectOrList) const {
    if (!isUploadable(objectOrList))
        return false;
    return uploadFor(uploadKey(objectOrList)) != nullptr;
}

void AFNetworkManager::removeUploadCacheInfoByObj(const Json& objectOrList) {
    if (!isUploadable(objectOrList))
        return;
    std::lock_guard lock(mutex_);
    // Takes the entry out without cancelling the upload, so the next request with the same value
    // starts a new runner. When the old one ends, removeUpload() sees that the entry is not its
    // own and leaves it.
    uploads_.erase(uploadKey(objectOrList));
}

}  // namespace net
