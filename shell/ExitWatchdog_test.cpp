#include "shell/ExitWatchdog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace shell {
namespace {

using namespace std::chrono_literals;

// What the watchdog did, in order, with a way to hold its store closing.
struct Journal {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> events;
    bool holdClose = false;

    void note(std::string e) {
        std::lock_guard lock(mutex);
        events.push_back(std::move(e));
        changed.notify_all();
    }
    bool waitForCount(std::size_t n) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 10s, [&] { return events.size() >= n; });
    }
    std::vector<std::string> snapshot() {
        std::lock_guard lock(mutex);
        return events;
    }
    void release() {
        std::lock_guard lock(mutex);
        holdClose = false;
        changed.notify_all();
    }
};

// A virtual clock that tells how often it was read: the watchdog's thread
// reads it at each look, so a test can wait for looks instead of for time.
class ReadCountingClock final : public foundation::Clock {
  public:
    TimePoint now() const override {
        std::unique_lock lock(mutex_);
        // A frozen clock holds every thread but one: as the leak check's
        // stopped world holds the watchdog.
        read_.wait(lock, [&] { return !frozen_ || std::this_thread::get_id() == runs_; });
        const TimePoint t = clock_.now();
        ++reads_;
        read_.notify_all();
        return t;
    }
    WallTime wallNow() const override { return clock_.wallNow(); }
    Token schedule(TimePoint deadline, std::function<void()> fn) override {
        return clock_.schedule(deadline, std::move(fn));
    }
    bool cancel(Token token) override { return clock_.cancel(token); }
    void advance(Duration by) { clock_.advance(by); }
    // Until thaw(), only thread `runs` can read the clock.
    void freezeAllBut(std::thread::id runs) {
        std::lock_guard lock(mutex_);
        frozen_ = true;
        runs_ = runs;
    }
    void thaw() {
        std::lock_guard lock(mutex_);
        frozen_ = false;
        read_.notify_all();
    }

    // Waits until the clock was read `n` more times from now.
    bool waitForReads(std::uint64_t n) {
        std::unique_lock lock(mutex_);
        const std::uint64_t target = reads_ + n;
        return read_.wait_for(lock, 10s, [&] { return reads_ >= target; });
    }

  private:
    foundation::VirtualClock clock_;
    mutable std::mutex mutex_;
    mutable std::condition_variable read_;
    mutable std::uint64_t reads_ = 0;
    bool frozen_ = false;
    std::thread::id runs_;
};

// What a forced end notes: the status says it was forced.
const std::string kForced = "exit " + std::to_string(ExitWatchdog::kForcedExitStatus);

class ExitWatchdogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        clock = std::make_shared<ReadCountingClock>();
        watchdog = std::make_unique<ExitWatchdog>(
            ExitWatchdog::Actions{
                [this] { journal.note("quit"); },
                [this] {
                    journal.note("close");
                    std::unique_lock lock(journal.mutex);
                    journal.changed.wait(lock, [&] { return !journal.holdClose; });
                },
                [this](int status) { journal.note("exit " + std::to_string(status)); }},
            clock, 5s, 2s);
        watchdog->start();
    }
    // Both of the watchdog's threads are done once exit was asked twice:
    // after the stores closed, and when the close bound passed.
    void TearDown() override {
        clock->advance(10s);
        journal.release();
        EXPECT_TRUE(journal.waitForCount(endEvents));
    }

    // What the watchdog notes in all: a forced end that closes the stores
    // asks to exit twice (after closing, and at the close bound).
    std::size_t endEvents = 4;

    Journal journal;
    std::shared_ptr<ReadCountingClock> clock;
    std::unique_ptr<ExitWatchdog> watchdog;
};

TEST_F(ExitWatchdogTest, AsksToQuitThenEndsTheProcessWhenTheOrderlyExitTakesTooLong) {
    watchdog->signalReceived();
    ASSERT_TRUE(journal.waitForCount(1));
    EXPECT_EQ(journal.snapshot(), std::vector<std::string>{"quit"});
    clock->advance(4s);
    ASSERT_TRUE(clock->waitForReads(3));  // it looked since, and waits on
    EXPECT_EQ(journal.snapshot().size(), 1u);
    clock->advance(1s);
    ASSERT_TRUE(journal.waitForCount(3));
    EXPECT_EQ(journal.snapshot(), (std::vector<std::string>{"quit", "close", kForced}));
}

TEST_F(ExitWatchdogTest, ASecondSignalEndsTheProcessAtOnce) {
    watchdog->signalReceived();
    ASSERT_TRUE(journal.waitForCount(1));
    watchdog->signalReceived();
    ASSERT_TRUE(journal.waitForCount(3));
    EXPECT_EQ(journal.snapshot(), (std::vector<std::string>{"quit", "close", kForced}));
}

