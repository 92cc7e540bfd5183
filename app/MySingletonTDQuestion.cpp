/*
 * Tells question rooms by their prefix and keeps the first rows of a question list in a property
 * list file. Writing copies the rows without nulls and saves them; reading hands the same path to
 * the shared row reader. Both get the path from questionListCacheFile, so a list is found again
 * only under the same mobile and kind.
 */
#include "app/MySingletonTDQuestion.h"

#include <filesystem>

#include "app/DebugTrace.h"
#include "app/ListRowCache.h"
#include "app/MySingleton.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/SafeName.h"

using foundation::Json;

namespace {

// A property list cannot hold a null; a null member reads as missing anyway.
Json withoutNulls(const Json& value, int depth = 0) {
    // Nesting beyond the limit becomes an empty dictionary, which also bounds the recursion.
    if (depth > foundation::PropertyList::kMaxDepth)
        return Json::object();
    if (value.is_object()) {
        Json out = Json::object();
        for (auto it = value.begin(); it != value.end(); ++it)
            if (!it.value().is_null())
                out[it.key()] = withoutNulls(it.value(), depth + 1);
        return out;
    }
    if (value.is_array()) {
        Json out = Json::array();
        for (const Json& element : value)
            if (!element.is_null())
                out.push_back(withoutNulls(element, depth + 1));
        return out;
    }
    return value;
}

}  // namespace

bool MySingletonTDQuestion::isQuestionRoomID(std::string_view roomId) {
    return roomId.starts_with(kQueRoomIDPreStr);
}

std::string MySingletonTDQuestion::questionListCacheFile(int type) {
    MySingleton& app = self();
    const std::string name =
        app.getUserMobile() + "-" + std::to_string(type) + "-CacheBlogMsg.plist";
    // An unusable name gives an empty path, which the writer reports as a failed write.
    auto path = foundation::safeJoin(app.getTDQuestionDataListFileDocument(), name);
    return path ? path->string() : std::string();
}

void MySingletonTDQuestion::cacheQuestionListBlogByArray(const Json& rows, int type) {
    Json kept = Json::array();
    if (rows.is_array()) {
        for (const Json& row : rows) {
            // Checked before the push, so with 17 rows the loop stops at the sixteenth with 15
            // kept.
            if (kept.size() == kQuestionListCacheRows)
                break;
            kept.push_back(withoutNulls(row));
        }
    }
    const std::string file = questionListCacheFile(type);
    if (file.empty() || !foundation::PropertyList::writeFile(file, kept).isOk())
        debugTrace("%s writeToFile error... path: %s", __func__, file.c_str());
}

Json MySingletonTDQuestion::getCacheQuestionBlogListByType(int type) {
    return readListRowCache(self(), questionListCacheFile(type));
}
