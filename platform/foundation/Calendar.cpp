#include "platform/foundation/Calendar.h"

#include <unicode/gregocal.h>

#include <unordered_map>

#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/IcuSupport.h"

namespace foundation {
namespace {

// ICU calendars are stateful and costly to build: each thread keeps one per zone.
icu::Calendar& calendarFor(const TimeZone& zone) {
    thread_local std::unordered_map<std::string, std::unique_ptr<icu::Calendar>> calendars;
    auto it = calendars.find(zone.identifier());
    if (it != calendars.end()) {
        return *it->second;
    }
    if (calendars.size() >= 16) {
        calendars.clear();
    }
    UErrorCode status = U_ZERO_ERROR;
    auto calendar = std::make_unique<icu::GregorianCalendar>(
        zone.impl().zone->clone(), icu::Locale(std::string(kAppLocale).c_str()), status);
    // Only an out-of-memory ICU fails here; a lenient default calendar still works.
    calendar->setLenient(true);
    return *calendars.emplace(zone.identifier(), std::move(calendar)).first->second;
}

int field(icu::Calendar& calendar, UCalendarDateFields which) {
    UErrorCode status = U_ZERO_ERROR;
    return calendar.get(which, status);
}

Date timeOf(icu::Calendar& calendar) {
    UErrorCode status = U_ZERO_ERROR;
    return Date::fromMillisecondsSince1970(calendar.getTime(status));
}

void setTime(icu::Calendar& calendar, Date date) {
    UErrorCode status = U_ZERO_ERROR;
    calendar.setTime(date.exactMillisecondsSince1970(), status);
}

}  // namespace

Calendar::Calendar(TimeZone zone) : zone_(std::move(zone)) {}

DateComponents Calendar::components(Date date) const {
    auto& calendar = calendarFor(zone_);
    setTime(calendar, date);
    DateComponents c;
    c.year = field(calendar, UCAL_EXTENDED_YEAR);
    c.month = field(calendar, UCAL_MONTH) + 1;
    c.day = field(calendar, UCAL_DATE);
    c.hour = field(calendar, UCAL_HOUR_OF_DAY);
    c.minute = field(calendar, UCAL_MINUTE);
    c.second = field(calendar, UCAL_SECOND);
    c.millisecond = field(calendar, UCAL_MILLISECOND);
    c.weekday = field(calendar, UCAL_DAY_OF_WEEK);
    return c;
}

Result<Date> Calendar::date(const DateComponents& c) const {
    auto inRange = [](int value, int low, int high) { return value >= low && value <= high; };
    if (!inRange(c.year, 1, 9999) || !inRange(c.month, 1, 12) || !inRange(c.hour, 0, 23) ||
        !inRange(c.minute, 0, 59) || !inRange(c.second, 0, 59) || !inRange(c.millisecond, 0, 999) ||
        c.day < 1) {
        return Status::error("date components out of range");
    }
    auto& calendar = calendarFor(zone_);
    calendar.clear();
    calendar.set(c.year, c.month - 1, 1);
    UErrorCode status = U_ZERO_ERROR;
    if (c.day > calendar.getActualMaximum(UCAL_DATE, status)) {
        return Status::error("no such day in that month");
    }
    calendar.clear();
    calendar.set(c.year, c.month - 1, c.day, c.hour, c.minute, c.second);
    calendar.set(UCAL_MILLISECOND, c.millisecond);
    return timeOf(calendar);
}

Date Calendar::addingDays(Date date, int days) const {
    auto& calendar = calendarFor(zone_);
    setTime(calendar, date);
    UErrorCode status = U_ZERO_ERROR;
    calendar.add(UCAL_DATE, days, status);
    return timeOf(calendar);
}

Date Calendar::addingMonths(Date date, int months) const {
    auto& calendar = calendarFor(zone_);
    setTime(calendar, date);
    UErrorCode status = U_ZERO_ERROR;
    calendar.add(UCAL_MONTH, months, status);
    return timeOf(calendar);
}

Date Calendar::startOfDay(Date date) const {
    auto& calendar = calendarFor(zone_);
    setTime(calendar, date);
    calendar.set(UCAL_HOUR_OF_DAY, 0);
    calendar.set(UCAL_MINUTE, 0);
    calendar.set(UCAL_SECOND, 0);
    calendar.set(UCAL_MILLISECOND, 0);
    return timeOf(calendar);
}

bool Calendar::isSameDay(Date a, Date b) const {
    return daysBetween(a, b) == 0;
}

int Calendar::daysBetween(Date from, Date to) const {
    auto& calendar = calendarFor(zone_);
    setTime(calendar, from);
    const int fromDay = field(calendar, UCAL_JULIAN_DAY);
    setTime(calendar, to);
    return field(calendar, UCAL_JULIAN_DAY) - fromDay;
}

int Calendar::weekday(Date date) const {
    auto& calendar = calendarFor(zone_);
    setTime(calendar, date);
    return field(calendar, UCAL_DAY_OF_WEEK);
}

}  // namespace foundation
