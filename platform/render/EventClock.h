#pragma once
// When an input event happened, on the app's clock, from the time its source
// stamped it with: a millisecond counter of its own (the X server's time,
// SDL's ticks) that starts anywhere and wraps at 2^32. The counter's offset
// from the app's clock is taken as the smallest gap seen between an event's
// stamp and its arrival, so an event that waited in a queue while the app
// was busy keeps the time it happened, and moves keep their own pace.
// Only the differences between stamps matter to a gesture; the offset only
// keeps the times near the app's "now" and never after it.

#include <cstdint>
#include <optional>

#include "platform/foundation/Clock.h"

namespace render {

class EventClock {
  public:
    using TimePoint = foundation::Clock::TimePoint;

    // The time of an event stamped `sourceMs` that arrived at `arrivedAt`.
    // A stamp behind the last one by less than half the counter's range is
    // an older event, not a wrap.
    TimePoint timeOf(std::uint32_t sourceMs, TimePoint arrivedAt);

  private:
    std::uint32_t lastStamp_ = 0;
    std::int64_t unwrappedMs_ = 0;  // the last stamp, counted on past wraps
    // The app's clock less the source's; none before the first event.
    std::optional<foundation::Clock::Duration> offset_;
};

}  // namespace render
