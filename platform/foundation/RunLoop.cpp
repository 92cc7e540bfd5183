#include "platform/foundation/RunLoop.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/foundation/DispatchQueue.h"

namespace foundation {

struct RunLoop::Impl {
    mutable std::mutex mutex;
    std::condition_variable cv;
    std::deque<std::function<void()>> blocks;
    bool stopRequested = false;
    std::atomic<std::thread::id> mainThread{std::this_thread::get_id()};
    std::atomic<Waker> waker{nullptr};

    bool popOne(std::function<void()>& out) {
        std::lock_guard lock(mutex);
        if (blocks.empty())
            return false;
        out = std::move(blocks.front());
        blocks.pop_front();
        return true;
    }
};

namespace {
// Binds the thread that starts the program, before any pool thread could
// reach main() first and be taken for the main thread.
[[maybe_unused]] const bool kBoundAtStartup = (RunLoop::main(), true);
}  // namespace

RunLoop::RunLoop() : impl_(new Impl) {}

RunLoop& RunLoop::main() {
    // Never destroyed: other threads may still post to it while the program exits.
    static RunLoop* loop = new RunLoop();
    return *loop;
}

void RunLoop::bindToCurrentThread() {
    impl_->mainThread.store(std::this_thread::get_id());
}

bool RunLoop::isMainThread() const {
    return impl_->mainThread.load() == std::this_thread::get_id();
}

void RunLoop::post(std::function<void()> block) {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->blocks.push_back(std::move(block));
    }
    impl_->cv.notify_one();
    if (Waker wake = impl_->waker.load(std::memory_order_acquire))
        wake();
    // A virtual clock settling on the main thread waits for background work
    // and must wake up to run what that work posted here.
    work_tracker::wake();
}

void RunLoop::setWaker(Waker waker) {
    impl_->waker.store(waker, std::memory_order_release);
}

void RunLoop::run() {
    std::unique_lock lock(impl_->mutex);
    for (;;) {
        impl_->cv.wait(lock, [&] { return impl_->stopRequested || !impl_->blocks.empty(); });
        if (impl_->stopRequested) {
            impl_->stopRequested = false;
            return;
        }
        std::function<void()> block = std::move(impl_->blocks.front());
        impl_->blocks.pop_front();
        lock.unlock();
        block();
        block = nullptr;
        lock.lock();
    }
}

void RunLoop::stop() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopRequested = true;
    }
    impl_->cv.notify_all();
}

std::size_t RunLoop::runUntilIdle() {
    std::size_t ran = 0;
    std::function<void()> block;
    while (impl_->popOne(block)) {
        block();
        block = nullptr;
        ++ran;
    }
    return ran;
}

std::size_t RunLoop::runPending() {
    std::size_t left = pendingCount();
    std::size_t ran = 0;
    std::function<void()> block;
    while (left > 0 && impl_->popOne(block)) {
        block();
        block = nullptr;
        ++ran;
        --left;
    }
    return ran;
}

bool RunLoop::runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    // Real time on purpose: this waits for sockets and servers, not for timers.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // `done` may turn true on another thread without anything being posted.
    constexpr auto kRecheck = std::chrono::milliseconds(5);
    for (;;) {
        if (done())
            return true;
        runUntilIdle();
        if (done())
            return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return false;
        std::unique_lock lock(impl_->mutex);
        impl_->cv.wait_for(lock,
                           std::min<std::chrono::steady_clock::duration>(deadline - now, kRecheck),
                           [&] { return !impl_->blocks.empty(); });
    }
}

std::size_t RunLoop::pendingCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->blocks.size();
}

}  // namespace foundation
