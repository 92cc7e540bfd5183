/*
 * Turns a row's milliseconds into a short date text and keeps process details and the first list
 * rows in property list files. The path helpers put the signed-in mobile into each file name and
 * return an empty string for an unusable one, which the writers and the detail reader check before
 * touching a file. Replies and rows pass through stringValueFormDic before they are saved.
 */
#include "app/MySingletonTDShortPro.h"

#include <charconv>

#include "app/DebugTrace.h"
#include "app/ListRowCache.h"
#include "app/MySingleton.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/SafeName.h"

using foundation::Json;

std::string MySingletonTDShortPro::getShortProCellDateByValue(const std::string& milliseconds) {
    long long value = 0;
    // Text that does not start with a number and a number too large for long long both set
    // `error`, and the result is empty.
    const auto [end, error] =
        std::from_chars(milliseconds.data(), milliseconds.data() + milliseconds.size(), value);
    if (milliseconds.empty() || error != std::errc())
        return {};
    const auto seconds = foundation::Date::fromSecondsSince1970(static_cast<double>(value / 1000));
    const std::string text = foundation::formatDate(seconds, "yyyy-MM-dd HH:mm:ss");
    // The full form has 19 characters; a shorter text is returned as it is, because the cuts below
    // rely on fixed positions.
    if (text.size() <= 18)
        return text;
    const std::string today = foundation::formatDate(foundation::Date::now(), "yyyy-MM-dd");
    // Today is tested before the year, since a time of today matches both. Position 11 of
    // "2001-03-04 05:06:07" gives "05:06".
    if (text.compare(0, 10, today) == 0)
        return text.substr(11, 5);
    if (text.compare(0, 4, today, 0, 4) == 0) {
        // From "2001-03-04 05:06:07" this takes "03-04", and the dash at index 2 becomes a slash:
        // "03/04".
        std::string day = text.substr(5, 5);
        day[2] = '/';
        return day;
    }
    return text.substr(0, 10);
}

std::string MySingletonTDShortPro::shortProDetailFile(const std::string& sid) {
    MySingleton& app = self();
    // Without this check an empty sid would still make a file name, such as "13800000003_.plist".
    if (sid.empty())
        return {};
    // The sid comes from the server: it names no folder of ours.
    auto path = foundation::safeJoin(app.getTDQuestionDetailDocument(),
                                     app.getUserMobile() + "_" + sid + ".plist");
    return path ? path->string() : std::string();
}

std::string MySingletonTDShortPro::shortProListFile() {
    MySingleton& app = self();
    auto path = foundation::safeJoin(app.getTDShortProDataListFileDocument(),
                                     app.getUserMobile() + "-CacheBlogMsg.plist");
    return path ? path->string() : std::string();
}

std::optional<Json> MySingletonTDShortPro::getShortProDetailBySid(const std::string& sid) {
    const std::string file = shortProDetailFile(sid);
    if (file.empty() || !self().isExistsAtPath(file))
        return std::nullopt;
    auto stored = foundation::PropertyList::readFile(file);
    if (!stored || !stored->is_object())
        return std::nullopt;
    return *stored;
}

void MySingletonTDShortPro::synShortProDetailBySid(const std::string& sid, const Json& reply) {
    const std::string file = shortProDetailFile(sid);
    if (file.empty() || !reply.is_object())
        return;
    if (!foundation::PropertyList::writeFile(file, self().stringValueFormDic(reply)).isOk())
        debugTrace("%s writeToFile error... path: %s", __func__, file.c_str());
}

void MySingletonTDShortPro::cacheShortProListBlogByArray(const Json& rows) {
    Json kept = Json::array();
    if (rows.is_array()) {
        for (const Json& row : rows) {
            if (kept.size() == kShortProListCacheRows)
                break;
            // Rows that are no dictionary are skipped and do not count towards the 15.
            if (row.is_object())
                kept.push_back(self().stringValueFormDic(row));
        }
    }
    // Reached without rows too, so a null or empty list replaces the earlier one with an empty
    // array.
    const std::string file = shortProListFile();
    if (file.empty() || !foundation::PropertyList::writeFile(file, kept).isOk())
        debugTrace("%s writeToFile error... path: %s", __func__, file.c_str());
}

Json MySingletonTDShortPro::getCacheShortProBlogList() {
    return readListRowCache(self(), shortProListFile());
}
