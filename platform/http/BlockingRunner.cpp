#include "platform/http/BlockingRunner.h"

namespace http {

namespace {
// Idle handles kept; more callers at once than this get a fresh one.
constexpr std::size_t kMaxIdle = 4;
}  // namespace

// Shared with the cancel hook, which may still fire after the call returned.
struct BlockingRunner::Multi {
    CURLM* handle = curl_multi_init();
    ~Multi() { curl_multi_cleanup(handle); }
};

BlockingRunner::BlockingRunner() {
    ensureCurlInitialized();
}

BlockingRunner::~BlockingRunner() = default;

std::shared_ptr<BlockingRunner::Multi> BlockingRunner::take() {
    std::lock_guard lock(mutex_);
    if (idle_.empty())
        return std::make_shared<Multi>();
    auto m = std::move(idle_.back());
    idle_.pop_back();
    return m;
}

void BlockingRunner::giveBack(std::shared_ptr<Multi> multi) {
    std::lock_guard lock(mutex_);
    if (idle_.size() < kMaxIdle)
        idle_.push_back(std::move(multi));
}

foundation::Result<Response> BlockingRunner::run(CurlTransfer& transfer) {
    auto multi = take();
    const CancelToken& token = transfer.token();
    const auto registration = token.onCancel([multi] { curl_multi_wakeup(multi->handle); });
    CURL* easy = transfer.handle();
    curl_multi_add_handle(multi->handle, easy);
    CURLcode code = CURLE_OK;
    for (bool done = false; !done;) {
        if (token.isCancelled()) {
            code = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        int running = 0;
        curl_multi_perform(multi->handle, &running);
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi->handle, &queued)) {
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) {
                code = msg->data.result;
                done = true;
            }
        }
        if (done)
            break;
        const auto now = std::chrono::steady_clock::now();
        if (transfer.endIfIdle(now)) {
            code = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        curl_multi_poll(multi->handle, nullptr, 0,
                        pollWaitMs(multi->handle, transfer.idleDeadline(now)), nullptr);
    }
    curl_multi_remove_handle(multi->handle, easy);
    token.removeOnCancel(registration);
    giveBack(std::move(multi));
    return transfer.finish(code);
}

}  // namespace http
