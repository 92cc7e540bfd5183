#include "app/MySingletonDate.h"

#include <charconv>
#include <cmath>

#include "app/GlobalCache.h"
#include "app/MySingleton.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/DateFormatter.h"

using foundation::Date;
using foundation::formatDate;

namespace {

std::optional<Date> dayFromText(std::string_view text) {
    if (text.size() != 8)
        return std::nullopt;
    auto date = foundation::parseDate(text, "yyyyMMdd");
    if (!date.isOk())
        return std::nullopt;
    return *date;
}

}  // namespace

std::string MySingletonDate::getCurrentTimeToHour() const {
    return formatDate(Date::now(), "yyyyMMddHH");
}

std::string MySingletonDate::getCurrentTime() const {
    return formatDate(Date::now(), "yyyyMMddHHmmss");
}

std::string MySingletonDate::getCurrentTimeToMill() const {
    return formatDate(Date::now(), "yyyyMMddHHmmssSSS");
}

std::string MySingletonDate::getTimesSince1970() const {
    return std::to_string(Date::now().millisecondsSince1970());
}

std::string MySingletonDate::xmppCurrentTime(Date date) const {
    return formatDate(date, "yyyy-MM-dd HH:mm:ss");
}

std::string MySingletonDate::getFileNameTimeString(Date date) const {
    // The calendar year: the week-based "YYYY" named the last days of
    // December after the next year.
    return formatDate(date, "yyyy-MM-dd-HH-mm");
}

std::string MySingletonDate::getTimesForImageSyn() const {
    const Date now = Date::now();
    const auto minute = static_cast<std::int64_t>(std::floor(now.secondsSince1970() / 60));
    auto cached = GlobalCache::objectAs<std::string>(
        GlobalCache::getCachedObjectForObject(minute, GlobalCache::kTimesForImageSyn));
    if (cached)
        return *cached;
    std::string text = formatDate(now, "ddHHmm");
    GlobalCache::cacheObjectForObject(text, minute, GlobalCache::kTimesForImageSyn);
    return text;
}

std::string MySingletonDate::stringFromDate(Date date) const {
    return formatDate(date, "yyyy:MM:dd HH:mm:ss:SSS");
}

std::string MySingletonDate::getTimesFormatMMdd() const {
    return formatDate(Date::now(), "MMdd");
}

std::string MySingletonDate::localDateStringFromCST(std::string_view chinaTime) const {
    auto moment =
        foundation::parseDate(chinaTime, "yyyy-MM-dd HH:mm:ss", foundation::TimeZone::china());
    if (!moment.isOk())
        return std::string(chinaTime);
    return formatDate(*moment, "yyyy-MM-dd HH:mm:ss");
}

std::string MySingletonDate::getCurrentTimeFormatYYYYMMdd() const {
    return formatDate(Date::now(), "YYYYMMdd");
}

std::optional<std::string> MySingletonDate::getAvailableTimeWithMillisecond(
    const std::variant<std::int64_t, std::string>& milliseconds) const {
    double ms = 0;
    if (const auto* number = std::get_if<std::int64_t>(&milliseconds)) {
        ms = static_cast<double>(*number);
    } else {
        const std::string& text = std::get<std::string>(milliseconds);
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), ms);
        if (ec != std::errc() || end == text.data())
            return std::nullopt;
    }
    return formatDate(Date::fromMillisecondsSince1970(ms), "yyyy-MM-dd HH:mm:ss");
}

std::optional<int> MySingletonDate::daysBetweenDayTexts(std::string_view from,
                                                        std::string_view to) const {
    auto a = dayFromText(from);
    auto b = dayFromText(to);
    if (!a || !b)
        return std::nullopt;
    return foundation::Calendar().daysBetween(*a, *b);
}

std::string MySingletonDate::dayTextByAddingMonths(int months) const {
    return formatDate(foundation::Calendar().addingMonths(Date::now(), months), "yyyy-MM-dd");
}

std::string MySingletonDate::dayTextByAddingDays(int days) const {
    return formatDate(foundation::Calendar().addingDays(Date::now(), days), "yyyy-MM-dd");
}