TEST_F(ExitWatchdogTest, AStoreThatDoesNotCloseStillLetsTheProcessEnd) {
    journal.holdClose = true;
    watchdog->signalReceived();
    watchdog->signalReceived();
    ASSERT_TRUE(journal.waitForCount(2));
    clock->advance(2s);
    ASSERT_TRUE(journal.waitForCount(3));
    EXPECT_EQ(journal.snapshot(), (std::vector<std::string>{"quit", "close", kForced}));
}

// The orderly exit owns what it destroys: a forced end after the bound, or
// on a second signal, closes no store under it and only ends the process.
class ExitWatchdogOrderlyTest : public ExitWatchdogTest,
                                public ::testing::WithParamInterface<bool> {};

TEST_P(ExitWatchdogOrderlyTest, OnceTheOrderlyExitBeganAForcedEndClosesNothing) {
    const bool secondSignal = GetParam();
    endEvents = 3;
    watchdog->signalReceived();
    ASSERT_TRUE(journal.waitForCount(1));
    EXPECT_TRUE(watchdog->beginOrderlyExit());
    if (secondSignal)
        watchdog->signalReceived();
    else
        clock->advance(5s);
    ASSERT_TRUE(journal.waitForCount(2));
    EXPECT_EQ(journal.snapshot(), (std::vector<std::string>{"quit", kForced}));
}

INSTANTIATE_TEST_SUITE_P(BoundOrSecondSignal, ExitWatchdogOrderlyTest, ::testing::Bool());

// A forced end that came first closes the stores; the main thread leaving
// its loop after that is told to touch nothing.
TEST_F(ExitWatchdogTest, AMainThreadThatLeavesItsLoopDuringAForcedEndDoesNotExitToo) {
    journal.holdClose = true;
    watchdog->signalReceived();
    watchdog->signalReceived();
    ASSERT_TRUE(journal.waitForCount(2));
    EXPECT_FALSE(watchdog->beginOrderlyExit());
    journal.release();
    ASSERT_TRUE(journal.waitForCount(3));
    EXPECT_EQ(journal.snapshot(), (std::vector<std::string>{"quit", "close", kForced}));
}

// Work the orderly exit runs outside the bound (the sanitizer build's leak
// check, which stops every thread) is not cut short, and its time does not
// count: a bound that passes meanwhile moves on by the work's time, whether
// the watchdog looked during the work or, stopped with every other thread,
// only once it was over.
class ExitWatchdogOutsideTest : public ExitWatchdogTest,
                                public ::testing::WithParamInterface<bool> {};

TEST_P(ExitWatchdogOutsideTest, WorkOutsideTheBoundIsNotCutShortNorCounted) {
    const bool watchdogStopped = GetParam();
    watchdog->signalReceived();
    ASSERT_TRUE(journal.waitForCount(1));
    clock->advance(1s);  // the orderly exit's own work
    ASSERT_TRUE(watchdog->beginOrderlyExit());
    std::mutex m;
    std::condition_variable cv;
    bool inside = false, finish = false;
    std::thread check([&] {
        EXPECT_TRUE(watchdog->runOutsideTheBound([&] {
            std::unique_lock lock(m);
            inside = true;
            cv.notify_all();
            cv.wait(lock, [&] { return finish; });
            journal.note("checked");
        }));
    });
    {
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, 10s, [&] { return inside; }));
    }
    if (watchdogStopped)
        clock->freezeAllBut(check.get_id());
    clock->advance(30s);  // the bound passes during the check
    if (!watchdogStopped) {
        ASSERT_TRUE(clock->waitForReads(3));  // the watchdog looked meanwhile
        EXPECT_EQ(journal.snapshot(), std::vector<std::string>{"quit"});
    }
    {
        std::lock_guard lock(m);
        finish = true;
        cv.notify_all();
    }
    check.join();
    clock->thaw();
    // What is left of the grace is left: 4 s.
    ASSERT_TRUE(clock->waitForReads(3));
    EXPECT_EQ(journal.snapshot(), (std::vector<std::string>{"quit", "checked"}));
    clock->advance(3s);
    ASSERT_TRUE(clock->waitForReads(3));
    EXPECT_EQ(journal.snapshot(), (std::vector<std::string>{"quit", "checked"}));
    clock->advance(1s);
    ASSERT_TRUE(journal.waitForCount(3));
    EXPECT_EQ(journal.snapshot(), (std::vector<std::string>{"quit", "checked", kForced}));
}

INSTANTIATE_TEST_SUITE_P(WatchdogLooksOrIsStopped, ExitWatchdogOutsideTest, ::testing::Bool());

TEST_F(ExitWatchdogTest, NoWorkRunsOutsideTheBoundOnceAForcedEndBegan) {
    journal.holdClose = true;
    watchdog->signalReceived();
    watchdog->signalReceived();
    ASSERT_TRUE(journal.waitForCount(2));
    EXPECT_FALSE(watchdog->runOutsideTheBound([&] { journal.note("checked"); }));
    journal.release();
    ASSERT_TRUE(journal.waitForCount(3));
    EXPECT_EQ(journal.snapshot(), (std::vector<std::string>{"quit", "close", kForced}));
}

}  // namespace
}  // namespace shell
