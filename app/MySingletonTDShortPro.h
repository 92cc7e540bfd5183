#pragma once
// The short-process theme: the room-id prefix that tells process rooms from
// every other, the date text of a list row, and the two caches of the
// process screens (one detail per process, the first rows of the list),
// each named by the signed-in user's mobile so users of one phone never
// share them.

#include <optional>
#include <string>
#include <string_view>

#include "app/MySingletonCategory.h"
#include "app/RoomIdPrefixes.h"
#include "platform/foundation/Json.h"

inline constexpr std::size_t kShortProListCacheRows = 15;

class MySingletonTDShortPro : public MySingletonCategory<MySingletonTDShortPro> {
  public:
    std::string getShortProRoomIDPreStr() const { return std::string(kShortProRoomIDPreStr); }
    static bool isShortProRoomID(std::string_view roomId) {
        return roomId.starts_with(kShortProRoomIDPreStr);
    }

    // A list row's time of milliseconds since 1970: "HH:mm" today, "MM/dd"
    // this year, else "yyyy-MM-dd"; "" without a value.
    std::string getShortProCellDateByValue(const std::string& milliseconds);

    // The detail kept for `sid`; nothing for an empty or unsafe `sid` or
    // no file.
    std::optional<foundation::Json> getShortProDetailBySid(const std::string& sid);
    // Keeps a detail reply (texts only); nothing unless `sid` is a safe file
    // name part and the reply a dictionary.
    void synShortProDetailBySid(const std::string& sid, const foundation::Json& reply);

    // Keeps the first 15 rows (null: none).
    void cacheShortProListBlogByArray(const foundation::Json& rows);
    // The kept rows, each without its `Look`; empty without a cache.
    foundation::Json getCacheShortProBlogList();

  private:
    std::string shortProDetailFile(const std::string& sid);
    std::string shortProListFile();
};
