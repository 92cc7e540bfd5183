#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/MainLoopTimers.h"
#include "platform/foundation/ReadSources.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/testing/ThreadWakeups.h"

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


// The loop's own timers run among the posted blocks, in deadline order; a
// cancelled one does not; run() sleeps until the next one, whether it waits
// on its condition or (with read sources) in poll().
TEST(RunLoopTest, TimersRunOnTheMainThreadAtTheirDeadlinesInOrder) {
    RunLoop& loop = RunLoop::main();
    for (bool withSource : {false, true}) {
        SCOPED_TRACE(withSource ? "poll" : "condition");
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const auto source = withSource ? ReadSources::add(fds[0], [] {}) : 0;
        loop.runUntilIdle();
        const auto now = std::chrono::steady_clock::now();
        std::vector<int> order;
        main_loop::addTimer(now + 30ms, [&] {
            order.push_back(3);
            loop.stop();
        });
        main_loop::addTimer(now + 10ms, [&] { order.push_back(1); });
        const auto cancelled = main_loop::addTimer(now + 15ms, [&] { order.push_back(9); });
        main_loop::addTimer(now + 20ms, [&] { order.push_back(2); });
        EXPECT_GT(main_loop::msUntilNextTimer(), 0);
        EXPECT_TRUE(main_loop::cancelTimer(cancelled));
        EXPECT_FALSE(main_loop::cancelTimer(cancelled));
        loop.run();
        EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
        EXPECT_GE(std::chrono::steady_clock::now(), now + 30ms);
        EXPECT_EQ(main_loop::msUntilNextTimer(), -1);
        ReadSources::remove(source);
        ::close(fds[0]);
        ::close(fds[1]);
    }
}

// A timer another thread adds while the loop sleeps (for ever, or until a
// later timer) ends that sleep at its own deadline.
TEST(RunLoopTest, ATimerAddedElsewhereWakesTheSleepingLoop) {
    RunLoop& loop = RunLoop::main();
    loop.runUntilIdle();
    const auto later = main_loop::addTimer(std::chrono::steady_clock::now() + 60s, [&] { loop.stop(); });
    bool fired = false;
    std::thread other([&] {
        std::this_thread::sleep_for(20ms);
        main_loop::addTimer(std::chrono::steady_clock::now() + 5ms, [&] {
            fired = true;
            loop.stop();
        });
    });
    loop.run();
    other.join();
    EXPECT_TRUE(fired);
    EXPECT_TRUE(main_loop::cancelTimer(later));
}

// A repeating main-queue timer on the real clock (the notice ticker's step)
// wakes the main thread once a firing and the clock's thread not at all:
// the loop's own wait ends at the fire date. The same holds for a delay on
// the main queue.
TEST(RunLoopTest, AMainQueueTimerWakesTheMainThreadAlone) {
    RunLoop& loop = RunLoop::main();
    loop.runUntilIdle();
    constexpr int kFirings = 20;
    const long clockBefore = testing::wakeupsOf("vesko-clock");
    const long mainBefore = testing::wakeupsOf("");
    int firings = 0;
    auto timer = Timer::scheduled(5ms, true, [&](Timer& t) {
        if (++firings == kFirings) {
            t.invalidate();
            DispatchQueue::main()->asyncAfter(5ms, [&] { loop.stop(); });
        }
    });
    loop.run();
    EXPECT_EQ(firings, kFirings);
    EXPECT_EQ(testing::wakeupsOf("vesko-clock") - clockBefore, 0);
    // One a firing and one for the delay, and a little room for the
    // scheduler's own.
    EXPECT_LE(testing::wakeupsOf("") - mainBefore, kFirings + 1 + 3);
}

}  // namespace
}  // namespace foundation
