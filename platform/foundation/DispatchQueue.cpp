#include "platform/foundation/DispatchQueue.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/foundation/MainLoopTimers.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/ThreadStack.h"

namespace foundation {

// ---------------------------------------------------------------------------
// Thread-local record of the queues the calling thread runs work of.

namespace {

struct Frame {
    const DispatchQueue* queue;
    work_tracker::Group* group;
    bool barrier;
};

// Each thread's stack of frames; usable while the process exits.
thread_local detail::ThreadStack<Frame> tlFrames;

}  // namespace

namespace work_tracker {

namespace {

std::atomic<std::int64_t> gTotal{0};
std::atomic<int> gWaiters{0};
std::mutex gWaitMutex;
std::condition_variable gWaitCv;

constexpr std::uint64_t kChange = std::uint64_t{1} << 32;

void notifyWaiters() {
    if (gWaiters.load() > 0) {
        // Taking the mutex orders this change before or after a waiter's check.
        std::lock_guard lock(gWaitMutex);
        gWaitCv.notify_all();
    }
}

}  // namespace

void begin() {
    gTotal.fetch_add(1);
    notifyWaiters();
}

void end() {
    gTotal.fetch_sub(1);
    notifyWaiters();
}

// The total encloses the group count (raised first, lowered last), so a
// waiter that reads the group, the total and the group again, unchanged,
// never counts its own work as someone else's idleness.
void Group::begin() {
    gTotal.fetch_add(1);
    state_.fetch_add(kChange + 1);
    notifyWaiters();
}

void Group::end() {
    state_.fetch_add(kChange - 1);
    gTotal.fetch_sub(1);
    notifyWaiters();
}

bool waitIdleUnless(const std::function<bool()>& interrupt) {
    std::vector<Group*> own;
    for (const Frame& f : tlFrames) {
        if (f.group && std::find(own.begin(), own.end(), f.group) == own.end()) {
            own.push_back(f.group);
        }
    }
    std::vector<std::uint64_t> before(own.size());

    std::unique_lock lock(gWaitMutex);
    gWaiters.fetch_add(1);
    bool idle = false;
    for (;;) {
        for (std::size_t i = 0; i < own.size(); ++i)
            before[i] = own[i]->state_.load();
        const std::int64_t total = gTotal.load();
        bool stable = true;
        std::int64_t ownCount = 0;
        for (std::size_t i = 0; i < own.size(); ++i) {
            stable = stable && own[i]->state_.load() == before[i];
            ownCount += static_cast<std::uint32_t>(before[i]);
        }
        if (!stable)
            continue;
        if (total - ownCount <= 0) {
            idle = true;
            break;
        }
        if (interrupt && interrupt())
            break;
        gWaitCv.wait(lock);
    }
    gWaiters.fetch_sub(1);
    return idle;
}

void waitIdle() {
    waitIdleUnless(nullptr);
}

void wake() {
    notifyWaiters();
}

GroupScope::GroupScope(const DispatchQueue* queue, Group* group, bool barrier) {
    tlFrames.push({queue, group, barrier});
}

GroupScope::~GroupScope() {
    tlFrames.pop();
}

}  // namespace work_tracker

// ---------------------------------------------------------------------------
// The shared pool.

namespace detail {

namespace {

// Threads start when work finds none idle, up to a limit that leaves room for
// blocks that wait on each other; they are never ended, so an idle app keeps a
// handful of sleeping threads rather than paying for a start per burst.
class Pool {
  public:
    Pool()
        : maxThreads_(
              std::clamp(2 * static_cast<int>(std::thread::hardware_concurrency()), 8, 64)) {}

    void submit(std::function<void()> job) {
        bool spawn = false;
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
            if (jobs_.size() > static_cast<std::size_t>(idle_) && threads_ < maxThreads_) {
                ++threads_;
                spawn = true;
            }
        }
        if (spawn) {
            std::thread([this] { work(); }).detach();
        } else {
            cv_.notify_one();
        }
    }

  private:
    void work() {
        ::pthread_setname_np(::pthread_self(), "vesko-pool");
        std::unique_lock lock(mutex_);
        for (;;) {
            while (jobs_.empty()) {
                ++idle_;
                cv_.wait(lock);
                --idle_;
            }
            std::function<void()> job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            job();
            job = nullptr;
            lock.lock();
        }
    }

