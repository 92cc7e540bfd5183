/*
 * Checks the heap with plain integers as deadlines, so each test states the time itself and needs
 * no clock. Calls are added or cancelled, fire() drains what is due, and the assertions read what
 * remains.
 */
#include "platform/foundation/TimerHeap.h"

#include <gtest/gtest.h>

#include <string>

namespace foundation {
namespace {

using Heap = TimerHeap<int, unsigned>;

// Each call is taken out before it runs and the heap is asked again afterwards, so a call may add
// timers itself.
void fire(Heap& heap, int now) {
    while (auto call = heap.takeDue(now))
        (*call)();
}

TEST(TimerHeap, DueTimersComeInDeadlineOrderThenInTheOrderTheyWereAdded) {
    Heap heap;
    std::string fired;
    heap.add(30, [&] { fired += "c"; });
    heap.add(10, [&] { fired += "a"; });
    heap.add(10, [&] { fired += "b"; });
    heap.add(50, [&] { fired += "late"; });
    fire(heap, 30);
    EXPECT_EQ(fired, "abc");
    EXPECT_EQ(heap.earliest(), 50);
    EXPECT_EQ(heap.size(), 1u);
}

TEST(TimerHeap, ACancelledTimerHandsBackItsCallOnceAndNeverFires) {
    Heap heap;
    bool fired = false;
    const auto id = heap.add(5, [&] { fired = true; });
    const auto other = heap.add(7, [] {});
    auto call = heap.cancel(id);
    ASSERT_TRUE(call.has_value());
    EXPECT_FALSE(heap.cancel(id).has_value());
    EXPECT_EQ(heap.earliest(), 7);
    fire(heap, 100);
    EXPECT_FALSE(fired);
    EXPECT_FALSE(heap.cancel(other).has_value()) << "a timer that fired is no longer there";
    EXPECT_FALSE(heap.earliest().has_value());
}

// Timers parked far ahead and cancelled one by one leave no pile of dead
// entries behind.
TEST(TimerHeap, CancelledEntriesNeverOutnumberTheLiveOnesForLong) {
    Heap heap;
    heap.add(1, [] {});
    for (int i = 0; i < 100000; ++i)
        heap.cancel(heap.add(1000000 + i, [] {}));
    EXPECT_EQ(heap.size(), 1u);
    // With one live timer, compaction starts as a cancel finds 64 entries, so the heap stays well
    // below this bound.
    EXPECT_LT(heap.heapSize(), 130u);
    EXPECT_EQ(heap.earliest(), 1);
}

}  // namespace
}  // namespace foundation
