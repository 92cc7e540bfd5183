// The forum's screens driven as a user would, against a forum the test
// answers, with snapshots (UPDATE_SNAPSHOTS=1 rewrites them).

#include <gtest/gtest.h>

#include "community/TDMessageTabbarViewController.h"
#include "community/detail/CommentBar.h"
#include "community/detail/TDChatDetailViewController.h"
#include "community/forum/NewPostSubmission.h"
#include "community/forum/TDChatTableViewCell.h"
#include "community/forum/TalkListScreen.h"
#include "community/me/MyEntriesScreen.h"
#include "community/testing/CommunityTest.h"
#include "media/VHPhotoBrowser.h"
#include "platform/render/PangoTextMeasurer.h"
#include "platform/render/testing/SnapshotAssertion.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextMeasurer.h"
#include "platform/ui/Window.h"
#include "ui/controls/EmptyListNote.h"

namespace community {
namespace {

using foundation::Json;
using net::RestOp;

// Points at a picture in the source tree, so that the screens load their images from disk and need
// no network.
std::string picture(const char* name) {
    return std::string("file://") + APP_SOURCE_DIR + "/shell/resources/images/" + name;
}

// Cycles through six pictures with the original one step ahead of the thumbnail: entry 2 uses
// names[2] and names[3], entry 5 uses names[5] and names[0]. The two addresses of an entry always
// differ, so a test can tell which of them was opened.
Json pictures(int n) {
    static const char* names[] = {"selSupport@2x.png", "chat@2x.png", "selChat@2x.png",
                                  "FM_wechat_icon@2x.png", "questionComment@2x.png", "myComment@2x.png"};
    Json list = Json::array();
    for (int i = 0; i < n; ++i)
        list.push_back({{"thumbnail", picture(names[i % 6])}, {"original", picture(names[(i + 1) % 6])}});
    return list;
}

// Makes a post in the shape of the server's answers, with flags and counts as texts. TYPE holds
// whether the reader likes the post, "1" meaning yes. The post has no comments until withComments
// adds them.
Json talk(const std::string& id, const std::string& phone, const std::string& name, const std::string& text,
          int pictureCount = 0, const char* anonymous = "0", const char* liked = "0", const char* likes = "0") {
    return {{"THEME_ID", id},
            {"PHONE_NO", phone},
            {"ISSUER_NAME", name},
            {"ISSUER_DEPT", "网络部"},
            {"IS_ANONYMITY", anonymous},
            {"TALK_DESC", text},
            {"PIC_URL", pictures(pictureCount)},
            {"CREATE_DATE", "2026-12-13 09:30:00"},
            {"TYPE", liked},
            {"PRAISE_COUNT", likes},
            {"COMMENT_COUNT", "0"},
            {"COMMENT", Json::array()}};
}

// Works on its own copy, so the caller's post stays as it was. The count is set to n and not added
// to, so the post passed in should have no comments yet.
Json withComments(Json post, int n) {
    for (int i = 0; i < n; ++i)
        post["COMMENT"].push_back({{"COMMENT_NAME", i % 2 ? "刘洋" : "王芳"}, {"COMMENT_DESC", "评论" + std::to_string(i + 1)}});
    post["COMMENT_COUNT"] = std::to_string(n);
    return post;
}

// Puts a screen in a window over the server, prompts and context of the base class. Requests wait
// until the test answers them, which lets a test act while one is still open.
class ForumScreens : public testing::CommunityTest {
  protected:
    ForumScreens() : font_(render::PangoTextMeasurer::create().value()) {}

    ::testing::AssertionResult matches(const std::string& name) {
        return render::testing::snapshotMatches(*window, APP_TEST_DATA_DIR, name);
    }
    // Replaces the navigation controller and the window of an earlier call, so a test can loop
    // over cases and show a new screen in each.
    void show(std::shared_ptr<ui::ViewController> root) {
        nav = std::make_shared<ui::NavigationController>(std::move(root));
        window = ui.showWindow(nav);
        ui.advance(1);
    }
    // Answers the waiting request of `op` with one page of rows under the member name that this
    // request uses. It returns void because ASSERT_TRUE requires that; a failure ends this helper
    // but not the test that called it.
    void answerPage(RestOp op, const char* member, std::vector<Json> rows) {
        ASSERT_TRUE(server->answerOp(op, {{"status", "0"}, {member, Json(rows)}}));
        ui.advance(1);
    }
    // Null when the row has no cell or one of another type, so callers check it before pressing
    // its buttons.
    TDChatTableViewCell* row(TalkListScreen& list, int index) {
        return dynamic_cast<TDChatTableViewCell*>(list.tableListView()->cellForRow(ui::IndexPath(0, index)));
    }

