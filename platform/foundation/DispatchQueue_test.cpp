#include "platform/foundation/DispatchQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <future>
#include <latch>
#include <thread>
#include <vector>

#include "platform/foundation/RunLoop.h"

namespace foundation {
namespace {

using namespace std::chrono_literals;

// Waits for a future in tests without hanging the run for ever on a bug.
template <typename F>
bool ready(F& f) {
    return f.wait_for(30s) == std::future_status::ready;
}

TEST(SerialQueueTest, RunsBlocksInSubmissionOrder) {
    auto q = DispatchQueue::serial("order");
    std::vector<int> seen;
    for (int i = 0; i < 2000; ++i)
        q->async([&seen, i] { seen.push_back(i); });
    q->sync([] {});
    ASSERT_EQ(seen.size(), 2000u);
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(seen[i], i);
}

TEST(SerialQueueTest, RunsOneBlockAtATimeWhateverTheProducers) {
    auto q = DispatchQueue::serial("one at a time");
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    std::atomic<int> total{0};
    auto body = [&] {
        const int now = ++inside;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        std::this_thread::yield();
        ++total;
        --inside;
    };
    std::vector<std::thread> producers;
    for (int t = 0; t < 4; ++t) {
        producers.emplace_back([&] {
            for (int i = 0; i < 300; ++i) {
                if (i % 3 == 0) {
                    q->sync(body);
                } else {
                    q->async(body);
                }
            }
        });
    }
    for (auto& t : producers)
        t.join();
    q->sync([] {});
    EXPECT_EQ(total.load(), 1200);
    EXPECT_EQ(most.load(), 1);
}

TEST(SerialQueueTest, SyncRunsAfterTheBlocksQueuedBeforeIt) {
    auto q = DispatchQueue::serial("sync after async");
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    std::vector<int> seen;
    q->async([opened] { opened.wait(); });
    for (int i = 0; i < 10; ++i)
        q->async([&seen, i] { seen.push_back(i); });
    auto syncer = std::async(std::launch::async, [&] {
        std::vector<int> atSync;
        q->sync([&] { atSync = seen; });
        return atSync;
    });
    gate.set_value();
    ASSERT_TRUE(ready(syncer));
    EXPECT_EQ(syncer.get().size(), 10u);
}

// Sync chains across queues, each started from the test thread and from a
// pool thread: the last hop goes back into a queue the thread already runs.
TEST(SerialQueueTest, NestedSyncIntoAQueueAlreadyHeldRunsInline) {
    struct Case {
        const char* name;
        std::vector<int> chain;  // indexes into the queues; the last is run inline
    };
    const std::vector<Case> cases{
        {"A to A", {0, 0}},
        {"A to B to A", {0, 1, 0}},
        {"A to B to C to A", {0, 1, 2, 0}},
        {"A to B to C to B", {0, 1, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<QueuePtr> queues{DispatchQueue::serial("A"), DispatchQueue::serial("B"),
                                     DispatchQueue::serial("C")};
        std::function<void(std::size_t, std::vector<std::string>&)> hop =
            [&](std::size_t i, std::vector<std::string>& trail) {
                queues[c.chain[i]]->sync([&] {
                    trail.push_back(DispatchQueue::current()->label());
                    if (i + 1 < c.chain.size())
                        hop(i + 1, trail);
                });
            };
        std::vector<std::string> expected;
        for (int q : c.chain)
            expected.push_back(queues[q]->label());

        std::vector<std::string> fromTest;
        hop(0, fromTest);
        EXPECT_EQ(fromTest, expected);

        auto fromPool = std::make_shared<std::promise<std::vector<std::string>>>();
        auto f = fromPool->get_future();
        DispatchQueue::serial("starter")->async([&, fromPool] {
            std::vector<std::string> trail;
            hop(0, trail);
            fromPool->set_value(trail);
        });
        ASSERT_TRUE(ready(f));
        EXPECT_EQ(f.get(), expected);
    }
}

TEST(SerialQueueTest, OppositeSyncChainsFromTwoThreadsBothComplete) {
    auto a = DispatchQueue::serial("A");
    auto b = DispatchQueue::serial("B");
    std::atomic<int> done{0};
    auto ab = std::async(std::launch::async, [&] {
        for (int i = 0; i < 200; ++i)
            a->sync([&] { ++done; });
        for (int i = 0; i < 200; ++i)
            b->sync([&] { a->async([&] { ++done; }); });
    });
    auto ba = std::async(std::launch::async, [&] {
        for (int i = 0; i < 200; ++i)
            b->sync([&] { a->async([&] { ++done; }); });
    });
    ASSERT_TRUE(ready(ab));
    ASSERT_TRUE(ready(ba));
    a->sync([] {});
    EXPECT_EQ(done.load(), 600);
}

TEST(SerialQueueTest, CurrentAndIsCurrentFollowTheRunningQueue) {
    auto a = DispatchQueue::serial("A");
    auto b = DispatchQueue::serial("B");
    EXPECT_FALSE(a->isCurrent());
    a->sync([&] {
        EXPECT_TRUE(a->isCurrent());
        EXPECT_EQ(DispatchQueue::current(), a);
        b->sync([&] {
            EXPECT_EQ(DispatchQueue::current(), b);
            EXPECT_TRUE(a->isCurrent());  // a sync into b keeps a held
        });
        EXPECT_EQ(DispatchQueue::current(), a);
    });
    std::promise<std::pair<bool, QueuePtr>> fromAsync;
    a->async([&] { fromAsync.set_value({a->isCurrent(), DispatchQueue::current()}); });
    auto f = fromAsync.get_future();
    ASSERT_TRUE(ready(f));
    auto [isCurrent, current] = f.get();
    EXPECT_TRUE(isCurrent);
    EXPECT_EQ(current, a);
    // The test thread is the main thread.
    EXPECT_EQ(DispatchQueue::current(), DispatchQueue::main());
}

TEST(SerialQueueTest, DeeplyNestedSyncsKnowTheirQueuesOnTheWayInAndOut) {
    std::vector<QueuePtr> queues;
    for (int i = 0; i < 40; ++i)
        queues.push_back(DispatchQueue::serial("nested"));
    std::vector<bool> seen;
    std::function<void(std::size_t)> enter = [&](std::size_t depth) {
        if (depth == queues.size())
            return;
        queues[depth]->sync([&] {
            seen.push_back(DispatchQueue::current() == queues[depth] &&
                           queues.front()->isCurrent());
            enter(depth + 1);
            seen.push_back(DispatchQueue::current() == queues[depth]);
        });
    };
    enter(0);
    EXPECT_EQ(seen, std::vector<bool>(2 * queues.size(), true));
    EXPECT_EQ(DispatchQueue::current(), DispatchQueue::main());
}

// A static object closing its queue at exit (a store that waits for its
// database queue) runs after the main thread's thread-local objects are gone.
TEST(SerialQueueDeathTest, StaticObjectsMaySyncIntoAQueueAtExit) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // the pool's threads are running
    EXPECT_EXIT(
        {
            struct Closer {
                QueuePtr queue = DispatchQueue::serial("closing");
                ~Closer() {
                    queue->sync([] {});
                }
            };
            static Closer closer;
            closer.queue->sync([] {});
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(SerialQueueTest, BlocksRunByAWaitingSyncCallerDoNotSeeItsQueues) {
    // Nobody drains b before the test thread, held in a, syncs into it, so the
    // test thread runs b's earlier block itself: that block belongs to b only.
    auto a = DispatchQueue::serial("A");
    auto b = DispatchQueue::serial("B");
    std::atomic<bool> sawA{true};
    a->sync([&] {
        b->async([&] { sawA = a->isCurrent(); });
        b->sync([] {});
    });
    EXPECT_FALSE(sawA.load());
}

TEST(SerialQueueTest, QueueLivesUntilItsBlocksRan) {
    std::promise<void> ran;
    auto f = ran.get_future();
    {
        auto q = DispatchQueue::serial("dropped");
        q->async([&] { ran.set_value(); });
    }
    EXPECT_TRUE(ready(f));
}

TEST(MainQueueTest, SyncFromTheMainThreadRunsInlineAndFromElsewhereOnTheRunLoop) {
    int inline_ = 0;
    DispatchQueue::main()->sync([&] { inline_ = 1; });
    EXPECT_EQ(inline_, 1);

    std::atomic<bool> wasMain{false};
    std::atomic<bool> done{false};
    std::thread other([&] {
        DispatchQueue::main()->sync([&] { wasMain = RunLoop::main().isMainThread(); });
        done = true;
    });
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return done.load(); }));
    other.join();
    EXPECT_TRUE(wasMain.load());
}

TEST(GlobalQueueTest, RunsBlocksConcurrently) {
    // Two blocks that each wait for the other can only finish side by side.
    std::latch both(2);
    std::promise<void> p1, p2;
    DispatchQueue::global()->async([&] {
        both.arrive_and_wait();
        p1.set_value();
    });
    DispatchQueue::global()->async([&] {
        both.arrive_and_wait();
        p2.set_value();
    });
    auto f1 = p1.get_future();
    auto f2 = p2.get_future();
    EXPECT_TRUE(ready(f1));
    EXPECT_TRUE(ready(f2));
}

TEST(AsyncAfterTest, WaitsOnTheCurrentClock) {
    ScopedVirtualClock clock;
    auto q = DispatchQueue::serial("later");
    std::vector<int> order;
    q->asyncAfter(3s, [&] { order.push_back(3); });
    q->asyncAfter(1s, [&] { order.push_back(1); });
    DispatchQueue::main()->asyncAfter(2s, [&] { order.push_back(2); });
    clock->advance(999ms);
    EXPECT_TRUE(order.empty());
    clock->advance(5s);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(WorkTrackerTest, WaitIdleWaitsForBackgroundWork) {
    auto q = DispatchQueue::serial("slow");
    std::atomic<int> done{0};
    for (int i = 0; i < 50; ++i) {
        q->async([&] {
            std::this_thread::yield();
            ++done;
        });
    }
    work_tracker::waitIdle();
    EXPECT_EQ(done.load(), 50);
}

TEST(WorkTrackerTest, WaitIdleFromAQueueIgnoresThatQueuesOwnWork) {
    auto q = DispatchQueue::serial("self");
    auto other = DispatchQueue::serial("other");
    std::atomic<bool> otherDone{false};
    std::promise<bool> result;
    q->async([&] {
        q->async([] {});  // queued behind us: cannot run while we wait
        other->async([&] { otherDone = true; });
        work_tracker::waitIdle();
        result.set_value(otherDone.load());
    });
    auto f = result.get_future();
    ASSERT_TRUE(ready(f));
    EXPECT_TRUE(f.get());
}

TEST(WorkTrackerTest, ExplicitBeginEndCountsAsWork) {
    work_tracker::begin();
    std::atomic<bool> waited{false};
    std::thread waiter([&] {
        work_tracker::waitIdle();
        waited = true;
    });
    EXPECT_FALSE(work_tracker::waitIdleUnless([] { return true; }));
    EXPECT_FALSE(waited.load());
    work_tracker::end();
    waiter.join();
    EXPECT_TRUE(waited.load());
}

}  // namespace
}  // namespace foundation
