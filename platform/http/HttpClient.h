#pragma once
// The HTTP client the server client stands on.
//
// Threads: asynchronous sends are operations of the client's OperationQueue;
// each holds one of the queue's places from the moment its transfer starts
// until its reply came, so the queue's width bounds how many run at once. One
// transfer thread per client drives all of them on a curl multi handle
// (connections are reused; a cancel wakes it at once), so no pool thread
// blocks on the network. No caller's code runs on that thread: completions
// and progress are delivered on the queue the caller names.
//
// perform() bypasses the queue and the transfer thread: it drives its transfer
// on the calling thread, which it blocks, for callers already on a background
// thread. Its progress handler runs on that thread too.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/Result.h"
#include "platform/http/CancelToken.h"
#include "platform/http/HttpError.h"
#include "platform/http/Request.h"
#include "platform/http/Response.h"

namespace http {

class BlockingRunner;
class CurlTransfer;
class CookieJar;
class TransferLoop;

using Completion = std::function<void(foundation::Result<Response>)>;
using ProgressHandler = std::function<void(const Progress&)>;

// One asynchronous exchange, queued or running on a client's queue.
class Task : public foundation::Operation {
  public:
    ~Task() override;
    // The request as sent, without its body.
    const Request& request() const { return request_; }
    // From any thread. The completion still comes, with Error::Cancelled,
    // unless the reply was already complete.
    void cancel() override;
    bool isAsynchronous() const override { return true; }

  protected:
    void main() override;

  private:
    friend class HttpClient;
    struct ProgressRelay;
    Task(const Request& request, std::unique_ptr<CurlTransfer> transfer,
         std::shared_ptr<TransferLoop> loop, Completion completion, foundation::QueuePtr queue,
         ProgressHandler progress);
    void deliver();

    Request request_;
    std::unique_ptr<CurlTransfer> transfer_;
    std::shared_ptr<TransferLoop> loop_;
    Completion completion_;
    foundation::QueuePtr queue_;
    std::shared_ptr<ProgressRelay> progress_;
    std::function<bool(const Response&)> renew_;
    CancelToken token_;
    std::mutex mutex_;
    bool started_ = false;    // main() ran or a cancel kept it from running
    bool delivered_ = false;  // the completion was handed to its queue
    std::optional<foundation::Result<Response>> result_;
};

class HttpClient {
  public:
    struct Options {
        std::string name = "http";
        int maxConcurrentTransfers = 4;
        // The CA (PEM) of the deployment's servers, trusted beside the
        // system's store; empty: defaultCaFile(). Certificates are always
        // verified, host name included.
        std::string caFile;
        // Sent when a request names none.
        std::string userAgent;
        // Keeps the cookies replies set and sends them back, as a phone's
        // HTTP stack does for its app; null, no cookies.
        std::shared_ptr<CookieJar> cookies;
        // Plain http to other machines than this one (TransportPolicy.h);
        // unset: plainHttpAllowed().
        std::optional<bool> allowPlainHttp;
        // Fixed addresses for host names, "host:port:address", as /etc/hosts
        // would give them (tests name a remote-looking host on loopback);
        // empty: defaultResolve().
        std::vector<std::string> resolve;
    };

    HttpClient();
    explicit HttpClient(Options options);
    // The deployment's CA for every client that names none (the app sets it
    // once from its configuration, before its first request).
    static void setDefaultCaFile(std::string caFile);
    static std::string defaultCaFile();
    // Whether clients that say nothing else may send over plain http to
    // other machines: only a deployment whose servers speak nothing else
    // turns it on, by an explicit setting of its configuration. Off by default.
    static void setPlainHttpAllowed(bool allowed);
    static bool plainHttpAllowed();
    // The fixed addresses of clients that name none (Options::resolve).
    static void setDefaultResolve(std::vector<std::string> entries);
    static std::vector<std::string> defaultResolve();
    // Cancels every transfer; their completions still arrive, with Error::Cancelled.
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Blocks the calling thread until the reply came; never call it on the main
    // thread.
    foundation::Result<Response> perform(Request request, const ProgressHandler& progress = {},
                                         CancelToken cancel = {});

    // Queues the exchange; `completion` and `progress` run on `queue` (the main
    // queue when null). The completion runs exactly once, also for a request
    // that could not be started.
    std::shared_ptr<Task> send(Request request, Completion completion,
                               foundation::QueuePtr queue = nullptr, ProgressHandler progress = {});

    // A long poll: as send(), but a successful reply that `isEmpty` calls
    // empty sends the request again at once, from the transfer thread on the
    // same connection, and reaches no one; `completion` gets the first other
    // reply or error. So a poll's renewals wake no thread but the client's.
    // `isEmpty` runs on the transfer thread: it must be short and never block.
    // A request with an output file or a body file is not renewed.
    using IsEmptyReply = std::function<bool(const Response&)>;
    std::shared_ptr<Task> sendRenewing(Request request, IsEmptyReply isEmpty, Completion completion,
                                       foundation::QueuePtr queue = nullptr);

    void cancelAll();
    void setMaxConcurrentTransfers(int count);
    int maxConcurrentTransfers() const;
    // Sent but not yet completed.
    std::size_t transferCount() const;

  private:
    std::string caFile() const;
    std::shared_ptr<Task> enqueue(Request request, Completion completion,
                                  foundation::QueuePtr queue, ProgressHandler progress,
                                  IsEmptyReply isEmpty);

    Options options_;
    std::shared_ptr<TransferLoop> loop_;
    std::unique_ptr<BlockingRunner> blocking_;
    std::unique_ptr<foundation::OperationQueue> queue_;
};

}  // namespace http