    // Declared before nav and window, so it is destroyed after them and text can still be measured
    // while they go.
    ui::ScopedTextMeasurer font_;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<ui::Window> window;
};

TEST(ForumCells, HeightsFollowTextPicturesAndComments) {
    // An empty post is 110 high and each started row of three pictures adds 80, so four pictures
    // give 110 + 160 = 270. Two comments add 66 and five add 150, although at most three are
    // shown. The grid is 85 wide for each column, up to 255.
    struct Case {
        int pictures;
        int comments;
        double height;
        double gridWidth;
    } cases[] = {
        {0, 0, 110, 0}, {1, 0, 190, 85}, {3, 0, 190, 255}, {4, 0, 270, 255},
        {9, 0, 350, 255}, {0, 5, 260, 0}, {7, 2, 110 + 240 + 66, 255},
    };
    // These cell tests run without the fixture, so the one that compares heights sets up its own
    // measurer.
    ui::ScopedTextMeasurer font(render::PangoTextMeasurer::create().value());
    for (const Case& c : cases) {
        // The post's text is left empty so that pictures and comments alone account for the
        // differences in height.
        const Json post = withComments(talk("T1", "13800000002", "王芳", "", c.pictures), c.comments);
        EXPECT_EQ(TDChatTableViewCell::getCellHeight(post, 320), c.height) << c.pictures << "/" << c.comments;
        TDChatTableViewCell cell;
        cell.setFrame({0, 0, 320, c.height});
        cell.getProjectfrom({post}, 0, false, testing::kMe);
        EXPECT_EQ(cell.iconCollectionView()->frame().width(), c.gridWidth);
        EXPECT_EQ(cell.shownComments(), std::min(c.comments, 3));
    }
}

// The writer's name and department are words: of another type they show as
// empty texts, and the anonymous mark stands alone.
TEST(ForumCells, OnlyTextsNameTheWriter) {
    for (const Json& value : {Json(15), Json::array({1}), Json{{"a", 1}}, Json(nullptr)}) {
        SCOPED_TRACE(value.dump());
        for (const char* anonymous : {"0", "1"}) {
            // The post is the reader's own, because that is the case where an anonymous post would
            // show the name in front of the mark. On somebody else's the mark stands alone anyway,
            // and the test would prove nothing.
            Json post = talk("T1", testing::kMe, "张伟", "x", 0, anonymous);
            post["ISSUER_NAME"] = value;
            post["ISSUER_DEPT"] = value;
            TDChatTableViewCell cell;
            cell.setFrame({0, 0, 320, 110});
            cell.getProjectfrom({post}, 0, true, testing::kMe);
            // The std::string makes this compare characters; two const char pointers would be
            // compared by address.
            EXPECT_EQ(cell.perNameLabel()->text(), anonymous == std::string("0") ? "" : "(匿名)");
            EXPECT_EQ(cell.perSepartLabel()->text(), "");
        }
    }
}

TEST(ForumCells, AnonymityShowsTheWriterOnlyToThemselves) {
    // The cases are a signed post by someone else, an anonymous one that arrives without a phone
    // number, and the reader's own anonymous one. The last shows the name with the mark and the
    // department, yet still the default avatar, so the picture does not depend on who is reading.
    struct Case {
        const char* phone;
        const char* anonymous;
        const char* name;
        const char* dept;
        bool defaultAvatar;
    } cases[] = {
        {"13800000002", "0", "王芳", "网络部", false},
        {"", "1", "(匿名)", "...", true},
        {testing::kMe, "1", "张伟(匿名)", "网络部", true},
    };
    for (const Case& c : cases) {
        TDChatTableViewCell cell;
        cell.setFrame({0, 0, 320, 110});
        cell.getProjectfrom({talk("T1", c.phone, c.phone == std::string(testing::kMe) ? "张伟" : "王芳", "x", 0,
                                  c.anonymous, "1")},
                            0, true, testing::kMe);
        EXPECT_EQ(cell.perNameLabel()->text(), c.name);
        EXPECT_EQ(cell.perSepartLabel()->text(), c.dept);
        EXPECT_EQ(cell.showsDefaultAvatar(), c.defaultAvatar);
        // Follows from the "1" passed as the liked flag in each case.
        EXPECT_EQ(cell.likeImage(), "selSupport.png");
        // The detail shows the counters itself.
        EXPECT_TRUE(cell.supportLabel()->isHidden());
        EXPECT_FALSE(cell.suportBtn()->isEnabled());
    }
}

TEST_F(ForumScreens, TheForumTabPagesLikesAndOpensAPost) {
    auto tabs = std::make_shared<TDMessageTabbarViewController>(context());
    show(tabs);
    tabs->tapTab(1);
    ui.advance(1);
    ASSERT_EQ(server->count(RestOp::kChatList), 1u);
    // Compares the whole set of fields, so an extra or missing parameter fails as well as a wrong
    // value.
    EXPECT_EQ(server->last().fields, (Json{{"page", "1"}, {"page_size", "8"}}));
    answerPage(RestOp::kChatList, "showTalkList",
               {talk("T3", "13800000002", "王芳", "周末机房割接，大家注意备份配置。", 4, "0", "0", "2"),
                withComments(talk("T2", "", "匿名用户", "食堂的新菜不错", 0, "1"), 4),
                talk("T1", testing::kMe, "张伟", "新来的同事请多关照", 1, "1", "1", "1")});
    auto* list = dynamic_cast<TDChatViewController*>(tabs->selectedViewController());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->dataSource().size(), 3u);
    EXPECT_TRUE(matches("forum_list"));

