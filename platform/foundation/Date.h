#pragma once
// A moment in time, and the time zones that turn it into wall-clock text.
//
// Date holds what the phone's date type holds: a point on the time line with
// no zone attached, counted from 1970-01-01 00:00:00 UTC. Internally that is a
// double of milliseconds (ICU's own unit), so whole milliseconds survive every
// round trip exactly; seconds come out as a double like timeIntervalSince1970.

#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Result.h"

namespace foundation {

class Date {
  public:
    constexpr Date() = default;  // 1970-01-01 00:00:00 UTC

    static constexpr Date fromSecondsSince1970(double seconds) { return Date(seconds * 1000.0); }
    static constexpr Date fromMillisecondsSince1970(double milliseconds) {
        return Date(milliseconds);
    }
    static Date fromWallTime(Clock::WallTime wall);

    // Wall time of foundation::Clock::current(): virtual in tests.
    static Date now();

    constexpr double secondsSince1970() const { return ms_ / 1000.0; }
    // Whole milliseconds, rounded down (also before 1970), the way a
    // "yyyyMMddHHmmssSSS" text or a ms timestamp of the wire sees them.
    std::int64_t millisecondsSince1970() const;
    // The exact value, fractions of a millisecond included.
    constexpr double exactMillisecondsSince1970() const { return ms_; }
    Clock::WallTime wallTime() const;

    constexpr Date addingSeconds(double seconds) const { return Date(ms_ + seconds * 1000.0); }
    // Positive when this date is later than `other`.
    constexpr double secondsSince(Date other) const { return (ms_ - other.ms_) / 1000.0; }

    friend constexpr bool operator==(Date, Date) = default;
    friend constexpr auto operator<=>(Date, Date) = default;

  private:
    constexpr explicit Date(double ms) : ms_(ms) {}
    double ms_ = 0;
};

// A time zone, shared and immutable; cheap to copy.
class TimeZone {
  public:
    struct Impl;

    // China time as the servers write it: a fixed +08:00 ("GMT+08:00"). This is
    // Asia/Shanghai for every date since 1991, without that zone's old summer time.
    static TimeZone china();
    static TimeZone utc();
    // The phone's current zone: the host's (TZ, /etc/localtime) unless a test
    // has replaced it with setLocal() or ScopedLocalTimeZone.
    static TimeZone local();
    // An Olson name ("Europe/Berlin", "Asia/Shanghai") or a custom offset
    // ("GMT+08:00"); an unknown name is an error.
    static Result<TimeZone> named(std::string_view identifier);

    static void setLocal(TimeZone zone);
    static void resetLocal();

    const std::string& identifier() const;
    // Offset from UTC, daylight saving included, at the given moment.
    int secondsFromGMT(Date at) const;

    friend bool operator==(const TimeZone& a, const TimeZone& b) {
        return a.identifier() == b.identifier();
    }

    const Impl& impl() const { return *impl_; }

  private:
    explicit TimeZone(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
    std::shared_ptr<const Impl> impl_;
};

// Sets the local zone for the life of a test and puts the previous one back.
class ScopedLocalTimeZone {
  public:
    explicit ScopedLocalTimeZone(TimeZone zone);
    // Test convenience; an unknown name throws, so that a typo is loud.
    explicit ScopedLocalTimeZone(std::string_view identifier);
    ~ScopedLocalTimeZone();
    ScopedLocalTimeZone(const ScopedLocalTimeZone&) = delete;
    ScopedLocalTimeZone& operator=(const ScopedLocalTimeZone&) = delete;

  private:
    std::optional<TimeZone> previous_;  // the earlier override, if there was one
};

}  // namespace foundation
