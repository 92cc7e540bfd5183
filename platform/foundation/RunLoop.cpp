#include "platform/foundation/RunLoop.h"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/MainLoopTimers.h"
#include "platform/foundation/ReadSources.h"
#include "platform/foundation/TimerHeap.h"

namespace foundation {

namespace {

// The main loop's own timers, locked: any thread may add or cancel one.
class TimerSet {
  public:
    using Deadline = main_loop::Deadline;
    using TimerId = main_loop::TimerId;

    // True when it is now the earliest.
    bool add(TimerId* id, Deadline deadline, std::function<void()> fn) {
        std::lock_guard lock(mutex_);
        const auto before = heap_.earliest();
        *id = heap_.add(deadline, std::move(fn));
        return !before || deadline < *before;
    }

    std::function<void()> cancel(TimerId id) {
        std::lock_guard lock(mutex_);
        auto fn = heap_.cancel(id);
        if (!fn)
            return nullptr;
        if (!*fn)
            *fn = [] {};
        return std::move(*fn);
    }

    // The calls of the timers that are due, in deadline order, to `out`.
    template <typename Blocks>
    void takeDue(Blocks& out) {
        std::lock_guard lock(mutex_);
        if (heap_.heapSize() == 0)
            return;
        const Deadline now = std::chrono::steady_clock::now();
        while (auto fn = heap_.takeDue(now))
            out.push_back(std::move(*fn));
    }

    std::optional<Deadline> earliest() {
        std::lock_guard lock(mutex_);
        return heap_.earliest();
    }

    // What a poll() may wait: -1 for ever, else milliseconds rounded up, so
    // that the wake-up finds the timer due.
    int pollTimeoutMs() {
        auto deadline = earliest();
        if (!deadline)
            return -1;
        const auto left = *deadline - std::chrono::steady_clock::now();
        if (left <= Deadline::duration::zero())
            return 0;
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        return ms > 0x7fffffff ? 0x7fffffff : static_cast<int>(ms);
    }

  private:
    std::mutex mutex_;
    TimerHeap<Deadline, TimerId> heap_;
};

// Never destroyed, as the loop: other threads may cancel while the program exits.
TimerSet& timers() {
    static auto* set = new TimerSet;
    return *set;
}

}  // namespace

struct RunLoop::Impl {
    mutable std::mutex mutex;
    std::condition_variable cv;
    std::deque<std::function<void()>> blocks;
    bool stopRequested = false;
    std::atomic<std::thread::id> mainThread{std::this_thread::get_id()};
    std::atomic<Waker> waker{nullptr};

    // While read sources exist run() sleeps in poll() on them and an
    // eventfd (a post writes the eventfd only then), and on the condition
    // variable otherwise.
    const int wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    bool pollSleeping = false;  // guarded by mutex

    void wakePoll() {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(wakeFd, &one, sizeof one);
    }

    bool popOne(std::function<void()>& out) {
        std::lock_guard lock(mutex);
        timers().takeDue(blocks);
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
    bool sleepsInPoll;
    {
        std::lock_guard lock(impl_->mutex);
        impl_->blocks.push_back(std::move(block));
        sleepsInPoll = std::exchange(impl_->pollSleeping, false);
    }
    impl_->cv.notify_one();
    if (sleepsInPoll)
        impl_->wakePoll();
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
        if (impl_->stopRequested) {
            impl_->stopRequested = false;
            return;
        }
        timers().takeDue(impl_->blocks);
        if (!impl_->blocks.empty()) {
            std::function<void()> block = std::move(impl_->blocks.front());
            impl_->blocks.pop_front();
            lock.unlock();
            block();
            block = nullptr;
            lock.lock();
            continue;
        }
        lock.unlock();
        const bool withSources = !ReadSources::empty();
        lock.lock();
        if (!withSources) {
            // A new source, or a timer due before the one waited for, posts
            // an empty block to wake this.
            auto woken = [&] { return impl_->stopRequested || !impl_->blocks.empty(); };
            if (auto deadline = timers().earliest())
                impl_->cv.wait_until(lock, *deadline, woken);
            else
                impl_->cv.wait(lock, woken);
            continue;
        }
        if (impl_->stopRequested || !impl_->blocks.empty())
            continue;
        // Asleep until a post, a stop, a source or the next timer wakes it.
        impl_->pollSleeping = true;
        const int timeoutMs = timers().pollTimeoutMs();
        lock.unlock();
        pollfd fds[2] = {{impl_->wakeFd, POLLIN, 0}, {ReadSources::fd(), POLLIN, 0}};
        while (::poll(fds, 2, timeoutMs) < 0 && errno == EINTR) {
        }
        if (fds[0].revents & POLLIN) {
            std::uint64_t count;
            [[maybe_unused]] auto n = ::read(impl_->wakeFd, &count, sizeof count);
        }
        if (fds[1].revents & POLLIN)
            ReadSources::runReady();
        lock.lock();
        impl_->pollSleeping = false;
    }
}

void RunLoop::stop() {
    bool sleepsInPoll;
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopRequested = true;
        sleepsInPoll = std::exchange(impl_->pollSleeping, false);
    }
    impl_->cv.notify_all();
    if (sleepsInPoll)
        impl_->wakePoll();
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
        ReadSources::runReady();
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
    timers().takeDue(impl_->blocks);
    return impl_->blocks.size();
}