    // The like of row 0 (tag 10000); a pull-down meanwhile moves the post.
    auto* first = row(*list, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->suportBtn()->tag(), 10000);
    first->suportBtn()->sendActions(ui::ControlEvent::TouchUpInside);
    first->suportBtn()->sendActions(ui::ControlEvent::TouchUpInside);  // a double tap likes once
    EXPECT_EQ(server->count(RestOp::kSupportChatList), 1u);
    EXPECT_EQ(server->last().fields, (Json{{"theme_id", "T3"}, {"status", "1"}, {"type", "3"}}));
    // The like is still unanswered when the list reloads, and T3 moves from row 0 to row 1 under
    // it. The answer has to be applied by the post's id: the row remembered from the tap now holds
    // T4.
    list->refresh();
    answerPage(RestOp::kChatList, "showTalkList",
               {talk("T4", "13800000004", "刘洋", "新帖"), talk("T3", "13800000002", "王芳", "周末机房割接", 4, "0", "0", "2")});
    ASSERT_TRUE(server->answerOp(RestOp::kSupportChatList, {{"status", "0"}}));
    // T4, now in the tapped row, stays unliked, while T3 turns liked and its count goes from 2 to
    // 3.
    EXPECT_EQ(list->dataSource()[0]["TYPE"], "0");
    EXPECT_EQ(list->dataSource()[1]["TYPE"], "1");
    EXPECT_EQ(list->dataSource()[1]["PRAISE_COUNT"], "3");

    // A thumbnail opens the browser over the originals; a row opens the post.
    row(*list, 1)->iconCollectionView()->collectionDelegate()->didSelectItem(*row(*list, 1)->iconCollectionView(),
                                                                              ui::IndexPath(0, 2));
    ui.advance(1);
    auto browser = photos::VHPhotoBrowser::shownOver(*nav);
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->currentPhotoIndex(), 2u);
    ASSERT_EQ(browser->photos()->size(), 4u);
    // The thumbnail of this entry has a different address, so a browser given thumbnails would
    // fail here.
    EXPECT_EQ((*browser->photos())[2]->url, pictures(4)[2]["original"]);
    browser->backAction();
    ui.advance(1);
    list->didSelectRow(*list->tableListView(), ui::IndexPath(0, 1));
    ui.advance(1);
    auto* detail = dynamic_cast<TDChatDetailViewController*>(nav->topViewController());
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->themId(), "T3");
    EXPECT_TRUE(detail->isTalkPost());
    EXPECT_EQ(server->last().op, RestOp::kChatInfoList);
    EXPECT_EQ(server->last().fields, (Json{{"theme_id", "T3"}}));
}

