#include "platform/http/TransferLoop.h"

#include <pthread.h>

#include <chrono>
#include <optional>

#include "platform/http/HttpError.h"

namespace http {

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

void TransferLoop::start(std::unique_ptr<CurlTransfer> transfer, Done done, Renew renew) {
    if (renew && !transfer->canRestart())
        renew = nullptr;
    Entry entry{std::move(transfer), std::move(done), std::move(renew), 0};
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
    auto result = t.finish(code);
    if (entry.renew && result.isOk() && entry.renew(*result)) {
        // Sent again on the next turn, before the loop sleeps: no thread but
        // this one hears of the renewal. An empty reply is never news: one
        // that meets a cancel or the shutdown ends the poll as cancelled.
        bool renewed = false;
        if (!t.token().isCancelled()) {
            std::lock_guard lock(mutex_);
            if (!stopping_) {
                t.restart();
                renewed_.push_back(std::move(entry));
                renewed = true;
            }
        }
        if (renewed)
            return;
        result = makeError(Error::Cancelled, "cancelled");
    }
    if (entry.cancelRegistration)
        t.token().removeOnCancel(entry.cancelRegistration);
    entry.transfer.reset();
    entry.done(std::move(result));
}

void TransferLoop::add(Entry e) {
    CURL* easy = e.transfer->handle();
    if (!e.cancelRegistration) {
        std::weak_ptr<TransferLoop> weak = weak_from_this();
        e.cancelRegistration = e.transfer->token().onCancel([weak] {
            if (auto self = weak.lock())
                self->wake();
        });
    }
    curl_multi_add_handle(multi_, easy);
    active_.emplace(easy, std::move(e));
}

void TransferLoop::run() {
    pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
    for (;;) {
        std::vector<Entry> arrived;
        bool stop;
        {
            std::lock_guard lock(mutex_);
            arrived.swap(renewed_);
            for (Entry& e : incoming_)
                arrived.push_back(std::move(e));
            incoming_.clear();
            stop = stopping_;
        }
        for (Entry& e : arrived) {
            if (stop || e.transfer->token().isCancelled()) {
                complete(std::move(e), CURLE_ABORTED_BY_CALLBACK);
                continue;
            }
            add(std::move(e));
        }
        // Cancelled transfers leave at once rather than at curl's next
        // progress call; idle ones when their idle time-out passed.
        const auto now = std::chrono::steady_clock::now();
        for (auto it = active_.begin(); it != active_.end();) {
            CurlTransfer& t = *it->second.transfer;
            if (stop || t.token().isCancelled() || t.endIfIdle(now)) {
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
        {
            std::lock_guard lock(mutex_);
            if (!renewed_.empty())
                continue;
        }
        const auto after = std::chrono::steady_clock::now();
        std::optional<std::chrono::steady_clock::time_point> idleDeadline;
        for (auto& [easy, e] : active_) {
            auto deadline = e.transfer->idleDeadline(after);
            if (deadline && (!idleDeadline || *deadline < *idleDeadline))
                idleDeadline = deadline;
        }
        // Until a socket, curl's own next time-out, an idle deadline or a
        // wake-up (a new transfer, a cancel, the shutdown): a transfer that
        // waits for its server costs no wake-up.
        curl_multi_poll(multi_, nullptr, 0, pollWaitMs(multi_, idleDeadline), nullptr);
    }
}

}  // namespace http
