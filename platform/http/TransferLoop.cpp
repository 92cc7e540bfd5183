#include "platform/http/TransferLoop.h"

#include <pthread.h>

#include <limits>

#include "platform/http/HttpError.h"

namespace http {

namespace {
// With transfers under way curl's own timers (time-outs, speed checks) cut
// this wait short. With none the thread sleeps until a new transfer, a
// cancel or the shutdown wakes it: an idle client costs no wake-up.
constexpr int kBusyPollMs = 1000;
constexpr int kIdlePollMs = std::numeric_limits<int>::max();
}  // namespace

std::shared_ptr<TransferLoop> TransferLoop::create(std::string name) {
    return std::shared_ptr<TransferLoop>(new TransferLoop(std::move(name)));
}

TransferLoop::TransferLoop(std::string name) : name_(std::move(name)) {
    ensureCurlInitialized();
    multi_ = curl_multi_init();
}

TransferLoop::~TransferLoop() {
    shutdown();
    curl_multi_cleanup(multi_);
}

void TransferLoop::start(std::unique_ptr<CurlTransfer> transfer, Done done) {
    Entry entry{std::move(transfer), std::move(done), 0};
    {
        std::unique_lock lock(mutex_);
        if (!stopping_) {
            if (!thread_.joinable())
                thread_ = std::thread([this] { run(); });
            incoming_.push_back(std::move(entry));
        }
    }
    if (entry.transfer) {  // not handed over: the loop has shut down
        entry.transfer.reset();
        entry.done(makeError(Error::Cancelled, "cancelled: the client was shut down"));
        return;
    }
    wake();
}

void TransferLoop::shutdown() {
    {
        std::lock_guard lock(mutex_);
        if (stopping_)
            return;
        stopping_ = true;
    }
    wake();
    if (thread_.joinable())
        thread_.join();
}

void TransferLoop::wake() {
    curl_multi_wakeup(multi_);
}

void TransferLoop::complete(Entry entry, CURLcode code) {
    CurlTransfer& t = *entry.transfer;
    if (entry.cancelRegistration)
        t.token().removeOnCancel(entry.cancelRegistration);
    auto result = t.finish(code);
    entry.transfer.reset();
    entry.done(std::move(result));
}

void TransferLoop::run() {
    pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
    std::weak_ptr<TransferLoop> weak = weak_from_this();
    for (;;) {
        std::vector<Entry> arrived;
        bool stop;
        {
            std::lock_guard lock(mutex_);
            arrived.swap(incoming_);
            stop = stopping_;
        }
        for (Entry& e : arrived) {
            if (stop || e.transfer->token().isCancelled()) {
                complete(std::move(e), CURLE_ABORTED_BY_CALLBACK);
                continue;
            }
            CURL* easy = e.transfer->handle();
            e.cancelRegistration = e.transfer->token().onCancel([weak] {
                if (auto self = weak.lock())
                    self->wake();
            });
            curl_multi_add_handle(multi_, easy);
            active_.emplace(easy, std::move(e));
        }
        // Cancelled transfers leave at once rather than at curl's next progress call.
        for (auto it = active_.begin(); it != active_.end();) {
            if (stop || it->second.transfer->token().isCancelled()) {
                curl_multi_remove_handle(multi_, it->first);
                Entry e = std::move(it->second);
                it = active_.erase(it);
                complete(std::move(e), CURLE_ABORTED_BY_CALLBACK);
            } else {
                ++it;
            }
        }
        if (stop)
            break;

        int running = 0;
        curl_multi_perform(multi_, &running);
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi_, &queued)) {
            if (msg->msg != CURLMSG_DONE)
                continue;
            CURL* easy = msg->easy_handle;
            CURLcode code = msg->data.result;
            auto it = active_.find(easy);
            curl_multi_remove_handle(multi_, easy);
            if (it == active_.end())
                continue;
            Entry e = std::move(it->second);
            active_.erase(it);
            complete(std::move(e), code);
        }
        curl_multi_poll(multi_, nullptr, 0, active_.empty() ? kIdlePollMs : kBusyPollMs, nullptr);
    }
}

}  // namespace http