// A post its writer deleted leaves the list once its opening finds it gone;
// a failed connection says nothing of the post and leaves it.
TEST_F(ForumScreens, APostFoundGoneOnOpeningLeavesTheList) {
    const struct {
        Json reply;
        foundation::Status error;
        std::size_t rowsAfter;
    } cases[] = {{Json{{"status", "1"}, {"desc", "帖子不存在"}}, foundation::Status::ok(), 1},
                 {Json(), foundation::Status::error("down"), 2}};
    // With the refusal T3 goes and one row is left; with the failed connection both rows stay. T2
    // is the last row either way, so checking the back of the list shows that the right post was
    // kept.
    for (const auto& c : cases) {
        auto tabs = std::make_shared<TDMessageTabbarViewController>(context());
        show(tabs);
        tabs->tapTab(1);
        ui.advance(1);
        answerPage(RestOp::kChatList, "showTalkList",
                   {talk("T3", "13800000002", "王芳", "周末机房割接"), talk("T2", "13800000004", "刘洋", "新帖")});
        auto* list = dynamic_cast<TDChatViewController*>(tabs->selectedViewController());
        ASSERT_NE(list, nullptr);
        list->didSelectRow(*list->tableListView(), ui::IndexPath(0, 0));
        ui.advance(1);
        // Both passes share one record of alerts, so each compares against the count it started
        // with.
        const std::size_t alertsBefore = prompts->alerts().size();
        ASSERT_TRUE(server->answerOp(RestOp::kChatInfoList, c.reply, c.error));
        ui.advance(1);
        EXPECT_EQ(prompts->alerts().size(), alertsBefore + 1);  // and says why
        ASSERT_EQ(list->dataSource().size(), c.rowsAfter) << c.reply.dump();
        EXPECT_EQ(list->dataSource().back()["THEME_ID"], "T2");
        // The table is asked as well as the data, since removing the post without telling the
        // table would leave a stale row.
        EXPECT_EQ(list->tableListView()->numberOfRows(0), static_cast<int>(c.rowsAfter));
    }
}

// The last post found gone leaves a list that says it is empty.
TEST_F(ForumScreens, TheLastPostFoundGoneLeavesTheListSayingItIsEmpty) {
    auto tabs = std::make_shared<TDMessageTabbarViewController>(context());
    show(tabs);
    tabs->tapTab(1);
    ui.advance(1);
    answerPage(RestOp::kChatList, "showTalkList",
               {talk("T3", "13800000002", "王芳", "周末机房割接")});
    auto* list = dynamic_cast<TDChatViewController*>(tabs->selectedViewController());
    ASSERT_NE(list, nullptr);
    // The note is absent while there is a row, so finding it later shows that the removal brought
    // it up.
    EXPECT_EQ(controls::emptyListNote(*list->tableListView()), nullptr);
    list->didSelectRow(*list->tableListView(), ui::IndexPath(0, 0));
    ui.advance(1);
    ASSERT_TRUE(server->answerOp(RestOp::kChatInfoList, {{"status", "1"}, {"desc", "帖子不存在"}}));
    ui.advance(1);
    ASSERT_TRUE(list->dataSource().empty());
    ASSERT_NE(controls::emptyListNote(*list->tableListView()), nullptr);
    EXPECT_EQ(controls::emptyListNote(*list->tableListView())->text(), "暂无八卦");
}

// One's own new post is in the list as soon as it was accepted.
TEST_F(ForumScreens, ANewPostShowsInTheListAtOnce) {
    auto tabs = std::make_shared<TDMessageTabbarViewController>(context());
    show(tabs);
    tabs->tapTab(1);
    ui.advance(1);
    answerPage(RestOp::kChatList, "showTalkList", {talk("T3", "13800000002", "王芳", "周末机房割接")});
    auto* list = dynamic_cast<TDChatViewController*>(tabs->selectedViewController());
    ASSERT_NE(list, nullptr);

    // The submission is made on its own and is never handed the list; the two share just the
    // context. What reaches the list therefore has to come through that.
    auto submission = std::make_shared<NewPostSubmission>(context());
    std::vector<std::string> told;
    submission->start("新来的同事请多关照", false, {}, nullptr,
                      [&](const NewPostSubmission::Outcome& o) { told.push_back(o.message); });
    ASSERT_TRUE(server->answerOp(RestOp::kAddContent, {{"status", "0"}}));
    EXPECT_EQ(told, std::vector<std::string>{"吐槽成功"});
    // The first page was answered above and answered requests are not counted, so this one is a
    // new request, sent without the test calling refresh.
    ASSERT_EQ(server->count(RestOp::kChatList), 1u);
    EXPECT_EQ(server->last().fields["page"], "1");
    answerPage(RestOp::kChatList, "showTalkList",
               {talk("T4", testing::kMe, "张伟", "新来的同事请多关照"), talk("T3", "13800000002", "王芳", "周末机房割接")});
    // Two rows and not three: the reloaded first page replaces the old rows, so T3 does not appear
    // twice.
    ASSERT_EQ(list->dataSource().size(), 2u);
    EXPECT_EQ(list->dataSource()[0]["THEME_ID"], "T4");
}

