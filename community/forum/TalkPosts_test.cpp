/*
 * Checks TalkPosts against a fake server that holds calls until the test answers them, so replies
 * can be made to arrive late or after the list has changed. The fixture supplies a forum list, and
 * post() and page() build the records for it. A virtual clock stands in for real time, because the
 * like guard depends on the time between taps. The tests cover paging and its failures, dropped
 * pages, removal of vanished posts, and likes and deletes applied by id.
 */
#include "community/forum/TalkPosts.h"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/foundation/Clock.h"

#include "community/testing/FakeCommunityServer.h"

namespace community {
namespace {

using foundation::Json;
using foundation::Status;
using net::RestOp;
using testing::FakeCommunityServer;

// The like count is text here; a numeric count is tried separately in
// ALikeIsTakenBackOnlyWhenTheServerAgrees.
Json post(const std::string& id, const char* liked = "0", const char* likes = "0") {
    return {{"THEME_ID", id}, {"TYPE", liked}, {"PRAISE_COUNT", likes}, {"TALK_DESC", "帖子" + id}};
}

// Status "0" marks the reply as a success; the failing replies below use "1". The member name has
// to match the list's source, or no rows would be read.
Json page(std::initializer_list<const char*> ids, const char* member = "showTalkList") {
    Json list = Json::array();
    for (const char* id : ids)
        list.push_back(post(id));
    return {{"status", "0"}, {member, list}};
}

class TalkPostsTest : public ::testing::Test {
  protected:
    // Runs before the members are destroyed, so calls left unanswered are dropped while the list
    // and the server still exist.
    ~TalkPostsTest() override { server->calls.clear(); }
    std::vector<std::string> ids() const {
        std::vector<std::string> out;
        for (const Json& p : posts.dataSource())
            out.push_back(p["THEME_ID"]);
        return out;
    }
    // Taps a double click apart unless the test moves the clock on.
    void later() { clock.clock().advance(std::chrono::seconds(1)); }
    // Declared first, so virtual time is in place before the list is built and lasts until after
    // it is destroyed.
    foundation::ScopedVirtualClock clock;
    std::shared_ptr<FakeCommunityServer> server = std::make_shared<FakeCommunityServer>();
    TalkPosts posts{server, TalkPosts::forum()};
};

// The steps share one list, so each starts from the rows and page number that the step before left
// behind; their order matters.
TEST_F(TalkPostsTest, PagesAppendAndAFailureStepsThePageBack) {
    enum class Do { kRefresh, kMore };
    struct Step {
        Do action;
        const char* asked;  // the page asked for
        Json reply;
        Status error;
        std::vector<std::string> ids;
        std::int64_t pageAfter;
    } steps[] = {
        {Do::kRefresh, "1", page({"T9", "T8"}), {}, {"T9", "T8"}, 1},
        {Do::kMore, "2", page({"T7"}), {}, {"T9", "T8", "T7"}, 2},
        // An empty page appends nothing and keeps the page number: the next
        // "more" asks for a further page.
        {Do::kMore, "3", page({}), {}, {"T9", "T8", "T7"}, 3},
        {Do::kMore, "4", Json(), Status::error("offline"), {"T9", "T8", "T7"}, 3},
        {Do::kMore, "4", {{"status", "1"}, {"desc", "忙"}}, {}, {"T9", "T8", "T7"}, 3},
        {Do::kRefresh, "1", page({"T10", "T9"}), {}, {"T10", "T9"}, 1},
        // A failed first page leaves 0: the next "more" asks for page 1.
        {Do::kRefresh, "1", Json(), Status::error("offline"), {}, 0},
        {Do::kMore, "1", page({"T10"}), {}, {"T10"}, 1},
    };
    for (const Step& step : steps) {
        if (step.action == Do::kRefresh)
            posts.refresh(nullptr);
        else
            posts.loadMore(nullptr);
        // The request is checked before it is answered, as the page number may step back once the
        // reply is in.
        ASSERT_EQ(server->last().op, RestOp::kChatList);
        EXPECT_EQ(server->last().fields, (Json{{"page", step.asked}, {"page_size", "8"}}));
        server->answer(step.reply, step.error);
        EXPECT_EQ(ids(), step.ids) << "page " << step.asked;
        EXPECT_EQ(posts.pageNum(), step.pageAfter) << "page " << step.asked;
    }
}

// Leaves page 2 unanswered, refreshes, and then answers both calls in the order they were sent.
// Only the rows of the second answer may appear.
TEST_F(TalkPostsTest, APullDownDropsThePagesAskedForBeforeIt) {
    posts.refresh(nullptr);
    server->answer(page({"T9"}));
    posts.loadMore(nullptr);
    posts.loadMore(nullptr);  // one page on its way at a time
    // The first page has been answered and the second loadMore() was ignored, so a single call is
    // waiting.
    EXPECT_EQ(server->calls.size(), 1u);
    posts.refresh(nullptr);
    EXPECT_TRUE(posts.dataSource().empty());
    server->answer(page({"T5"}));  // page 2 of the old list
    server->answer(page({"T10", "T9"}));
    EXPECT_EQ(ids(), (std::vector<std::string>{"T10", "T9"}));
}

TEST_F(TalkPostsTest, MyPostsComeFromTheirOwnMethod) {
    // A second list on the same server, whose rows come under another member name. A list reading
    // the wrong member would stay empty.
    TalkPosts mine{server, TalkPosts::mine()};
    mine.refresh(nullptr);
    EXPECT_EQ(server->last().op, RestOp::kMyChatList);
    server->answer(page({"T3"}, "showMyTalkList"));
    ASSERT_EQ(mine.dataSource().size(), 1u);
}

TEST_F(TalkPostsTest, AGonePostLeavesWithTheCommentsWrittenOnIt) {
    posts.refresh(nullptr);
    server->answer(page({"T3", "T2"}));
    EXPECT_TRUE(posts.forget("T3"));
    // T9 is not in the list and the empty id names no post, so both calls below must report that
    // nothing went.
    EXPECT_EQ(ids(), std::vector<std::string>{"T2"});
    EXPECT_FALSE(posts.forget("T9"));
    EXPECT_FALSE(posts.forget(""));

    // The user's comments: one on the post ("5"), one on an answer ("9")
    // whose id happens to be the same.
    TalkPosts comments{server, {RestOp::kMyCommentList, "comment_list"}};
    comments.refresh(nullptr);
    server->answer({{"status", "0"},
                    {"comment_list", Json::array({{{"COMMENT_ID", "C1"}, {"TALK_ID", "T3"}, {"OPR_TYPE", "5"}},
                                                  {{"COMMENT_ID", "C2"}, {"TALK_ID", "T3"}, {"OPR_TYPE", "9"}}})}});
    ASSERT_EQ(comments.dataSource().size(), 2u);
    // C1 goes because its TALK_ID is T3 and its OPR_TYPE is "5". C2 has the same TALK_ID but type
    // "9", so it has to stay.
    EXPECT_TRUE(comments.forget("T3"));
    ASSERT_EQ(comments.dataSource().size(), 1u);
    EXPECT_EQ(comments.dataSource()[0]["COMMENT_ID"], "C2");
}

// Like and delete replies find their post by id when they arrive.
TEST_F(TalkPostsTest, LikeAndDeleteRepliesApplyToThePostByItsId) {
    // meanwhile runs after the like and the delete are sent and before either is answered, which
    // is when the rows may change under them.
    struct Case {
        const char* name;
        std::function<void(TalkPosts&, FakeCommunityServer&)> meanwhile;
        std::vector<std::string> idsAfterDelete;
    } cases[] = {
        {"nothing changed", [](TalkPosts&, FakeCommunityServer&) {}, {"T1", "T3"}},
        {"the list was pulled down and T2 moved",
         [](TalkPosts& p, FakeCommunityServer& s) {
             p.refresh(nullptr);
             s.answerOp(RestOp::kChatList, page({"T0", "T1", "T2", "T3"}));
         },
         {"T0", "T1", "T3"}},
        {"T2 is gone",
         [](TalkPosts& p, FakeCommunityServer& s) {
             p.refresh(nullptr);
             s.answerOp(RestOp::kChatList, page({"T1", "T3"}));
         },
         {"T1", "T3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a list of its own, so likes and tap times from one case do not reach the
        // next.
        TalkPosts p{server, TalkPosts::forum()};
        p.refresh(nullptr);
        Json first = page({"T1", "T2", "T3"});
        // Index 1 is T2. Its count of 4 differs from the 0 that a refreshed page brings, which
        // shows later which record the like was applied to.
        first["showTalkList"][1]["PRAISE_COUNT"] = "4";
        server->answer(first);
        std::optional<std::size_t> likedRow, deletedRow;
        p.like("T2", [&](std::optional<std::size_t> row, const Json&, const Status&) { likedRow = row; });
        EXPECT_EQ(server->last().fields, (Json{{"theme_id", "T2"}, {"status", "1"}, {"type", "3"}}));
        p.remove("T2", [&](std::optional<std::size_t> row, const Json&, const Status&) { deletedRow = row; });
        EXPECT_EQ(server->last().fields, (Json{{"trash_id", "T2"}}));
        c.meanwhile(p, *server);
        // Two calls are waiting, so the answer is picked by operation. The like is answered first,
        // while T2 can still be in the list.
        ASSERT_TRUE(server->answerOp(RestOp::kSupportChatList, {{"status", "0"}}));
        if (const auto row = p.rowOf("T2")) {
            EXPECT_EQ(likedRow, row);
            EXPECT_EQ(p.dataSource()[*row]["TYPE"], "1");
            // Unmoved, T2 is in row 1 and goes from 4 to 5. After the pull-down it is in row 2
            // with a fresh count of 0, which becomes 1.
            EXPECT_EQ(p.dataSource()[*row]["PRAISE_COUNT"], *row == 1 ? "5" : "1");
        } else {
            EXPECT_FALSE(likedRow);
        }
        // No other post was touched.
        for (const Json& other : p.dataSource())
            if (other["THEME_ID"] != "T2")
                EXPECT_EQ(other["TYPE"], "0");
        // When T2 has already gone, a successful delete must take no other row in its place, so T1
        // and T3 remain.
        ASSERT_TRUE(server->answerOp(RestOp::kDeleteMyChatList, {{"status", "0"}}));
        std::vector<std::string> after;
        for (const Json& x : p.dataSource())
            after.push_back(x["THEME_ID"]);
        EXPECT_EQ(after, c.idsAfterDelete);
    }
}

// Starts from a liked post, so the tap asks for status "0". The refused call must leave the row as
// it was; the accepted one brings the count from 1 to 0.
TEST_F(TalkPostsTest, ALikeIsTakenBackOnlyWhenTheServerAgrees) {
    posts.refresh(nullptr);
    Json first = page({"T1"});
    first["showTalkList"][0]["TYPE"] = "1";
    first["showTalkList"][0]["PRAISE_COUNT"] = "1";
    server->answer(first);
    posts.like("T1", nullptr);
    EXPECT_EQ(server->last().fields["status"], "0");
    server->answer({{"status", "1"}, {"desc", "不行"}});
    EXPECT_EQ(posts.dataSource()[0]["TYPE"], "1");
    // Moves a second on, so that the next tap counts as a new click and not as the second half of
    // a double click.
    later();
    posts.like("T1", nullptr);
    server->answerOk();
    EXPECT_EQ(posts.dataSource()[0]["TYPE"], "0");
    EXPECT_EQ(posts.dataSource()[0]["PRAISE_COUNT"], "0");
    // A missing TYPE counts as not liked.
    EXPECT_EQ(TalkPosts::liked(Json{{"PRAISE_COUNT", 2}}, "1")["PRAISE_COUNT"], "3");
}

// A double or triple click is one click's worth of intent, however fast the
// server answers between the taps; a tap a moment later is a click of its own.
TEST_F(TalkPostsTest, ADoubleClickLikesOnce) {
    // In the slow triple the last tap comes 0.8 s after the one that was sent, yet it is
    // swallowed, being only 0.4 s after the tap before it. Two taps 0.8 s apart both count, so the
    // like is given and taken back, ending at "0".
    const struct {
        const char* label;
        std::vector<double> tapsAt;  // seconds
        std::size_t sent;
        const char* liked;
        const char* count;
    } cases[] = {
        {"double", {0, 0.2}, 1, "1", "1"},
        {"triple", {0, 0.2, 0.4}, 1, "1", "1"},
        {"slow triple", {0, 0.4, 0.8}, 1, "1", "1"},
        {"two clicks", {0, 0.8}, 2, "0", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The cases share one list and one post id, so the clock moves on to keep the last tap of
        // one case apart from the first of the next.
        later();
        posts.refresh(nullptr);
        server->answer(page({"T1"}));
        ASSERT_TRUE(server->calls.empty());
        std::size_t sent = 0;
        double at = 0;
        for (double tap : c.tapsAt) {
            // The table gives times from the start of the case, while the clock moves by steps:
            // from 0.4 to 0.8 it advances 0.4 s.
            clock.clock().advance(std::chrono::duration_cast<foundation::Clock::Duration>(
                std::chrono::duration<double>(tap - at)));
            at = tap;
            posts.like("T1", nullptr);
            // A waiting call means that this tap was sent. It is answered at once, so a later tap
            // can be held back only by its timing and not by a like still on its way.
            if (!server->calls.empty()) {
                ++sent;
                server->answerOk();  // the server answers before the next tap
            }
        }
        EXPECT_EQ(sent, c.sent);
        EXPECT_EQ(posts.dataSource()[0]["TYPE"], c.liked);
        EXPECT_EQ(posts.dataSource()[0]["PRAISE_COUNT"], c.count);
    }
}

}  // namespace
}  // namespace community
