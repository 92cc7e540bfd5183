#include "platform/foundation/Clock.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/MainLoopTimers.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TimerHeap.h"

namespace foundation {

// ---------------------------------------------------------------------------
// The current clock.

namespace {

std::mutex& currentMutex() {
    static std::mutex* m = new std::mutex;
    return *m;
}

// Never destroyed: code on other threads may still read the time at exit.
std::shared_ptr<Clock>& currentSlot() {
    static auto* slot = new std::shared_ptr<Clock>;
    return *slot;
}

const std::shared_ptr<Clock>& defaultClock() {
    static auto* clock = new std::shared_ptr<Clock>(std::make_shared<RealClock>());
    return *clock;
}

// Read without a lock on every now(); whoever swaps clocks keeps the old one
// alive (ScopedVirtualClock holds both).
std::atomic<Clock*> gCurrent{nullptr};

}  // namespace

Clock& Clock::current() {
    if (Clock* c = gCurrent.load(std::memory_order_acquire))
        return *c;
    return *currentShared();
}

std::shared_ptr<Clock> Clock::currentShared() {
    std::lock_guard lock(currentMutex());
    std::shared_ptr<Clock>& slot = currentSlot();
    if (!slot) {
        slot = defaultClock();
        gCurrent.store(slot.get(), std::memory_order_release);
    }
    return slot;
}

void Clock::setCurrent(std::shared_ptr<Clock> clock) {
    if (!clock)
        clock = defaultClock();
    std::shared_ptr<Clock> old;
    {
        std::lock_guard lock(currentMutex());
        old = std::exchange(currentSlot(), std::move(clock));
        gCurrent.store(currentSlot().get(), std::memory_order_release);
    }
    // `old` may be the last owner; it goes outside the lock.
}

// ---------------------------------------------------------------------------
// RealClock: one timer thread, started with the first schedule().

struct RealClock::Impl {
    std::mutex mutex;
    std::condition_variable cv;
    TimerHeap<TimePoint, Token> timers;
    bool stopping = false;
    std::thread thread;

    void loop() {
        ::pthread_setname_np(::pthread_self(), "vesko-clock");
        std::unique_lock lock(mutex);
        while (!stopping) {
            if (auto fn = timers.takeDue(std::chrono::steady_clock::now())) {
                lock.unlock();
                (*fn)();
                fn.reset();
                lock.lock();
                continue;
            }
            if (auto deadline = timers.earliest())
                cv.wait_until(lock, *deadline);
            else
                cv.wait(lock);
        }
    }
};

RealClock::RealClock() : impl_(std::make_unique<Impl>()) {}

RealClock::~RealClock() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->cv.notify_all();
    if (impl_->thread.joinable())
        impl_->thread.join();
}

Clock::TimePoint RealClock::now() const {
    return std::chrono::time_point_cast<Duration>(std::chrono::steady_clock::now());
}

Clock::WallTime RealClock::wallNow() const {
    return std::chrono::time_point_cast<Duration>(std::chrono::system_clock::now());
}

Clock::Token RealClock::schedule(TimePoint deadline, std::function<void()> fn) {
    Token token;
    {
        std::lock_guard lock(impl_->mutex);
        if (!impl_->thread.joinable())
            impl_->thread = std::thread([this] { impl_->loop(); });
        token = impl_->timers.add(deadline, std::move(fn));
    }
    impl_->cv.notify_one();
    return token;
}

bool RealClock::cancel(Token token) {
    if (main_loop::isMainLoopToken(token))
        return main_loop::cancelTimer(token & ~(Token{1} << 63));
    std::optional<std::function<void()>> fn;
    {
        std::lock_guard lock(impl_->mutex);
        fn = impl_->timers.cancel(token);
    }
    // `fn` may own the last reference to a timer; it dies outside the lock.
    return fn.has_value();
}

// The main loop's timers share the real clock's token space: their tokens
// carry the top bit.
namespace main_loop {

namespace {
constexpr Clock::Token kMainLoopBit = Clock::Token{1} << 63;
}  // namespace

Clock::Token scheduleOnMainLoop(Clock& clock, Clock::TimePoint deadline,
                                std::function<void()> fn) {
    if (!dynamic_cast<RealClock*>(&clock))
        return 0;
    return addTimer(std::chrono::time_point_cast<Deadline::duration>(deadline), std::move(fn)) |
           kMainLoopBit;
}

bool isMainLoopToken(Clock::Token token) {
    return (token & kMainLoopBit) != 0;
}

}  // namespace main_loop

