#include "platform/foundation/Clock.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"

namespace foundation {
namespace {

using namespace std::chrono_literals;

TEST(VirtualClockTest, FiresInDeadlineOrderTiesInSchedulingOrderWithNowAtEachDeadline) {
    VirtualClock clock;
    const auto t0 = clock.now();
    std::vector<std::pair<std::string, Clock::Duration>> fired;
    auto at = [&](Clock::Duration d, std::string name) {
        clock.schedule(t0 + d, [&, name] { fired.emplace_back(name, clock.now() - t0); });
    };
    at(3s, "c");
    at(1s, "a1");
    at(2s, "b");
    at(1s, "a2");
    at(10s, "late");

    clock.advance(5s);

    const std::vector<std::pair<std::string, Clock::Duration>> expected{
        {"a1", 1s}, {"a2", 1s}, {"b", 2s}, {"c", 3s}};
    EXPECT_EQ(fired, expected);
    EXPECT_EQ(clock.now() - t0, 5s);
    EXPECT_EQ(clock.pendingCount(), 1u);
    EXPECT_EQ(clock.nextDeadline() - t0, 10s);
}

TEST(VirtualClockTest, CallScheduledByAFiringWithinTheRangeFiresInTheSameAdvance) {
    VirtualClock clock;
    const auto t0 = clock.now();
    std::vector<Clock::Duration> fired;
    clock.schedule(t0 + 1s, [&] {
        fired.push_back(clock.now() - t0);
        clock.schedule(clock.now() + 1s, [&] { fired.push_back(clock.now() - t0); });
        clock.schedule(clock.now() + 5s, [&] { fired.push_back(clock.now() - t0); });
    });
    clock.advance(3s);
    EXPECT_EQ(fired, (std::vector<Clock::Duration>{1s, 2s}));
    clock.advance(3s);
    EXPECT_EQ(fired, (std::vector<Clock::Duration>{1s, 2s, 6s}));
}

TEST(VirtualClockTest, CancelReportsWhetherTheCallWasStillPending) {
    VirtualClock clock;
    int ran = 0;
    const auto a = clock.schedule(clock.now() + 1s, [&] { ++ran; });
    const auto b = clock.schedule(clock.now() + 1s, [&] { ++ran; });
    EXPECT_TRUE(clock.cancel(a));
    EXPECT_FALSE(clock.cancel(a));
    clock.advance(1s);
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(clock.cancel(b));  // already ran
    EXPECT_EQ(clock.pendingCount(), 0u);
}

TEST(VirtualClockTest, WallTimeFollowsVirtualTimeAndCanBeSet) {
    VirtualClock clock;
    const auto start = VirtualClock::defaultStartWall();
    EXPECT_EQ(clock.wallNow(), start);
    // 2026-01-05 09:30:00 UTC
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(start.time_since_epoch()).count(),
              1767605400);
    clock.advance(90s);
    EXPECT_EQ(clock.wallNow(), start + 90s);
    clock.setWallTime(start + 1h);
    clock.advance(1s);
    EXPECT_EQ(clock.wallNow(), start + 1h + 1s);
}

TEST(VirtualClockTest, AdvanceWaitsForBackgroundWorkAndDrainsTheMainQueue) {
    ScopedVirtualClock clock;
    auto store = DispatchQueue::serial("store");
    auto cache = DispatchQueue::serial("cache");
    std::vector<std::string> steps;  // touched by one thread at a time, in order
    store->asyncAfter(2s, [&] {
        steps.push_back("store");
        cache->async([&] {
            steps.push_back("cache");
            DispatchQueue::main()->async([&] {
                steps.push_back("main");
                // Work started on the main thread by the main queue is seen too.
                store->async([&] { steps.push_back("store again"); });
            });
        });
    });
    clock->advance(1s);
    EXPECT_TRUE(steps.empty());
    clock->advance(1s);
    EXPECT_EQ(steps, (std::vector<std::string>{"store", "cache", "main", "store again"}));
}

TEST(VirtualClockTest, AdvanceOnTheMainThreadServesAMainQueueSyncFromBackgroundWork) {
    ScopedVirtualClock clock;
    auto queue = DispatchQueue::serial("q");
    bool onMain = false;
    queue->asyncAfter(
        1s, [&] { DispatchQueue::main()->sync([&] { onMain = RunLoop::main().isMainThread(); }); });
    clock->advance(1s);
    EXPECT_TRUE(onMain);
}

TEST(VirtualClockTest, EachFiringSeesTheWorkOfTheEarlierOnesSettled) {
    ScopedVirtualClock clock;
    auto queue = DispatchQueue::serial("q");
    int value = 0;
    std::vector<int> seen;
    queue->asyncAfter(1s, [&] { value = 1; });
    clock->schedule(clock->now() + 2s, [&] { seen.push_back(value); });
    queue->asyncAfter(3s, [&] { value = 3; });
    clock->schedule(clock->now() + 4s, [&] { seen.push_back(value); });
    clock->advance(10s);
    EXPECT_EQ(seen, (std::vector<int>{1, 3}));
}

TEST(VirtualClockTest, AdvanceFromAQueueDoesNotWaitForThatQueuesOwnWork) {
    ScopedVirtualClock clock;
    auto queue = DispatchQueue::serial("driver");
    auto other = DispatchQueue::serial("other");
    std::vector<std::string> steps;
    queue->asyncAfter(1s, [&] { steps.push_back("own queue"); });
    other->asyncAfter(1s, [&] { steps.push_back("other queue"); });
    std::promise<std::vector<std::string>> seen;
    queue->async([&] {
        clock->advance(1s);  // the first firing lands behind this very block
        seen.set_value(steps);
    });
    auto f = seen.get_future();
    ASSERT_EQ(f.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(f.get(), (std::vector<std::string>{"other queue"}));
    queue->sync([] {});
    EXPECT_EQ(steps, (std::vector<std::string>{"other queue", "own queue"}));
}

TEST(ScopedVirtualClockTest, InstallsAndRestoresTheCurrentClock) {
    Clock* before = &Clock::current();
    {
        ScopedVirtualClock outer;
        EXPECT_EQ(&Clock::current(), &outer.clock());
        {
            ScopedVirtualClock inner;
            EXPECT_EQ(&Clock::current(), &inner.clock());
            EXPECT_EQ(Clock::currentShared().get(), &inner.clock());
        }
        EXPECT_EQ(&Clock::current(), &outer.clock());
    }
    EXPECT_EQ(&Clock::current(), before);
}

TEST(RealClockTest, RunsDueCallsOnItsThreadAndCancelsPendingOnes) {
    RealClock clock;
    std::promise<std::thread::id> ran;
    const auto far = clock.schedule(clock.now() + 1h, [] { FAIL() << "cancelled call ran"; });
    const auto due =
        clock.schedule(clock.now(), [&] { ran.set_value(std::this_thread::get_id()); });
    auto f = ran.get_future();
    ASSERT_EQ(f.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(f.get() != std::this_thread::get_id());
    EXPECT_TRUE(clock.cancel(far));
    EXPECT_FALSE(clock.cancel(far));
    EXPECT_FALSE(clock.cancel(due));
}

TEST(RealClockTest, FiresInDeadlineOrder) {
    RealClock clock;
    std::mutex m;
    std::vector<int> order;
    std::promise<void> done;
    const auto base = clock.now();
    // The timer thread is held in a first call while the others are added
    // out of order, all of them already due.
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    clock.schedule(base - 100s, [opened] { opened.wait(); });
    for (int i : {3, 1, 2}) {
        clock.schedule(base - std::chrono::seconds(10 - i), [&, i] {
            std::lock_guard lock(m);
            order.push_back(i);
            if (order.size() == 3)
                done.set_value();
        });
    }
    gate.set_value();
    ASSERT_EQ(done.get_future().wait_for(10s), std::future_status::ready);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

}  // namespace
}  // namespace foundation
