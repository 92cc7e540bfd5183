#pragma once
// Every "now", delay and timer of the app takes its time from one Clock.
// Production uses the real clock; tests install a VirtualClock so that a
// 15 s or 30 s rule runs in microseconds and in a fixed order.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace foundation {

class Clock {
public:
    using Duration = std::chrono::nanoseconds;
    // Monotonic time: what timers and delays are measured in.
    using TimePoint = std::chrono::time_point<std::chrono::steady_clock, Duration>;
    // Wall time: what dates shown and sent are made from.
    using WallTime = std::chrono::time_point<std::chrono::system_clock, Duration>;
    using Token = std::uint64_t;

    virtual ~Clock() = default;

    virtual TimePoint now() const = 0;
    virtual WallTime wallNow() const = 0;

    // Calls `fn` once `deadline` has passed: on the clock's own timer thread
    // for the real clock, inside advance() for the virtual one. `fn` must be
    // short; it normally hands work to a queue. Returns a token for cancel().
    virtual Token schedule(TimePoint deadline, std::function<void()> fn) = 0;
    // False when the call already ran or was cancelled.
    virtual bool cancel(Token token) = 0;

    // The clock the app uses. Defaults to a RealClock.
    static Clock& current();
    static std::shared_ptr<Clock> currentShared();
    static void setCurrent(std::shared_ptr<Clock> clock);
};

class RealClock final : public Clock {
public:
    RealClock();
    ~RealClock() override;
    TimePoint now() const override;
    WallTime wallNow() const override;
    Token schedule(TimePoint deadline, std::function<void()> fn) override;
    bool cancel(Token token) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Time stands still until a test moves it. advance() fires what falls due in
// deadline order (ties in scheduling order) and, before each firing and at
// the end, waits until every background queue and operation queue is idle
// and drains the main queue when called on the main thread, so that work
// scheduled by earlier firings is seen: the same test always runs the same way.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(WallTime startWall = defaultStartWall());
    ~VirtualClock() override;

    TimePoint now() const override;
    WallTime wallNow() const override;
    Token schedule(TimePoint deadline, std::function<void()> fn) override;
    bool cancel(Token token) override;

    void advance(Duration by);
    void advanceTo(TimePoint target);
    // Fires what is due now without moving time.
    void runDue() { advance(Duration::zero()); }
    // Number of scheduled calls not yet run or cancelled.
    std::size_t pendingCount() const;
    // Monotonic deadline of the earliest pending call, or now() when none.
    TimePoint nextDeadline() const;
    void setWallTime(WallTime wall);

    // 2026-01-05 09:30:00 UTC: a fixed, ordinary weekday.
    static WallTime defaultStartWall();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Installs a VirtualClock for the life of a test and restores the previous
// clock afterwards.
class ScopedVirtualClock {
public:
    explicit ScopedVirtualClock(Clock::WallTime startWall = VirtualClock::defaultStartWall());
    ~ScopedVirtualClock();
    ScopedVirtualClock(const ScopedVirtualClock&) = delete;
    ScopedVirtualClock& operator=(const ScopedVirtualClock&) = delete;

    VirtualClock& clock() { return *clock_; }
    VirtualClock* operator->() { return clock_.get(); }

private:
    std::shared_ptr<VirtualClock> clock_;
    std::shared_ptr<Clock> previous_;
};

}  // namespace foundation