// ---------------------------------------------------------------------------
// VirtualClock.

struct VirtualClock::Impl {
    mutable std::mutex mutex;
    TimePoint now{std::chrono::hours(24)};  // room to subtract from without going negative
    WallTime wallAtStart;
    TimePoint start = now;
    Token nextToken = 1;
    std::map<std::pair<TimePoint, Token>, std::function<void()>> calls;
    std::unordered_map<Token, TimePoint> deadlines;
};

namespace {

// Lets what earlier firings started run to its end: background queues, and
// on the main thread the main run loop too, until neither has anything left.
void settle() {
    RunLoop& loop = RunLoop::main();
    if (!loop.isMainThread()) {
        work_tracker::waitIdle();
        return;
    }
    for (;;) {
        loop.runUntilIdle();
        const bool idle = work_tracker::waitIdleUnless([&] { return loop.pendingCount() > 0; });
        if (idle && loop.pendingCount() == 0)
            return;
    }
}

}  // namespace

VirtualClock::VirtualClock(WallTime startWall) : impl_(std::make_unique<Impl>()) {
    impl_->wallAtStart = startWall;
}

VirtualClock::~VirtualClock() = default;

Clock::TimePoint VirtualClock::now() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->now;
}

Clock::WallTime VirtualClock::wallNow() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->wallAtStart + (impl_->now - impl_->start);
}

Clock::Token VirtualClock::schedule(TimePoint deadline, std::function<void()> fn) {
    std::lock_guard lock(impl_->mutex);
    const Token token = impl_->nextToken++;
    impl_->calls.emplace(std::make_pair(deadline, token), std::move(fn));
    impl_->deadlines.emplace(token, deadline);
    return token;
}

bool VirtualClock::cancel(Token token) {
    std::function<void()> fn;
    {
        std::lock_guard lock(impl_->mutex);
        auto it = impl_->deadlines.find(token);
        if (it == impl_->deadlines.end())
            return false;
        auto call = impl_->calls.find({it->second, token});
        fn = std::move(call->second);
        impl_->calls.erase(call);
        impl_->deadlines.erase(it);
    }
    return true;
}

void VirtualClock::advance(Duration by) {
    if (by < Duration::zero())
        by = Duration::zero();
    advanceTo(now() + by);
}

void VirtualClock::advanceTo(TimePoint target) {
    for (;;) {
        settle();
        std::function<void()> fn;
        {
            std::lock_guard lock(impl_->mutex);
            auto first = impl_->calls.begin();
            if (first == impl_->calls.end() || first->first.first > target) {
                if (impl_->now < target)
                    impl_->now = target;
                return;
            }
            if (impl_->now < first->first.first)
                impl_->now = first->first.first;
            fn = std::move(first->second);
            impl_->deadlines.erase(first->first.second);
            impl_->calls.erase(first);
        }
        fn();
    }
}

std::size_t VirtualClock::pendingCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->calls.size();
}

Clock::TimePoint VirtualClock::nextDeadline() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->calls.empty() ? impl_->now : impl_->calls.begin()->first.first;
}

void VirtualClock::setWallTime(WallTime wall) {
    std::lock_guard lock(impl_->mutex);
    impl_->wallAtStart = wall - (impl_->now - impl_->start);
}

Clock::WallTime VirtualClock::defaultStartWall() {
    using namespace std::chrono;
    return WallTime(sys_days(year(2026) / January / 5) + hours(9) + minutes(30));
}

// ---------------------------------------------------------------------------

ScopedVirtualClock::ScopedVirtualClock(Clock::WallTime startWall)
    : clock_(std::make_shared<VirtualClock>(startWall)), previous_(Clock::currentShared()) {
    Clock::setCurrent(clock_);
}

ScopedVirtualClock::~ScopedVirtualClock() {
    Clock::setCurrent(previous_);
}

}  // namespace foundation
