/*
 * Drives Timer and DispatchTimer from a virtual clock, so firings land on exact offsets without
 * real waiting. A test schedules timers, moves time with advance() or delivers what is already due
 * with runDue(), then compares the recorded offsets or counts. Both fixtures measure from the
 * moment the test began. Where a test expects no pending entries, it checks that an ended timer
 * has left the clock too, not just that its block stayed quiet.
 */
#include "platform/foundation/Timer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/AppState.h"
#include "platform/foundation/RunLoop.h"

namespace foundation {
namespace {

using namespace std::chrono_literals;

// start_ is read through clock_, and members are initialised in the order they are declared, so
// clock_ has to stay first.
class TimerTest : public ::testing::Test {
  protected:
    Clock::Duration elapsed() const { return Clock::current().now() - start_; }

    ScopedVirtualClock clock_;
    Clock::TimePoint start_ = clock_->now();
};

TEST_F(TimerTest, OneShotTimersFireOnTheMainQueueInFireDateOrder) {
    std::vector<std::pair<std::string, Clock::Duration>> fired;
    auto record = [&](std::string name) {
        // The name is captured by copy because record()'s parameter is gone by the time the timer
        // fires; the list outlives the block and is captured by reference.
        return [&, name](Timer&) {
            EXPECT_TRUE(RunLoop::main().isMainThread());
            fired.emplace_back(name, elapsed());
        };
    };
    auto late = Timer::scheduled(15s, false, record("15 s"));
    auto early = Timer::scheduled(5s, false, record("5 s"));
    auto mid = Timer::scheduled(10s, false, record("10 s"));
    clock_->advance(20s);
    const std::vector<std::pair<std::string, Clock::Duration>> expected{
        {"5 s", 5s}, {"10 s", 10s}, {"15 s", 15s}};
    EXPECT_EQ(fired, expected);
    EXPECT_FALSE(early->isValid());
}

TEST_F(TimerTest, MovingTheFireDateReschedules) {
    struct Case {
        const char* name;
        Clock::Duration movedTo;
        std::vector<Clock::Duration> expected;
    };
    const std::vector<Case> cases{
        {"earlier", 4s, {4s}},
        {"later", 25s, {25s}},
        {"into the past fires at once", -1s, {0s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A clock for each case, so the offsets start at zero and a timer left over from one case
        // can't show up in the next one's pending count.
        ScopedVirtualClock clock;
        const auto t0 = clock->now();
        std::vector<Clock::Duration> fired;
        auto timer =
            Timer::scheduled(10s, false, [&](Timer&) { fired.push_back(clock->now() - t0); });
        timer->setFireDate(t0 + c.movedTo);
        EXPECT_EQ(timer->fireDate(), t0 + c.movedTo);
        // Comes before the advance so that a fire date already past is delivered while the clock
        // still stands at t0, which gives the expected 0s.
        clock->runDue();
        clock->advance(30s);
        EXPECT_EQ(fired, c.expected);
        EXPECT_EQ(clock->pendingCount(), 0u);
    }
}

TEST_F(TimerTest, RepeatingTimerFiresOnItsGridUntilInvalidated) {
    std::vector<Clock::Duration> fired;
    auto timer = Timer::scheduled(30s, true, [&](Timer&) { fired.push_back(elapsed()); });
    clock_->advance(95s);
    EXPECT_EQ(fired, (std::vector<Clock::Duration>{30s, 60s, 90s}));
    // The clock stands at 95 s, but the date has already moved on from the last firing: 90 + 30 =
    // 120.
    EXPECT_EQ(timer->fireDate() - start_, 120s);
    timer->invalidate();
    clock_->advance(100s);
    EXPECT_EQ(fired.size(), 3u);
    EXPECT_EQ(clock_->pendingCount(), 0u);
}

TEST_F(TimerTest, RepeatingTimerMovedKeepsItsIntervalFromTheNewDate) {
    std::vector<Clock::Duration> fired;
    auto timer = Timer::scheduled(30s, true, [&](Timer&) { fired.push_back(elapsed()); });
    clock_->advance(31s);
    // At 31 s the next firing was due at 60 s; this replaces it, and the interval then counts from
    // the new date: 45 + 30 = 75. The clock stops at 91 s, short of the one at 105 s.
    timer->setFireDate(start_ + 45s);
    clock_->advance(60s);
    EXPECT_EQ(fired, (std::vector<Clock::Duration>{30s, 45s, 75s}));
    timer->invalidate();
}

TEST_F(TimerTest, ABlockMayInvalidateItsOwnTimer) {
    int fired = 0;
    Timer::scheduled(10s, true, [&](Timer& t) {
        if (++fired == 2)
            t.invalidate();
    });  // kept alive by the clock, not by the caller
    clock_->advance(60s);
    // Left alone, the timer would have fired six times in 60 s.
    EXPECT_EQ(fired, 2);
    EXPECT_EQ(clock_->pendingCount(), 0u);
}

TEST_F(TimerTest, FireRunsTheBlockNowAndEndsOnlyAOneShotTimer) {
    int oneShot = 0;
    int repeating = 0;
    auto once = Timer::scheduled(10s, false, [&](Timer&) { ++oneShot; });
    auto again = Timer::scheduled(10s, true, [&](Timer&) { ++repeating; });
    once->fire();
    again->fire();
    EXPECT_EQ(oneShot, 1);
    EXPECT_EQ(repeating, 1);
    EXPECT_FALSE(once->isValid());
    EXPECT_TRUE(again->isValid());
    // Firing by hand did not shift the repeating timer's schedule: it still comes at 10 s, which
    // makes two. The one-shot timer was used up by fire() and stays at one.
    clock_->advance(10s);
    EXPECT_EQ(oneShot, 1);
    EXPECT_EQ(repeating, 2);
    again->invalidate();
}

TEST_F(TimerTest, InvalidatedBeforeDeliveryOnItsQueueDoesNotRun) {
    auto queue = DispatchQueue::serial("timers");
    int fired = 0;
    // Declared ahead of both timers because the first block reaches it by reference and runs only
    // after it has been assigned.
    std::shared_ptr<Timer> timer;
    // Both fall due together; the first one's block invalidates the second
    // after the clock handed it to the queue.
    Timer::scheduled(
        5s, false, [&](Timer&) { timer->invalidate(); }, queue);
    timer = Timer::scheduled(
        5s, false, [&](Timer&) { ++fired; }, queue);
    clock_->advance(5s);
    EXPECT_EQ(fired, 0);
}

TEST_F(TimerTest, DroppingTheClockReleasesItsTimers) {
    std::weak_ptr<Timer> weak;
    {
        ScopedVirtualClock inner;
        // The returned pointer is a temporary, so once this statement ends only the clock can be
        // keeping the timer alive.
        weak = Timer::scheduled(10s, true, [](Timer&) {});
        EXPECT_FALSE(weak.expired());
    }
    EXPECT_TRUE(weak.expired());
}

class DispatchTimerTest : public TimerTest {
  protected:
    QueuePtr queue_ = DispatchQueue::serial("source");
    std::vector<Clock::Duration> fired_;

    // Hands back a timer that is scheduled but still suspended: the test has to call resume() and
    // hold on to the pointer. The handler uses the fixture's members, so the timer must not fire
    // after the fixture is gone.
    std::shared_ptr<DispatchTimer> make(Clock::Duration start, Clock::Duration interval) {
        auto t = DispatchTimer::create(queue_);
        t->setEventHandler([this] {
            EXPECT_TRUE(queue_->isCurrent());
            fired_.push_back(elapsed());
        });
        t->schedule(start, interval);
        return t;
    }
};

// A screen timer rests while the app is in the background: nothing fires
// for it; back in the foreground it fires once at once for what it missed
// and goes on every interval from then. Other timers go on in the background.
TEST_F(TimerTest, ScreenTimersRestInTheBackgroundAndOthersGoOn) {
    std::vector<Clock::Duration> screen, app;
    auto step = AppState::pauseInBackground(
        Timer::scheduled(1s, true, [&](Timer&) { screen.push_back(elapsed()); }));
    auto check = Timer::scheduled(3s, true, [&](Timer&) { app.push_back(elapsed()); });
    // The one-shot timers record negative offsets, which tells their firings apart from those of
    // the repeating timer in the same list.
    auto once = AppState::pauseInBackground(
        Timer::scheduled(5s, false, [&](Timer&) { screen.push_back(-elapsed()); }));
    auto ahead = AppState::pauseInBackground(
        Timer::scheduled(60s, false, [&](Timer&) { screen.push_back(-elapsed()); }));
    clock_->advance(2500ms);
    AppState::setInBackground(true);
    clock_->advance(10s);  // to 12.5 s
    AppState::setInBackground(false);
    clock_->advance(1s);  // to 13.5 s
    // The repeating timer fires at 1 s and 2 s, then rests from 2.5 s. At 12.5 s it fires once for
    // all it missed, followed by the one-shot timer that fell due at 5 s. The next repeat is 12.5
    // + 1 = 13.5 s, no longer on whole seconds.
    const std::vector<Clock::Duration> screenExpected{1s, 2s, 12500ms, -12500ms, 13500ms};
    EXPECT_EQ(screen, screenExpected);
    const std::vector<Clock::Duration> appExpected{3s, 6s, 9s, 12s};
    EXPECT_EQ(app, appExpected);
    EXPECT_EQ(ahead->fireDate(), start_ + 60s);  // not yet due: kept its date

    // Made in the background, it waits for the foreground too.
    AppState::setInBackground(true);
    bool fired = false;
    auto late =
        AppState::pauseInBackground(Timer::scheduled(1s, false, [&](Timer&) { fired = true; }));
    // Due at 14.5 s, while the clock goes on to 18.5 s: the timer is overdue and still held.
    clock_->advance(5s);
    EXPECT_FALSE(fired);
    AppState::setInBackground(false);
    clock_->runDue();
    EXPECT_TRUE(fired);
    step->invalidate();
    check->invalidate();
    ahead->invalidate();
}

TEST_F(DispatchTimerTest, StartsSuspendedAndFiresOnItsQueueOnceResumed) {
    auto t = make(10s, 10s);
    clock_->advance(5s);
    EXPECT_TRUE(fired_.empty());
    // The schedule counts from schedule(), not from resume(): resumed at 5 s, the timer first
    // fires at 10 s rather than 15 s.
    t->resume();
    clock_->advance(30s);
    EXPECT_EQ(fired_, (std::vector<Clock::Duration>{10s, 20s, 30s}));
}

TEST_F(DispatchTimerTest, FiringsMissedWhileSuspendedComeAsOneOnResume) {
    auto t = make(10s, 10s);
    t->resume();
    clock_->advance(10s);
    t->suspend();
    clock_->advance(35s);  // 20, 30 and 40 fall due while held back
    EXPECT_EQ(fired_, (std::vector<Clock::Duration>{10s}));
    t->resume();
    clock_->runDue();
    clock_->advance(10s);
    // The held firings arrive as one at 45 s, the moment of resuming. The next comes at 50 s, so
    // the original grid is kept, unlike a screen timer, which counts anew from its return.
    EXPECT_EQ(fired_, (std::vector<Clock::Duration>{10s, 45s, 50s}));
}

TEST_F(DispatchTimerTest, ZeroIntervalFiresOnce) {
    auto t = make(3s, 0s);
    t->resume();
    clock_->advance(60s);
    EXPECT_EQ(fired_, (std::vector<Clock::Duration>{3s}));
    EXPECT_EQ(clock_->pendingCount(), 0u);
}

TEST_F(DispatchTimerTest, CancelAndDestructionStopIt) {
    auto cancelled = make(10s, 10s);
    cancelled->resume();
    clock_->advance(10s);
    cancelled->cancel();
    EXPECT_TRUE(cancelled->isCancelled());
    cancelled->resume();  // no effect any more
    {
        // The only owner goes at the end of this block, so the timer ends before its first firing
        // without a cancel().
        auto dropped = make(10s, 10s);
        dropped->resume();
    }
    clock_->advance(60s);
    EXPECT_EQ(fired_, (std::vector<Clock::Duration>{10s}));
    EXPECT_EQ(clock_->pendingCount(), 0u);
}

TEST_F(DispatchTimerTest, RescheduleReplacesTheFormerSchedule) {
    auto t = make(10s, 10s);
    t->resume();
    clock_->advance(10s);
    // The new start counts from this call: 10 + 3 = 13 s. The zero interval ends it there, and the
    // former firing at 20 s must not appear.
    t->schedule(3s, 0s);
    clock_->advance(30s);
    EXPECT_EQ(fired_, (std::vector<Clock::Duration>{10s, 13s}));
}

}  // namespace
}  // namespace foundation