TEST_F(ForumScreens, APostShowsItselfAboveItsComments) {
    // Nine pictures fill the grid. The two comments inside the post are not the rows below it;
    // those come from the separate comment list.
    Json post = withComments(talk("T9", "13800000002", "王芳", "机房新设备上架，拍了几张照片。", 9, "0", "0", "3"), 2);
    show(makeTalkPostDetail(context(), "T9"));
    auto* detail = dynamic_cast<TDChatDetailViewController*>(nav->topViewController());
    ASSERT_NE(detail, nullptr);
    // The comments are asked for once the post has arrived, so this answer has to come before the
    // checks on the next request.
    ASSERT_TRUE(server->answerOp(RestOp::kChatInfoList, {{"status", "0"}, {"showTalkMoreMessage", post}}));
    EXPECT_EQ(server->last().op, RestOp::kCommentList);
    EXPECT_EQ(server->last().fields, (Json{{"trash_id", "T9"}, {"type", "5"}, {"start", "1"}, {"row", "10"}}));
    Json comments = Json::array({{{"COMMENT_ID", "C1"}, {"PHONE_NO", "13800000004"}, {"IS_ANONYMITY", "0"},
                                  {"COMMENTATOR_NAME", "刘洋"}, {"DEPT", "运维部"}, {"ROLE_TYPE", "2"},
                                  {"COMMENT_DESC", "设备很整齐"}, {"CREATE_DATE", "2026-12-13 10:00:00"}},
                                 {{"COMMENT_ID", "C2"}, {"PHONE_NO", testing::kMe}, {"IS_ANONYMITY", "0"},
                                  {"COMMENTATOR_NAME", "张伟"}, {"DEPT", "网络部"}, {"ROLE_TYPE", "3"},
                                  {"COMMENT_DESC", "辛苦了"}, {"CREATE_DATE", "2026-12-13 10:05:00"}}});
    ASSERT_TRUE(server->answerOp(RestOp::kCommentList, {{"status", "0"}, {"comment_list", comments}}));
    ui.advance(1);
    EXPECT_EQ(detail->title(), "王芳的八卦");
    // One row for the post itself and one for each of the two comments.
    EXPECT_EQ(detail->tableDetaileView()->numberOfRows(0), 3);
    EXPECT_EQ(detail->supportLabel()->text(), "(3)");
    EXPECT_TRUE(matches("talk_post_nine_pictures"));

    // Like: the post's state decides; the counts come back with the post.
    detail->addSupportForChat();
    EXPECT_EQ(server->last().fields, (Json{{"theme_id", "T9"}, {"status", "1"}, {"type", "3"}}));
    ASSERT_TRUE(server->answerOp(RestOp::kSupportChatList, {{"status", "0"}}));
    // The test changes its own copy to play the server's new state. The screen gets the count of 4
    // from the second fetch of the post, which follows the accepted like.
    post["TYPE"] = "1";
    post["PRAISE_COUNT"] = "4";
    ASSERT_TRUE(server->answerOp(RestOp::kChatInfoList, {{"status", "0"}, {"showTalkMoreMessage", post}}));
    EXPECT_EQ(detail->supportLabel()->text(), "(4)");
    EXPECT_EQ(detail->likeImage(), "selSupport.png");
    EXPECT_EQ(server->count(RestOp::kCommentList), 0u);  // the comments stay

    // A comment names the post's writer.
    detail->writeBar()->contentText()->setText("真不错");
    detail->writeBar()->send();
    EXPECT_EQ(server->last().fields["target_phone"], "13800000002");
    EXPECT_EQ(server->last().fields["type"], "5");
    EXPECT_EQ(server->last().fields["talk_id"], "T9");
}

