#include "platform/foundation/MemoryPressure.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "platform/foundation/TemporaryDirectory.h"
#include "platform/foundation/testing/Reaches.h"

namespace foundation {
namespace {

using foundation::testing::reaches;

TEST(MemoryPressure, ReadsTheCountersThatSignalPressure) {
    using Counters = std::map<std::string, std::uint64_t>;
    struct Case {
        std::string text;
        Counters counters;
    };
    for (const Case& c : std::vector<Case>{
             {"low 0\nhigh 3\nmax 1\noom 0\noom_kill 0\n",
              {{"high", 3}, {"max", 1}, {"oom", 0}, {"oom_kill", 0}}},
             {"high 18446744073709551615\n", {{"high", 18446744073709551615ull}}},
             {"high x\nmax -1\noom 99999999999999999999\n", {}},
             {"", {}},
             {"high", {}}}) {
        EXPECT_EQ(MemoryPressureMonitor::pressureCounters(c.text), c.counters) << c.text;
    }
}

TEST(MemoryPressure, FindsTheEventsFileOfTheProcesssCgroup) {
    EXPECT_EQ(MemoryPressureMonitor::cgroupEventsFileOf("0::/user.slice/app.scope\n", "/cg"),
              std::filesystem::path("/cg/user.slice/app.scope/memory.events"));
    EXPECT_EQ(MemoryPressureMonitor::cgroupEventsFileOf("4:memory:/a\n0::/\n", "/cg"),
              std::filesystem::path("/cg/memory.events"));
    // Version 1 only, or a path that climbs out: none.
    EXPECT_EQ(MemoryPressureMonitor::cgroupEventsFileOf("4:memory:/a\n", "/cg"), "");
    EXPECT_EQ(MemoryPressureMonitor::cgroupEventsFileOf("0::/../etc\n", "/cg"), "");
}

TEST(MemoryPressure, RisingCgroupCountersAreWarningsAndOthersAreNot) {
    testing::TemporaryDirectory folder;
    const auto events = folder.path() / "memory.events";
    std::ofstream(events) << "low 0\nhigh 0\nmax 0\noom 0\noom_kill 0\n";
    std::atomic<int> warnings{0};
    MemoryPressureMonitor::Options options;
    options.psiFile = folder.path() / "no-psi";
    options.cgroupEventsFile = events;
    auto monitor = MemoryPressureMonitor::start([&] { ++warnings; }, options,
                                                DispatchQueue::serial("pressure-test"));
    ASSERT_TRUE(monitor.isOk()) << monitor.status().message();
    EXPECT_EQ((*monitor)->source(), MemoryPressureMonitor::Source::CgroupEvents);

    // "low" is the group's own business; the pressure counters stay.
    std::ofstream(events) << "low 5\nhigh 0\nmax 0\noom 0\noom_kill 0\n";
    std::ofstream(events) << "low 5\nhigh 1\nmax 0\noom 0\noom_kill 0\n";
    ASSERT_TRUE(reaches(warnings, 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(warnings.load(), 1);
    std::ofstream(events) << "low 5\nhigh 1\nmax 0\noom 1\noom_kill 1\n";
    EXPECT_TRUE(reaches(warnings, 2));
}

TEST(MemoryPressure, NoSourceIsAnError) {
    testing::TemporaryDirectory folder;
    MemoryPressureMonitor::Options options;
    options.psiFile = folder.path() / "no-psi";
    options.cgroupEventsFile = folder.path() / "no-events";
    auto monitor = MemoryPressureMonitor::start([] {}, options);
    ASSERT_FALSE(monitor.isOk());
    EXPECT_NE(monitor.status().message().find("no-psi"), std::string::npos);
}

// Where the kernel offers pressure stall information, a trigger is set and
// the monitor ends promptly when dropped.
TEST(MemoryPressure, UsesTheKernelsPressureTriggerWhereThereIsOne) {
    auto monitor = MemoryPressureMonitor::start([] {});
    if (!monitor.isOk() || (*monitor)->source() != MemoryPressureMonitor::Source::Psi)
        GTEST_SKIP() << "no pressure stall information here";
    monitor->reset();
}

}  // namespace
}  // namespace foundation
