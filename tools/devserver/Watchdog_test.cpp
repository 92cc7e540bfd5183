#include "tools/devserver/Watchdog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <vector>

#include "platform/foundation/Clock.h"

namespace devserver {
namespace {

using namespace std::chrono_literals;

TEST(WatchdogTest, EndsAfterTheLifetimeOnce) {
    foundation::ScopedVirtualClock clock;
    std::vector<std::string> reasons;
    Watchdog watchdog(10s, std::nullopt, [&](const std::string& r) { reasons.push_back(r); });
    watchdog.start();
    clock->advance(9s);
    EXPECT_TRUE(reasons.empty());
    clock->advance(1s);
    ASSERT_EQ(reasons.size(), 1u);
    EXPECT_NE(reasons[0].find("lifetime"), std::string::npos);
    clock->advance(100s);
    EXPECT_EQ(reasons.size(), 1u);
}

TEST(WatchdogTest, EndsWhenTheParentIsGone) {
    foundation::ScopedVirtualClock clock;
    std::atomic<bool> parentAlive = true;
    std::vector<std::string> reasons;
    Watchdog watchdog(
        std::nullopt, 4242, [&](const std::string& r) { reasons.push_back(r); },
        [&](int pid) { return pid == 4242 && parentAlive.load(); }, 1s);
    watchdog.start();
    clock->advance(5s);
    EXPECT_TRUE(reasons.empty());
    parentAlive = false;
    clock->advance(1s);
    ASSERT_EQ(reasons.size(), 1u);
    EXPECT_NE(reasons[0].find("4242"), std::string::npos);
    EXPECT_EQ(clock->pendingCount(), 0u);  // no more checks once ended
}

TEST(WatchdogTest, StopCancelsEverything) {
    foundation::ScopedVirtualClock clock;
    int calls = 0;
    Watchdog watchdog(
        5s, 1, [&](const std::string&) { ++calls; }, [](int) { return false; });
    watchdog.start();
    watchdog.stop();
    clock->advance(60s);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(clock->pendingCount(), 0u);
}

TEST(WatchdogTest, ProcessLiveness) {
    EXPECT_TRUE(processIsAlive(getpid()));
    EXPECT_FALSE(processIsAlive(0x3ffffff0));  // above any pid_max
}

}  // namespace
}  // namespace devserver
