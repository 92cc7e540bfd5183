#include "app/MySingletonUpdateKey.h"

#include <charconv>
#include <cmath>

#include "app/GlobalCache.h"
#include "app/MySingleton.h"
#include "platform/foundation/DateFormatter.h"

using foundation::Json;

namespace {

constexpr int kChecksPerDay = 5;

std::optional<int> number(std::string_view text) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<std::string> field(const Json& record, const char* name) {
    if (!record.is_object())
        return std::nullopt;
    auto it = record.find(name);
    if (it == record.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

// Same day: the stored date when the record has one; records written before
// dates were kept only know the day of the month.
bool sameDay(const Json& record, const std::string& lastTime, const std::string& nowTime,
             const std::string& today) {
    if (auto date = field(record, kLastSynDateField))
        return *date == today;
    return lastTime.substr(0, 2) == nowTime.substr(0, 2);
}

// Minutes of the day of a "ddHHmm" text.
std::optional<int> minuteOfDay(const std::string& time) {
    if (time.size() != 6)
        return std::nullopt;
    auto hour = number(std::string_view(time).substr(2, 2));
    auto minute = number(std::string_view(time).substr(4, 2));
    if (!hour || !minute)
        return std::nullopt;
    return *hour * 60 + *minute;
}

}  // namespace

void MySingletonUpdateKey::synUpdateInfoKey(const std::string& key, const std::string& category) {
    if (key.empty() || category.empty())
        return;
    const std::string nowTime = self().getTimesForImageSyn();
    const std::string today = foundation::formatDate(foundation::Date::now(), "yyyyMMdd");
    // One step in the cache, so two checks recorded at once both count.
    GlobalCache::updateObject(key, category, [&](std::any& stored) {
        const Json record = GlobalCache::objectAs<Json>(stored).value_or(Json());
        int count = 0;
        const auto lastTime = field(record, kLastSynTimeField);
        if (auto stored = field(record, kSynCountField);
            stored && lastTime && sameDay(record, *lastTime, nowTime, today)) {
            count = number(*stored).value_or(-1) + 1;
        }
        stored = Json{{kSynCountField, std::to_string(std::max(count, 0))},
                      {kLastSynTimeField, nowTime},
                      {kLastSynDateField, today}};
    });
    if (category == GlobalCache::kEnterAddressSynInfo)
        GlobalCache::writeToLocalForCategory(category);
}

bool MySingletonUpdateKey::isUpdateKey(const std::string& key, const std::string& category) {
    if (key.empty() || category.empty())
        return false;
    const Json record = GlobalCache::getCached<Json>(key, category).value_or(Json());
    const auto count = field(record, kSynCountField);
    const auto lastTime = field(record, kLastSynTimeField);
    if (!count || !lastTime)
        return true;
    const std::string nowTime = self().getTimesForImageSyn();
    const std::string today = foundation::formatDate(foundation::Date::now(), "yyyyMMdd");
    if (!sameDay(record, *lastTime, nowTime, today))
        return true;
    const int n = std::max(number(*count).value_or(0), 0);
    if (n >= kChecksPerDay)
        return false;
    const auto then = minuteOfDay(*lastTime);
    const auto now = minuteOfDay(nowTime);
    if (!then || !now)
        return true;
    const int wait = static_cast<int>(10 * std::pow(3, n));
    return *now - *then > wait;
}
