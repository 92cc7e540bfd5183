#include "platform/foundation/DateFormatter.h"

#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>

#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/foundation/IcuSupport.h"

namespace foundation {
namespace {

// No date text the app reads comes near this; longer input is not a date.
constexpr std::size_t kMaxParsedLength = 256;

// Idle ICU formatters by key. A caller takes one out, uses it alone and gives
// it back, so a formatter is never shared between threads while in use and
// the lock is held only to move a pointer.
class FormatterPool {
  public:
    static constexpr std::size_t kMaxKeys = 128;
    static constexpr std::size_t kMaxIdlePerKey = 4;

    std::unique_ptr<icu::SimpleDateFormat> take(const std::string& key) {
        std::lock_guard lock(mutex_);
        auto it = idle_.find(key);
        if (it == idle_.end() || it->second.empty()) {
            return nullptr;
        }
        auto formatter = std::move(it->second.back());
        it->second.pop_back();
        return formatter;
    }

    void give(const std::string& key, std::unique_ptr<icu::SimpleDateFormat> formatter) {
        std::lock_guard lock(mutex_);
        auto it = idle_.find(key);
        if (it == idle_.end()) {
            // Keys come from patterns written in code, so this bound is only
            // reached by a caller building patterns at run time: start over.
            if (idle_.size() >= kMaxKeys) {
                idle_.clear();
            }
            it = idle_.emplace(key, std::vector<std::unique_ptr<icu::SimpleDateFormat>>{}).first;
        }
        if (it->second.size() < kMaxIdlePerKey) {
            it->second.push_back(std::move(formatter));
        }
    }

    std::size_t idleCount() const {
        std::lock_guard lock(mutex_);
        std::size_t count = 0;
        for (const auto& [key, list] : idle_) {
            count += list.size();
        }
        return count;
    }

  private:
    mutable std::mutex mutex_;
    std::unordered_map<std::string, std::vector<std::unique_ptr<icu::SimpleDateFormat>>> idle_;
};

FormatterPool& pool() {
    static FormatterPool instance;
    return instance;
}

std::unique_ptr<icu::SimpleDateFormat> makeFormatter(const std::string& pattern,
                                                     const TimeZone& zone,
                                                     const std::string& localeId) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale(localeId.c_str());
    auto formatter =
        std::make_unique<icu::SimpleDateFormat>(icu_support::toUnicode(pattern), locale, status);
    if (U_FAILURE(status)) {
        return nullptr;
    }
    // Always Gregorian, whatever calendar the locale would pick.
    auto calendar =
        std::make_unique<icu::GregorianCalendar>(zone.impl().zone->clone(), locale, status);
    if (U_FAILURE(status)) {
        return nullptr;
    }
    formatter->adoptCalendar(calendar.release());
    formatter->setLenient(false);
    return formatter;
}

// A formatter taken from the pool for one call; goes back on destruction.
class Lease {
  public:
    Lease(const std::string& key, const std::string& pattern, const TimeZone& zone,
          const std::string& locale)
        : key_(key), formatter_(pool().take(key)) {
        if (!formatter_) {
            formatter_ = makeFormatter(pattern, zone, locale);
        }
    }
    ~Lease() {
        if (formatter_) {
            pool().give(key_, std::move(formatter_));
        }
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    icu::SimpleDateFormat* get() const { return formatter_.get(); }

  private:
    const std::string& key_;
    std::unique_ptr<icu::SimpleDateFormat> formatter_;
};

std::string makeKey(const std::string& pattern, const TimeZone& zone, const std::string& locale) {
    std::string key;
    key.reserve(pattern.size() + zone.identifier().size() + locale.size() + 2);
    key.append(pattern).push_back('\x1f');
    key.append(zone.identifier()).push_back('\x1f');
    key.append(locale);
    return key;
}

// Reads the whole text or nothing; nullopt when the formatter refuses it.
std::optional<UDate> parseWhole(icu::SimpleDateFormat& formatter, const icu::UnicodeString& text) {
    icu::ParsePosition position(0);
    const UDate date = formatter.parse(text, position);
    if (position.getErrorIndex() >= 0 || position.getIndex() != text.length()) {
        return std::nullopt;
    }
    return date;
}

}  // namespace

DateFormatter::DateFormatter(std::string pattern, TimeZone zone, std::string locale)
    : pattern_(std::move(pattern)), zone_(std::move(zone)), locale_(std::move(locale)) {
    key_ = makeKey(pattern_, zone_, locale_);
}

std::string DateFormatter::format(Date date) const {
    Lease lease(key_, pattern_, zone_, locale_);
    if (lease.get() == nullptr) {
        return {};
    }
    icu::UnicodeString out;
    lease.get()->format(date.exactMillisecondsSince1970(), out);
    return icu_support::toStdString(out);
}

Result<Date> DateFormatter::parse(std::string_view text) const {
    if (text.size() > kMaxParsedLength) {
        return Status::error("date text too long for pattern \"" + pattern_ + "\"");
    }
    const icu::UnicodeString unicodeText = icu_support::toUnicode(text);
    {
        Lease lease(key_, pattern_, zone_, locale_);
        if (lease.get() == nullptr) {
            return Status::error("malformed date pattern \"" + pattern_ + "\"");
        }
        if (auto date = parseWhole(*lease.get(), unicodeText)) {
            return Date::fromMillisecondsSince1970(*date);
        }
    }
    // A strict calendar refuses a wall time that a daylight-saving jump skips.
    // If the same text is a valid date in UTC, that was the only fault: read
    // it again with a lenient calendar, which moves it past the jump.
    if (zone_ == TimeZone::utc()) {
        return Status::error("not a date for pattern \"" + pattern_ + "\"");
    }
    {
        const std::string utcKey = makeKey(pattern_, TimeZone::utc(), locale_);
        Lease utcLease(utcKey, pattern_, TimeZone::utc(), locale_);
        if (utcLease.get() == nullptr || !parseWhole(*utcLease.get(), unicodeText)) {
            return Status::error("not a date for pattern \"" + pattern_ + "\"");
        }
    }
    Lease lease(key_, pattern_, zone_, locale_);
    lease.get()->setCalendarLenient(true);
    const auto date = parseWhole(*lease.get(), unicodeText);
    lease.get()->setCalendarLenient(false);
    if (!date) {
        return Status::error("not a date for pattern \"" + pattern_ + "\"");
    }
    return Date::fromMillisecondsSince1970(*date);
}

std::size_t DateFormatter::pooledCount() {
    return pool().idleCount();
}

}  // namespace foundation
