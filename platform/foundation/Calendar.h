#pragma once
// Gregorian calendar arithmetic in one time zone: what the screens need to say
// "today", "yesterday", "same day" and "one month later" the way a person reads
// a wall clock, daylight saving included.

#include <string>

#include "platform/foundation/Date.h"
#include "platform/foundation/Result.h"

namespace foundation {

struct DateComponents {
    int year = 1970;
    int month = 1;  // 1 ... 12
    int day = 1;    // 1 ... 31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    int weekday = 0;  // 1 = Sunday ... 7 = Saturday; filled by components(), ignored by date()

    friend bool operator==(const DateComponents&, const DateComponents&) = default;
};

// Cheap to construct and copy; safe to use from any thread.
class Calendar {
  public:
    explicit Calendar(TimeZone zone = TimeZone::local());

    const TimeZone& timeZone() const { return zone_; }

    DateComponents components(Date date) const;
    // Fields out of range (month 13, February 30, minute 60) are an error. A
    // wall time skipped by a daylight-saving jump is read with the offset before
    // the jump, so it lands just after it (02:30 becomes 03:30) rather than failing.
    Result<Date> date(const DateComponents& components) const;

    // The same wall time `days` calendar days later (or earlier); across a
    // daylight-saving change that is 23 or 25 hours.
    Date addingDays(Date date, int days) const;
    // The same day of month `months` later, clamped to the end of a shorter
    // month (January 31 + 1 month = February 28 or 29).
    Date addingMonths(Date date, int months) const;
    // The first moment of the date's day (midnight, or the first existing time
    // after it where midnight is skipped).
    Date startOfDay(Date date) const;
    bool isSameDay(Date a, Date b) const;
    // Calendar days from `from`'s day to `to`'s day, whatever the times of day:
    // 23:59 to 00:01 the next day is 1; negative when `to` is earlier.
    int daysBetween(Date from, Date to) const;
    // 1 = Sunday ... 7 = Saturday, as the phone's calendar numbers them.
    int weekday(Date date) const;

  private:
    TimeZone zone_;
};

}  // namespace foundation
