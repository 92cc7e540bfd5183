#include "platform/render/EventClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace render {
namespace {

using std::chrono::milliseconds;
using TimePoint = EventClock::TimePoint;

TimePoint at(long long ms) {
    return TimePoint(milliseconds(ms));
}

// Each case: events as (source stamp, arrival on the app's clock), and the
// times the app gives them.
TEST(EventClockTest, EventsKeepTheTimesTheirSourceGaveThem) {
    struct Event {
        std::uint32_t stamp;
        long long arrivedMs;
        long long expectedMs;
    };
    const struct {
        const char* name;
        std::vector<Event> events;
    } cases[] = {
        {"moves 50 ms apart that queued and arrived together",
         {{1000, 5000, 5000}, {1050, 5300, 5050}, {1100, 5300, 5100}, {1150, 5300, 5150}}},
        {"the quickest arrival sets the offset for those after it",
         {{1000, 5200, 5200}, {1050, 5060, 5060}, {1100, 5300, 5110}}},
        {"a counter that wraps goes on counting",
         {{0xFFFFFFF0u, 9000, 9000}, {0x00000010u, 9032, 9032}, {0x00000042u, 9200, 9082}}},
        {"an event stamped before the last one is older, not a wrap",
         {{2000, 7000, 7000}, {1990, 7000, 6990}}},
        {"never after its arrival",
         {{500, 3000, 3000}, {900, 3100, 3100}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EventClock clock;
        for (const Event& e : c.events)
            EXPECT_EQ(clock.timeOf(e.stamp, at(e.arrivedMs)), at(e.expectedMs)) << e.stamp;
    }
}

}  // namespace
}  // namespace render
