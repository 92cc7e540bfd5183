#pragma once
// Every date and time text the app makes on the phone, in the phone's time
// zone unless a helper reads China time, and the calendar arithmetic on day
// texts that bookkeeping needs.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "app/MySingletonCategory.h"
#include "platform/foundation/Date.h"

class MySingletonDate : public MySingletonCategory<MySingletonDate> {
  public:
    std::string getCurrentTimeToHour() const;  // "yyyyMMddHH"
    std::string getCurrentTime() const;        // "yyyyMMddHHmmss"
    std::string getCurrentTimeToMill() const;  // "yyyyMMddHHmmssSSS"
    // Whole milliseconds since 1970 as decimal digits.
    std::string getTimesSince1970() const;
    // "yyyy-MM-dd HH:mm:ss", the form of dates on the wire and in the stores.
    std::string xmppCurrentTime(foundation::Date date) const;
    // "yyyy-MM-dd-HH-mm" for media file names.
    std::string getFileNameTimeString(foundation::Date date) const;
    // "ddHHmm", one text per minute since 1970 (kept in the cache).
    std::string getTimesForImageSyn() const;
    std::string stringFromDate(foundation::Date date) const;  // "yyyy:MM:dd HH:mm:ss:SSS"
    std::string getTimesFormatMMdd() const;                   // "MMdd"
    // A China-time "yyyy-MM-dd HH:mm:ss" as the same moment in the phone's
    // zone; the input itself when it is no such date.
    std::string localDateStringFromCST(std::string_view chinaTime) const;
    // "YYYYMMdd" (week-based year): the bookkeeping day stored texts are
    // compared with; only equality with such texts means anything.
    std::string getCurrentTimeFormatYYYYMMdd() const;
    // "yyyy-MM-dd HH:mm:ss" of milliseconds since 1970, given as a number or
    // as decimal text; nothing when the text is no number.
    std::optional<std::string> getAvailableTimeWithMillisecond(
        const std::variant<std::int64_t, std::string>& milliseconds) const;

    // Calendar days from one "yyyyMMdd" day to another (negative when `to` is
    // earlier); nothing when either text is no such day.
    std::optional<int> daysBetweenDayTexts(std::string_view from, std::string_view to) const;
    // Today moved by whole calendar months or days, as "yyyy-MM-dd"; a day
    // past the end of the target month becomes that month's last day.
    std::string dayTextByAddingMonths(int months) const;
    std::string dayTextByAddingDays(int days) const;
};
