#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/foundation/ReadSources.h"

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

// A descriptor read on the main thread: run() sleeps until it is readable,
// runs its handler there, and a removed source is not watched any more.
TEST(RunLoopTest, ReadSourcesWakeTheLoopAndRunOnTheMainThread) {
    RunLoop& loop = RunLoop::main();
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::vector<char> read;
    bool onMain = false;
    const auto id = ReadSources::add(fds[0], [&] {
        char byte = 0;
        if (::read(fds[0], &byte, 1) == 1)
            read.push_back(byte);
        onMain = loop.isMainThread();
        if (read.size() == 2)
            loop.stop();
    });
    ASSERT_NE(id, 0u);
    std::thread writer([&] {
        std::this_thread::sleep_for(20ms);
        [[maybe_unused]] auto a = ::write(fds[1], "a", 1);
        std::this_thread::sleep_for(20ms);
        [[maybe_unused]] auto b = ::write(fds[1], "b", 1);
    });
    loop.run();
    writer.join();
    EXPECT_EQ(read, (std::vector<char>{'a', 'b'}));
    EXPECT_TRUE(onMain);

    // runUntil() serves them as well; after removal nothing is read.
    [[maybe_unused]] auto c = ::write(fds[1], "c", 1);
    EXPECT_TRUE(loop.runUntil([&] { return read.size() == 3; }));
    ReadSources::remove(id);
    [[maybe_unused]] auto d = ::write(fds[1], "d", 1);
    EXPECT_EQ(ReadSources::runReady(), 0u);
    EXPECT_EQ(read.size(), 3u);

    // Without sources run() still sleeps on posts alone.
    std::thread poster([&] { loop.post([&] { loop.stop(); }); });
    loop.run();
    poster.join();
    ::close(fds[0]);
    ::close(fds[1]);
}

}  // namespace
}  // namespace foundation
