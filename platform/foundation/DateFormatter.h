#pragma once
// Date texts with the phone's date-formatter patterns, which are ICU's
// SimpleDateFormat patterns: "yyyy-MM-dd HH:mm:ss", "yyyyMMddHHmmssSSS",
// "MM-dd HH:mm", "YYYYMMdd" (week-based year: 2025-12-29 is already 2026), ...
//
// ICU formatters are costly to build, so they are kept in a process-wide pool
// keyed by pattern, zone and locale; a DateFormatter itself is only the key and
// may be created per call, copied and used from any thread.

#include <string>
#include <string_view>

#include "platform/foundation/Date.h"
#include "platform/foundation/Result.h"

namespace foundation {

// The app's locale: Chinese (China). It decides the week rules of "YYYY" and
// "ww" (weeks start on Monday) and the words of "MMM", "EEE" and "a".
inline constexpr std::string_view kAppLocale = "zh_CN";

class DateFormatter {
  public:
    explicit DateFormatter(std::string pattern, TimeZone zone = TimeZone::local(),
                           std::string locale = std::string(kAppLocale));

    // ICU takes any pattern; the empty text only when it cannot make a formatter.
    std::string format(Date date) const;
    // The whole text must match the pattern and name a real date: trailing text,
    // February 30 or hour 25 are errors. Fields the pattern lacks take their
    // value from 1970-01-01 00:00:00.000 in the formatter's zone. A wall time
    // skipped by a daylight-saving jump is read as the moment just after the
    // jump instead of failing.
    Result<Date> parse(std::string_view text) const;

    const std::string& pattern() const { return pattern_; }
    const TimeZone& timeZone() const { return zone_; }
    const std::string& locale() const { return locale_; }

    // Formatters currently idle in the pool (for tests and benchmarks).
    static std::size_t pooledCount();

  private:
    std::string pattern_;
    TimeZone zone_;
    std::string locale_;
    std::string key_;
};

inline std::string formatDate(Date date, std::string_view pattern,
                              const TimeZone& zone = TimeZone::local()) {
    return DateFormatter(std::string(pattern), zone).format(date);
}

inline Result<Date> parseDate(std::string_view text, std::string_view pattern,
                              const TimeZone& zone = TimeZone::local()) {
    return DateFormatter(std::string(pattern), zone).parse(text);
}

}  // namespace foundation
