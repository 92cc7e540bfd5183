#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace foundation {
namespace {

using namespace std::chrono_literals;

TEST(RunLoopTest, TheThreadThatStartedTheProgramIsTheMainThread) {
    EXPECT_TRUE(RunLoop::main().isMainThread());
    bool elsewhere = true;
    std::thread([&] { elsewhere = RunLoop::main().isMainThread(); }).join();
    EXPECT_FALSE(elsewhere);
}

TEST(RunLoopTest, RunUntilIdleRunsPostedBlocksInOrderIncludingThoseTheyPost) {
    RunLoop& loop = RunLoop::main();
    std::vector<int> order;
    loop.post([&] {
        order.push_back(1);
        loop.post([&] { order.push_back(3); });
    });
    loop.post([&] { order.push_back(2); });
    EXPECT_EQ(loop.pendingCount(), 2u);
    EXPECT_EQ(loop.runUntilIdle(), 3u);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(loop.pendingCount(), 0u);
    EXPECT_EQ(loop.runUntilIdle(), 0u);
}

TEST(RunLoopTest, RunPendingLeavesWhatTheBlocksPostForTheNextPass) {
    RunLoop& loop = RunLoop::main();
    int ticks = 0;
    bool again = true;
    // A block that posts itself again, as a timer slower than its interval
    // does: one pass runs it once and returns.
    std::function<void()> tick = [&] {
        ++ticks;
        if (again)
            loop.post(tick);
    };
    loop.post(tick);
    EXPECT_EQ(loop.runPending(), 1u);
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(loop.pendingCount(), 1u);
    EXPECT_EQ(loop.runPending(), 1u);
    EXPECT_EQ(ticks, 2);
    again = false;
    EXPECT_EQ(loop.runUntilIdle(), 1u);
    EXPECT_EQ(loop.runPending(), 0u);
}

TEST(RunLoopTest, RunUntilSeesBlocksPostedFromOtherThreadsAndConditionsSetThere) {
    RunLoop& loop = RunLoop::main();
    std::atomic<int> posted{0};
    std::thread poster([&] {
        for (int i = 0; i < 100; ++i)
            loop.post([&] { ++posted; });
    });
    EXPECT_TRUE(loop.runUntil([&] { return posted.load() == 100; }));
    poster.join();

    std::atomic<bool> flag{false};
    std::thread setter([&] { flag = true; });  // nothing posted: runUntil must look again
    EXPECT_TRUE(loop.runUntil([&] { return flag.load(); }));
    setter.join();
}

TEST(RunLoopTest, RunUntilGivesUpAfterItsTimeout) {
    EXPECT_FALSE(RunLoop::main().runUntil([] { return false; }, 20ms));
}

TEST(RunLoopTest, RunServesPostsUntilStopped) {
    RunLoop& loop = RunLoop::main();
    std::vector<int> order;
    std::thread other([&] {
        for (int i = 0; i < 5; ++i)
            loop.post([&order, i] { order.push_back(i); });
        loop.post([&] { loop.stop(); });
    });
    loop.run();
    other.join();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));

    // A stop asked for before run() ends that run at once.
    loop.stop();
    loop.run();
}

}  // namespace
}  // namespace foundation
