#pragma once
// Internal: one thread that drives every transfer of a client on one curl
// multi handle. Connections are reused across transfers, cancellation wakes
// the thread at once, and no caller's code ever runs on it: outcomes and
// progress are handed to the caller through the callbacks of start(), which
// must be short and never block.

#include <curl/curl.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Result.h"
#include "platform/http/CurlTransfer.h"

namespace http {

class TransferLoop : public std::enable_shared_from_this<TransferLoop> {
  public:
    using Done = std::function<void(foundation::Result<Response>)>;
    // Whether a reply carried nothing for the caller, so that the request
    // goes out again at once (a long poll's renewal).
    using Renew = std::function<bool(const Response&)>;

    static std::shared_ptr<TransferLoop> create(std::string name);
    ~TransferLoop();

    // Runs the transfer; `done` gets its outcome once, on the loop thread (or
    // on the calling thread when the loop has already shut down). With
    // `renew`, a successful reply it calls empty sends the request again on
    // the same handle (and curl's kept connection) instead; `done` gets the
    // first other outcome. `renew` runs on the loop thread.
    void start(std::unique_ptr<CurlTransfer> transfer, Done done, Renew renew = {});

    // Ends every transfer with Error::Cancelled and stops the thread.
    void shutdown();

  private:
    struct Entry {
        std::unique_ptr<CurlTransfer> transfer;
        Done done;
        Renew renew;
        std::uint64_t cancelRegistration = 0;
    };

    explicit TransferLoop(std::string name);
    void run();
    void wake();
    // Finishes the transfer: its outcome to `done`, or, when `renew` calls
    // the reply empty, the transfer back to the multi handle.
    void complete(Entry entry, CURLcode code);
    void add(Entry entry);

    std::string name_;
    CURLM* multi_ = nullptr;
    std::mutex mutex_;
    std::vector<Entry> incoming_;    // guarded by mutex_
    std::vector<Entry> renewed_;     // guarded by mutex_; sent again next turn
    bool stopping_ = false;          // guarded by mutex_
    std::thread thread_;             // started with the first transfer
    std::map<CURL*, Entry> active_;  // loop thread only
};

}  // namespace http
