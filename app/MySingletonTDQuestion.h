#pragma once
// The question theme: the two room ids that tell question conversations from
// every other (the store, the badges and the lists ask for them), and the
// cache that fills a question list page before the server answers.

#include <string>
#include <string_view>

#include "app/MySingletonCategory.h"
#include "app/RoomIdPrefixes.h"
#include "platform/foundation/Json.h"

// At most this many rows of a list kind are kept.
inline constexpr std::size_t kQuestionListCacheRows = 15;

class MySingletonTDQuestion : public MySingletonCategory<MySingletonTDQuestion> {
  public:
    std::string getQueRoomIDPreStr() const { return std::string(kQueRoomIDPreStr); }
    std::string getTDNoticeRoomIDPreStr() const { return std::string(kTDNoticeRoomIDPreStr); }
    // A room id that begins with the question room prefix.
    static bool isQuestionRoomID(std::string_view roomId);

    // Keeps the first 15 rows of `rows` (null or no array: none) for the
    // signed-in user and list kind (1 open, 2 closed questions), replacing
    // the earlier file atomically; a failed write only traces and leaves the
    // earlier file.
    void cacheQuestionListBlogByArray(const foundation::Json& rows, int type);
    // The rows kept for the user and kind, each without its `Look` (the page
    // counts unread messages afresh); an empty array when there is no file or
    // it holds no list.
    foundation::Json getCacheQuestionBlogListByType(int type);

  private:
    // "<cache folder>/<mobile>-<kind>-CacheBlogMsg.plist"; empty when the
    // mobile cannot be part of a file name.
    std::string questionListCacheFile(int type);
};