    const int maxThreads_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> jobs_;
    int threads_ = 0;
    int idle_ = 0;
};

Pool& pool() {
    // Never destroyed: detached workers may still wait on it at exit.
    static Pool* p = new Pool;
    return *p;
}

}  // namespace

void runOnPool(std::function<void()> job) {
    pool().submit(std::move(job));
}

bool threadRunsQueue(const DispatchQueue* queue) {
    for (auto it = tlFrames.rbegin(); it != tlFrames.rend(); ++it) {
        if (it->queue == queue)
            return true;
        if (it->barrier)
            break;
    }
    return false;
}

std::size_t scopesOnThisThread(const work_tracker::Group* group) {
    return static_cast<std::size_t>(std::count_if(
        tlFrames.begin(), tlFrames.end(), [&](const Frame& f) { return f.group == group; }));
}

}  // namespace detail

// ---------------------------------------------------------------------------
// Queues.

namespace {

// A serial queue is a list of blocks and a flag saying whether some thread
// runs it. A pool job drains it (a batch at a time, then it queues itself
// again so one busy queue cannot hold a thread for ever). sync() puts a
// waiter in the list: when the queue reaches it, ownership passes to the
// waiting thread, which runs its block and hands the queue back. A sync
// caller that finds nobody running the queue runs the blocks ahead of it
// itself, so sync never waits for a free pool thread.
class SerialQueue final : public DispatchQueue {
  public:
    explicit SerialQueue(std::string label) : DispatchQueue(std::move(label)) {}

    void async(Block block) override {
        group_.begin();
        bool schedule = false;
        {
            std::lock_guard lock(mutex_);
            items_.push_back({std::move(block), nullptr});
            if (!owned_ && !drainScheduled_) {
                drainScheduled_ = true;
                schedule = true;
            }
        }
        if (schedule)
            scheduleDrain();
    }

    void sync(const Block& block) override {
        if (isCurrent()) {
            work_tracker::GroupScope scope(this, &group_);
            block();
            return;
        }
        group_.begin();
        {
            std::unique_lock lock(mutex_);
            if (!owned_ && items_.empty()) {
                owned_ = true;  // idle: the common case of a store call
            } else {
                Waiter me;
                items_.push_back({nullptr, &me});
                if (!owned_) {
                    owned_ = true;
                    runItems(lock, &me);
                } else {
                    me.wait(lock);
                }
            }
        }
        // The queue is ours now.
        struct Release {
            SerialQueue* q;
            ~Release() {
                q->release();
                q->group_.end();
            }
        } release{this};
        work_tracker::GroupScope scope(this, &group_);
        block();
    }

    bool isCurrent() const override { return detail::threadRunsQueue(this); }

  private:
    // Ownership passes straight to a waiter, under the queue's mutex. (A
    // waiter that spins before sleeping was tried: with two threads calling
    // one queue it turned every call into a hand-over and ran 30 times slower.)
    struct Waiter {
        std::condition_variable cv;
        bool granted = false;

        void grant() {
            granted = true;
            cv.notify_one();
        }
        void wait(std::unique_lock<std::mutex>& lock) {
            cv.wait(lock, [&] { return granted; });
        }
    };
    struct Item {
        Block block;
        Waiter* waiter;  // a sync() caller's place in line
    };

    static constexpr int kBatch = 64;

    void scheduleDrain() {
        auto self = std::static_pointer_cast<SerialQueue>(shared_from_this());
        detail::runOnPool([self] { self->drain(); });
    }

    void drain() {
        std::unique_lock lock(mutex_);
        drainScheduled_ = false;
        // A sync caller runs the queue; it schedules a drain when it is done.
        if (owned_)
            return;
        owned_ = true;
        runItems(lock, nullptr);
    }

