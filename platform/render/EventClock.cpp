#include "platform/render/EventClock.h"

#include <algorithm>
#include <chrono>

namespace render {

EventClock::TimePoint EventClock::timeOf(std::uint32_t sourceMs, TimePoint arrivedAt) {
    if (!offset_) {
        unwrappedMs_ = sourceMs;
    } else {
        // The signed distance from the last stamp, across a wrap.
        unwrappedMs_ += static_cast<std::int32_t>(sourceMs - lastStamp_);
    }
    lastStamp_ = sourceMs;
    const auto stamped = std::chrono::milliseconds(unwrappedMs_);
    const auto gap = arrivedAt.time_since_epoch() - stamped;
    offset_ = offset_ ? std::min(*offset_, gap) : gap;
    return std::min(TimePoint(stamped + *offset_), arrivedAt);
}

}  // namespace render
