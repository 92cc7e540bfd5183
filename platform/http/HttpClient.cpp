#include "platform/http/HttpClient.h"

#include <atomic>

#include "platform/http/BlockingRunner.h"
#include "platform/http/CookieJar.h"
#include "platform/http/CurlTransfer.h"
#include "platform/http/TransferLoop.h"

namespace http {

// Hands byte counts from the transfer thread to the caller's queue, coalesced:
// at most one delivery waits on the queue, and it carries the latest counts.
struct Task::ProgressRelay : std::enable_shared_from_this<ProgressRelay> {
    ProgressHandler handler;
    foundation::QueuePtr queue;
    std::mutex mutex;
    Progress latest;
    bool posted = false;
    std::atomic<bool> done{false};

    void update(const Progress& p) {
        {
            std::lock_guard lock(mutex);
            latest = p;
            if (posted)
                return;
            posted = true;
        }
        queue->async([self = shared_from_this()] {
            Progress p;
            {
                std::lock_guard lock(self->mutex);
                p = self->latest;
                self->posted = false;
            }
            if (!self->done.load())
                self->handler(p);
        });
    }
};

Task::Task(const Request& request, std::unique_ptr<CurlTransfer> transfer,
           std::shared_ptr<TransferLoop> loop, Completion completion, foundation::QueuePtr queue,
           ProgressHandler progress)
    : request_(request),
      transfer_(std::move(transfer)),
      loop_(std::move(loop)),
      completion_(std::move(completion)),
      queue_(queue ? std::move(queue) : foundation::DispatchQueue::main()) {
    if (transfer_) {
        token_ = transfer_->token();
        if (progress) {
            progress_ = std::make_shared<ProgressRelay>();
            progress_->handler = std::move(progress);
            progress_->queue = queue_;
            transfer_->setProgressHandler(
                [relay = progress_](const Progress& p) { relay->update(p); });
        }
    }
    // The queue runs this once the task is finished, also when it was
    // cancelled before it could start.
    setCompletionBlock([this] { deliver(); });
}

Task::~Task() = default;

void Task::cancel() {
    foundation::Operation::cancel();
    bool neverStarts = false;
    {
        std::lock_guard lock(mutex_);
        neverStarts = !started_;
        started_ = true;
    }
    token_.cancel();
    // A queued task leaves its queue only when a place frees up; its caller
    // hears now. A running one answers once its transfer has really stopped,
    // so nobody touches its output file while it still writes.
    if (neverStarts)
        deliver();
}

void Task::main() {
    bool starts = false;
    {
        std::lock_guard lock(mutex_);
        starts = !started_;
        started_ = true;
    }
    if (!starts || !transfer_ || isCancelled()) {
        finish();
        return;
    }
    auto self = std::static_pointer_cast<Task>(shared_from_this());
    loop_->start(
        std::move(transfer_),
        [self](foundation::Result<Response> result) {
            {
                std::lock_guard lock(self->mutex_);
                self->result_.emplace(std::move(result));
            }
            self->finish();
        },
        std::move(renew_));
}

void Task::deliver() {
    std::optional<foundation::Result<Response>> result;
    Completion completion;
    {
        std::lock_guard lock(mutex_);
        if (delivered_)
            return;
        delivered_ = true;
        result.swap(result_);
        completion.swap(completion_);
    }
    if (!result)
        result.emplace(makeError(Error::Cancelled, "cancelled"));
    if (!completion)
        return;
    queue_->async([completion = std::move(completion), relay = progress_,
                   result = std::move(*result)]() mutable {
        if (relay)
            relay->done.store(true);
        completion(std::move(result));
    });
}

namespace {

std::mutex& defaultCaMutex() {
    static std::mutex mutex;
    return mutex;
}

std::string& defaultCa() {
    static std::string file;
    return file;
}

std::vector<std::string>& defaultResolveEntries() {
    static std::vector<std::string> entries;
    return entries;
}

}  // namespace

void HttpClient::setDefaultCaFile(std::string caFile) {
    std::lock_guard lock(defaultCaMutex());
    defaultCa() = std::move(caFile);
}

std::string HttpClient::defaultCaFile() {
    std::lock_guard lock(defaultCaMutex());
    return defaultCa();
}

std::string HttpClient::caFile() const {
    return options_.caFile.empty() ? defaultCaFile() : options_.caFile;
}

namespace {
std::atomic<bool> plainHttp{false};
}  // namespace

void HttpClient::setPlainHttpAllowed(bool allowed) {
    plainHttp = allowed;
}

bool HttpClient::plainHttpAllowed() {
    return plainHttp;
}

void HttpClient::setDefaultResolve(std::vector<std::string> entries) {
    std::lock_guard lock(defaultCaMutex());
    defaultResolveEntries() = std::move(entries);
}

std::vector<std::string> HttpClient::defaultResolve() {
    std::lock_guard lock(defaultCaMutex());
    return defaultResolveEntries();
}

namespace {

CurlTransfer::Settings transferSettings(const HttpClient::Options& options, std::string caFile) {
    CurlTransfer::Settings settings;
    settings.caFile = std::move(caFile);
    settings.userAgent = options.userAgent;
    settings.cookies = options.cookies.get();
    settings.allowPlainHttp = options.allowPlainHttp.value_or(HttpClient::plainHttpAllowed());
    settings.resolve = options.resolve.empty() ? HttpClient::defaultResolve() : options.resolve;
    return settings;
}

}  // namespace

HttpClient::HttpClient() : HttpClient(Options{}) {}

HttpClient::HttpClient(Options options)
    : options_(std::move(options)),
      loop_(TransferLoop::create(options_.name)),
      blocking_(std::make_unique<BlockingRunner>()),
      queue_(std::make_unique<foundation::OperationQueue>(options_.name,
                                                          options_.maxConcurrentTransfers)) {}

HttpClient::~HttpClient() {
    queue_->cancelAllOperations();
    queue_.reset();  // waits for the running tasks, which the cancel just ended
    loop_->shutdown();
}

foundation::Result<Response> HttpClient::perform(Request request, const ProgressHandler& progress,
                                                 CancelToken cancel) {
    auto created =
        CurlTransfer::create(std::move(request), transferSettings(options_, caFile()), std::move(cancel));
    if (!created)
        return created.status();
    if (progress)
        created.value()->setProgressHandler(progress);
    return blocking_->run(*created.value());
}

std::shared_ptr<Task> HttpClient::send(Request request, Completion completion,
                                       foundation::QueuePtr queue, ProgressHandler progress) {
    return enqueue(std::move(request), std::move(completion), std::move(queue),
                   std::move(progress), {});
}

std::shared_ptr<Task> HttpClient::enqueue(Request request, Completion completion,
                                          foundation::QueuePtr queue, ProgressHandler progress,
                                          IsEmptyReply isEmpty) {
    // The task keeps the request for callers to look at, without the body.
    Body body = std::move(request.body);
    Request copy = request;
    request.body = std::move(body);
    auto created =
        CurlTransfer::create(std::move(request), transferSettings(options_, caFile()), CancelToken{});
    std::unique_ptr<CurlTransfer> transfer;
    if (created)
        transfer = std::move(created.value());
    std::shared_ptr<Task> task(new Task(copy, std::move(transfer), loop_, std::move(completion),
                                        std::move(queue), std::move(progress)));
    if (!created)
        task->result_.emplace(created.status());
    task->renew_ = std::move(isEmpty);
    queue_->addOperation(task);
    return task;
}

std::shared_ptr<Task> HttpClient::sendRenewing(Request request, IsEmptyReply isEmpty,
                                               Completion completion, foundation::QueuePtr queue) {
    return enqueue(std::move(request), std::move(completion), std::move(queue), {},
                   std::move(isEmpty));
}

void HttpClient::cancelAll() {
    queue_->cancelAllOperations();
}

void HttpClient::setMaxConcurrentTransfers(int count) {
    queue_->setMaxConcurrentOperationCount(count);
}

int HttpClient::maxConcurrentTransfers() const {
    return queue_->maxConcurrentOperationCount();
}

std::size_t HttpClient::transferCount() const {
    return queue_->operationCount();
}

}  // namespace http