TEST_F(ForumScreens, MyPostsDeleteByIdAndWaitWhileAPageLoads) {
    show(std::make_shared<TDMyChatViewController>(context()));
    auto* mine = dynamic_cast<TDMyChatViewController*>(nav->topViewController());
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->title(), "我的八卦");
    EXPECT_EQ(prompts->waiting(), "加载中...");
    ASSERT_EQ(server->last().op, RestOp::kMyChatList);
    answerPage(RestOp::kMyChatList, "showMyTalkList",
               {talk("T5", testing::kMe, "张伟", "今天的巡检顺利完成。", 2),
                withComments(talk("T4", testing::kMe, "张伟", "有没有人一起打球？", 0, "1"), 1)});
    EXPECT_FALSE(prompts->waiting());
    auto* second = row(*mine, 1);
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(second->deleteBtn()->isHidden());
    // The tag is 23000 plus the row, here row 1.
    EXPECT_EQ(second->deleteBtn()->tag(), 23001);
    EXPECT_TRUE(matches("my_posts"));

    second->deleteBtn()->sendActions(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(server->last().fields, (Json{{"trash_id", "T4"}}));
    // A refused delete keeps the row and says why.
    ASSERT_TRUE(server->answerOp(RestOp::kDeleteMyChatList, {{"status", "2"}, {"desc", "不是您的帖子"}}));
    EXPECT_EQ(prompts->alerts().back().message, "不是您的帖子");
    EXPECT_EQ(mine->dataSource().size(), 2u);
    // Tries the same row again after the refusal, so a refused delete must not block a later one.
    // The call for row 5 has to leave both the list and the pending request alone.
    mine->deleteChatList(1);
    mine->deleteChatList(5);  // beyond the list: nothing
    ASSERT_TRUE(server->answerOp(RestOp::kDeleteMyChatList, {{"status", "0"}}));
    ASSERT_EQ(mine->dataSource().size(), 1u);
    EXPECT_EQ(mine->dataSource()[0]["THEME_ID"], "T5");
}

// A list the server has nothing in says so, in its own words; a page with
// rows takes the note away.
TEST_F(ForumScreens, AnEmptyListSaysItIsEmpty) {
    // Each case makes a screen and names its request, the member holding its rows and the note it
    // shows. Returning the common base lets one loop drive the forum, the reader's posts and both
    // kinds of entries.
    struct Case {
        const char* name;
        std::function<std::shared_ptr<TalkListScreen>()> make;
        RestOp op;
        const char* member;
        const char* note;
    };
    const Case cases[] = {
        {"the forum", [this] { return std::make_shared<TDChatViewController>(context()); }, RestOp::kChatList,
         "showTalkList", "暂无八卦"},
        {"my posts", [this] { return std::make_shared<TDMyChatViewController>(context()); },
         RestOp::kMyChatList, "showMyTalkList", "暂无八卦"},
        {"my comments",
         [this] { return std::make_shared<MyEntriesScreen>(context(), MyEntriesScreen::Kind::Comments); },
         RestOp::kMyCommentList, "comment_list", "暂无评论"},
        {"my answers",
         [this] { return std::make_shared<MyEntriesScreen>(context(), MyEntriesScreen::Kind::Answers); },
         RestOp::kMyAnswerList, "answer_list", "暂无回答"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto list = c.make();
        show(list);
        ui.advance(1);
        answerPage(c.op, c.member, {});
        // Ends the test here if there is no note, because the next line reads its text through the
        // pointer.
        ASSERT_NE(controls::emptyListNote(*list->tableListView()), nullptr);
        EXPECT_EQ(controls::emptyListNote(*list->tableListView())->text(), c.note);
        list->refresh();
        // The same talk record serves the comment and answer screens too; what takes the note away
        // is that a row came, whatever its members are.
        answerPage(c.op, c.member, {talk("T9", testing::kMe, "张伟", "有内容了")});
        EXPECT_EQ(controls::emptyListNote(*list->tableListView()), nullptr);
    }
}

}  // namespace
}  // namespace community