    // Runs the queue as its owner until `mine` (a sync caller's waiter) is
    // reached, another waiter takes over, or, for a drain, the list is empty
    // or the batch is done. Returns with `lock` held.
    void runItems(std::unique_lock<std::mutex>& lock, Waiter* mine) {
        int ran = 0;
        for (;;) {
            if (items_.empty()) {
                owned_ = false;
                return;
            }
            Item& front = items_.front();
            if (front.waiter) {
                Waiter* w = front.waiter;
                items_.pop_front();
                if (w == mine)
                    return;
                w->grant();
                if (mine)
                    mine->wait(lock);
                return;
            }
            if (!mine && ran >= kBatch) {
                owned_ = false;
                if (!drainScheduled_) {
                    drainScheduled_ = true;
                    lock.unlock();
                    scheduleDrain();
                    lock.lock();
                }
                return;
            }
            Block block = std::move(front.block);
            items_.pop_front();
            lock.unlock();
            {
                // A sync caller running blocks ahead of its own must not lend
                // them its queues: they run as they would on a pool thread.
                work_tracker::GroupScope scope(this, &group_, /*barrier=*/mine != nullptr);
                block();
                block = nullptr;
            }
            group_.end();
            ++ran;
            lock.lock();
        }
    }

    // Called by a sync caller done with its block.
    void release() {
        bool schedule = false;
        {
            std::lock_guard lock(mutex_);
            if (!items_.empty() && items_.front().waiter) {
                Waiter* w = items_.front().waiter;
                items_.pop_front();
                w->grant();
                return;
            }
            owned_ = false;
            if (!items_.empty() && !drainScheduled_) {
                drainScheduled_ = true;
                schedule = true;
            }
        }
        if (schedule)
            scheduleDrain();
    }

    std::mutex mutex_;
    std::deque<Item> items_;
    bool owned_ = false;  // some thread runs the queue's blocks
    bool drainScheduled_ = false;
    work_tracker::Group group_;
};

class MainQueue final : public DispatchQueue {
  public:
    MainQueue() : DispatchQueue("main") {}

    void async(Block block) override { RunLoop::main().post(std::move(block)); }

    void sync(const Block& block) override {
        if (isCurrent()) {
            work_tracker::GroupScope scope(this, nullptr);
            block();
            return;
        }
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        RunLoop::main().post([&] {
            block();
            std::lock_guard lock(m);
            done = true;
            cv.notify_one();
        });
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return done; });
    }

    bool isCurrent() const override { return RunLoop::main().isMainThread(); }
};

class GlobalQueue final : public DispatchQueue {
  public:
    GlobalQueue() : DispatchQueue("global") {}

    void async(Block block) override {
        group_.begin();
        detail::runOnPool([this, block = std::move(block)]() mutable {
            {
                work_tracker::GroupScope scope(this, &group_);
                block();
                block = nullptr;
            }
            group_.end();
        });
    }

    // A concurrent queue has no order to keep: sync runs on the caller's thread.
    void sync(const Block& block) override {
        group_.begin();
        struct End {
            work_tracker::Group& g;
            ~End() { g.end(); }
        } end{group_};
        work_tracker::GroupScope scope(this, &group_);
        block();
    }

    bool isCurrent() const override { return detail::threadRunsQueue(this); }

  private:
    work_tracker::Group group_;
};

}  // namespace

QueuePtr DispatchQueue::serial(std::string label) {
    return std::make_shared<SerialQueue>(std::move(label));
}

QueuePtr DispatchQueue::main() {
    static QueuePtr* q = new QueuePtr(std::make_shared<MainQueue>());
    return *q;
}

QueuePtr DispatchQueue::global() {
    static QueuePtr* q = new QueuePtr(std::make_shared<GlobalQueue>());
    return *q;
}

QueuePtr DispatchQueue::current() {
    for (auto it = tlFrames.rbegin(); it != tlFrames.rend(); ++it) {
        if (it->queue)
            return const_cast<DispatchQueue*>(it->queue)->shared_from_this();
        if (it->barrier)
            break;
    }
    if (RunLoop::main().isMainThread())
        return main();
    return nullptr;
}

void DispatchQueue::asyncAfter(Clock::Duration delay, Block block) {
    std::shared_ptr<Clock> clock = Clock::currentShared();
    // The main loop times a delay of its own where the clock lets it.
    if (this == main().get()) {
        // Kept aside: the block is still needed when the clock cannot.
        auto shared = std::make_shared<Block>(std::move(block));
        if (main_loop::scheduleOnMainLoop(*clock, clock->now() + delay,
                                          [shared] { (*shared)(); }) != 0)
            return;
        block = std::move(*shared);
    }
    clock->schedule(clock->now() + delay,
                    [self = shared_from_this(), block = std::move(block)]() mutable {
                        self->async(std::move(block));
                    });
}

}  // namespace foundation