// ---------------------------------------------------------------------------
// The main loop's timers

namespace main_loop {

TimerId addTimer(Deadline deadline, std::function<void()> fn) {
    TimerId id = 0;
    const bool earliest = timers().add(&id, deadline, std::move(fn));
    // A loop asleep for a later deadline (or none) must look again; the main
    // thread itself looks before it sleeps.
    if (earliest && !RunLoop::main().isMainThread())
        RunLoop::main().post([] {});
    return id;
}

bool cancelTimer(TimerId id) {
    // The call may hold the last reference to a timer whose end cancels
    // again: it goes outside the set's lock.
    return timers().cancel(id) != nullptr;
}

int msUntilNextTimer() {
    return timers().pollTimeoutMs();
}

}  // namespace main_loop

// ---------------------------------------------------------------------------
// ReadSources

namespace {

struct SourceSet {
    const int epollFd = epoll_create1(EPOLL_CLOEXEC);
    std::mutex mutex;
    struct Source {
        int fd;
        std::shared_ptr<std::function<void()>> onReadable;
    };
    std::map<ReadSources::SourceId, Source> sources;  // guarded by mutex
    ReadSources::SourceId next = 1;                   // guarded by mutex
};

// Never destroyed: a source may still be removed while the program exits.
SourceSet& sourceSet() {
    static auto* set = new SourceSet;
    return *set;
}

}  // namespace

ReadSources::SourceId ReadSources::add(int fd, std::function<void()> onReadable) {
    SourceSet& set = sourceSet();
    if (fd < 0 || set.epollFd < 0 || !onReadable)
        return 0;
    SourceId id;
    {
        std::lock_guard lock(set.mutex);
        id = set.next++;
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = id;
        if (epoll_ctl(set.epollFd, EPOLL_CTL_ADD, fd, &event) != 0)
            return 0;
        set.sources.emplace(
            id,
            SourceSet::Source{fd, std::make_shared<std::function<void()>>(std::move(onReadable))});
    }
    // A loop asleep without sources wakes and starts watching this one.
    RunLoop::main().post([] {});
    return id;
}

void ReadSources::remove(SourceId id) {
    SourceSet& set = sourceSet();
    std::shared_ptr<std::function<void()>> handler;
    std::lock_guard lock(set.mutex);
    auto it = set.sources.find(id);
    if (it == set.sources.end())
        return;
    epoll_ctl(set.epollFd, EPOLL_CTL_DEL, it->second.fd, nullptr);
    handler = std::move(it->second.onReadable);  // ends after the lock
    set.sources.erase(it);
}

bool ReadSources::empty() {
    SourceSet& set = sourceSet();
    std::lock_guard lock(set.mutex);
    return set.sources.empty();
}

int ReadSources::fd() {
    return sourceSet().epollFd;
}

std::size_t ReadSources::runReady() {
    SourceSet& set = sourceSet();
    if (set.epollFd < 0)
        return 0;
    epoll_event events[16];
    const int n = epoll_wait(set.epollFd, events, 16, 0);
    std::size_t ran = 0;
    for (int i = 0; i < n; ++i) {
        // epoll_event is packed: its data is copied, never referred to.
        const SourceId id = events[i].data.u64;
        std::shared_ptr<std::function<void()>> handler;
        {
            std::lock_guard lock(set.mutex);
            auto it = set.sources.find(id);
            if (it != set.sources.end())
                handler = it->second.onReadable;
        }
        if (handler) {
            (*handler)();
            ++ran;
        }
    }
    return ran;
}

}  // namespace foundation
