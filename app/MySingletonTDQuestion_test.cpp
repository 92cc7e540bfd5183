// The question theme: the room ids that mark question conversations and the
// list cache of the question list pages.

#include "app/MySingletonTDQuestion.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/testing/AppTestEnvironment.h"
#include "platform/foundation/FileManager.h"

namespace {

using foundation::Json;

// Each row has its own id, so order can be checked, a `Look` that must not come back from the
// cache, and a non-ASCII name that must survive the file.
Json rows(int count) {
    Json list = Json::array();
    for (int i = 0; i < count; ++i)
        list.push_back({{"question_id", "Q" + std::to_string(i)}, {"Look", "3"}, {"asker", "王"}});
    return list;
}

TEST(TDQuestion, RoomIdsTellQuestionRoomsApart) {
    AppTestEnvironment env;
    EXPECT_EQ(env.app().getQueRoomIDPreStr(), "dorva_1");
    EXPECT_EQ(env.app().getTDNoticeRoomIDPreStr(), "dorva_t1_900");
    struct Case {
        const char* room;
        bool question;
    };
    // "dorva_1" alone counts, since only the prefix is compared. "dorva_t1_900" differs at the
    // seventh character, and "dorva_" is one character too short to match.
    for (const Case& c : {Case{"dorva_1_13800000003_0_4_1", true}, Case{"dorva_1", true},
                          Case{"dorva_1_13800000003_4", true},  // a room of the earlier shape
                          Case{"dorva_0_13800000003_4", false}, Case{"dorva_t1_900", false},
                          Case{"dorva_", false}, Case{"", false}})
        EXPECT_EQ(MySingletonTDQuestion::isQuestionRoomID(c.room), c.question) << c.room;
}

TEST(TDQuestion, TheCacheKeepsTheFirstFifteenRowsWithoutTheirUnreadCounts) {
    AppTestEnvironment env;
    env.app().setUserMobile("13800000003");
    // Q0 to Q16 go in; Q0 to Q14 must come back in the same order.
    const Json given = rows(17);
    env.app().cacheQuestionListBlogByArray(given, 1);
    EXPECT_EQ(given.size(), 17u);  // the caller's list is left whole

    const Json read = env.app().getCacheQuestionBlogListByType(1);
    // Fatal on a wrong size, so the loop below does not index rows that are not there.
    ASSERT_EQ(read.size(), 15u);
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(read[i]["question_id"], "Q" + std::to_string(i));
        EXPECT_EQ(read[i]["asker"], "王");
        EXPECT_FALSE(read[i].contains("Look"));
    }
    // Pins the folder and the file name, mobile before kind; under a changed name, lists already
    // kept would no longer be found.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(env.documents()) / "Vesko-TD" /
                                        "Vesko-QuestionDataList" /
                                        "13800000003-1-CacheBlogMsg.plist"));
}

TEST(TDQuestion, KindsAndUsersHaveFilesOfTheirOwn) {
    AppTestEnvironment env;
    env.app().setUserMobile("13800000003");
    EXPECT_EQ(env.app().getCacheQuestionBlogListByType(2), Json::array());  // never written
    env.app().cacheQuestionListBlogByArray(rows(2), 1);
    env.app().cacheQuestionListBlogByArray(rows(1), 2);
    env.app().setUserMobile("13800000001");
    // The first user also has a kind 1 list, so a file name without the mobile would overwrite it
    // here.
    env.app().cacheQuestionListBlogByArray(Json(), 1);  // nothing to keep: an empty list
    EXPECT_EQ(env.app().getCacheQuestionBlogListByType(1), Json::array());

    // Back to the first user: both lists still have their rows, so the empty list went to another
    // file.
    env.app().setUserMobile("13800000003");
    EXPECT_EQ(env.app().getCacheQuestionBlogListByType(1).size(), 2u);
    EXPECT_EQ(env.app().getCacheQuestionBlogListByType(2).size(), 1u);
}

TEST(TDQuestion, ServerNullsAndBrokenFilesNeverLoseTheList) {
    AppTestEnvironment env;
    env.app().setUserMobile("13800000003");
    // A null member (which a property list cannot hold) is left out, not the row.
    env.app().cacheQuestionListBlogByArray(
        Json::array({{{"question_id", "Q1"}, {"handler", nullptr}}}), 1);
    const Json read = env.app().getCacheQuestionBlogListByType(1);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0], (Json{{"question_id", "Q1"}}));

    // This path must match the one the cache builds, or the read below would pass merely because
    // there is no file for kind 2.
    const auto file = std::filesystem::path(env.documents()) / "Vesko-TD" /
                      "Vesko-QuestionDataList" / "13800000003-2-CacheBlogMsg.plist";
    ASSERT_TRUE(foundation::files::writeAtomically(file, "not a list").isOk());
    EXPECT_EQ(env.app().getCacheQuestionBlogListByType(2), Json::array());
}

}  // namespace
