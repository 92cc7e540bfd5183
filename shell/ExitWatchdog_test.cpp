#include "shell/ExitWatchdog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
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

class ExitWatchdogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        clock = std::make_shared<foundation::VirtualClock>();
        watchdog = std::make_unique<ExitWatchdog>(
            ExitWatchdog::Actions{
                [this] { journal.note("quit"); },
                [this] {
                    journal.note("close");
                    std::unique_lock lock(journal.mutex);
                    journal.changed.wait(lock, [&] { return !journal.holdClose; });
                },
                [this] { journal.note("exit"); }},
            clock, 5s, 2s);
        watchdog->start();
    }
    // Both of the watchdog's threads are done once exit was asked twice:
    // after the stores closed, and when the close bound passed.
    void TearDown() override {
        clock->advance(10s);
        journal.release();
        EXPECT_TRUE(journal.waitForCount(4));
    }

    Journal journal;
    std::shared_ptr<foundation::VirtualClock> clock;
    std::unique_ptr<ExitWatchdog> watchdog;
};

TEST_F(ExitWatchdogTest, AsksToQuitThenEndsTheProcessWhenTheOrderlyExitTakesTooLong) {
    watchdog->signalReceived();
    ASSERT_TRUE(journal.waitForCount(1));
    EXPECT_EQ(journal.snapshot(), std::vector<std::string>{"quit"});
    clock->advance(4s);
    std::this_thread::sleep_for(60ms);  // several of its looks at the clock
    EXPECT_EQ(journal.snapshot().size(), 1u);
    clock->advance(1s);
    ASSERT_TRUE(journal.waitForCount(3));
    EXPECT_EQ(journal.snapshot(), (std::vector<std::string>{"quit", "close", "exit"}));
}

TEST_F(ExitWatchdogTest, ASecondSignalEndsTheProcessAtOnce) {
    watchdog->signalReceived();
    ASSERT_TRUE(journal.waitForCount(1));
    watchdog->signalReceived();
    ASSERT_TRUE(journal.waitForCount(3));
    EXPECT_EQ(journal.snapshot(), (std::vector<std::string>{"quit", "close", "exit"}));
}

TEST_F(ExitWatchdogTest, AStoreThatDoesNotCloseStillLetsTheProcessEnd) {
    journal.holdClose = true;
    watchdog->signalReceived();
    watchdog->signalReceived();
    ASSERT_TRUE(journal.waitForCount(2));
    clock->advance(2s);
    ASSERT_TRUE(journal.waitForCount(3));
    EXPECT_EQ(journal.snapshot(), (std::vector<std::string>{"quit", "close", "exit"}));
}

}  // namespace
}  // namespace shell
