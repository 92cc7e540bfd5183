// The community's screens driven as a user would, against a forum the test
// answers, with snapshots of each (UPDATE_SNAPSHOTS=1 rewrites them).

#include <gtest/gtest.h>

#include "community/TDMessageTabbarViewController.h"
#include "community/detail/CommentBar.h"
#include "community/detail/TDChatDetailViewController.h"
#include "community/detail/TDDiscuessTableViewCell.h"
#include "ui/controls/testing/LongTexts.h"
#include "community/detail/TDSQuareDetailViewController.h"
#include "community/detail/TDSquareDetailTableViewCell.h"
#include "community/me/MyEntriesScreen.h"
#include "community/me/SquareSettingViewController.h"
#include "community/me/TDMyInfoViewController.h"
#include "community/square/HRSearchView.h"
#include "community/square/PaidReadingPanel.h"
#include "community/square/SquareReading.h"
#include "community/square/TDQuestionSquareViewController.h"
#include "community/square/TDSquareListViewController.h"
#include "community/square/TDSquareMessListCell.h"
#include "community/testing/CommunityTest.h"
#include "community/testing/SquareFixtures.h"
#include "platform/foundation/JsonText.h"
#include "platform/render/PangoTextMeasurer.h"
#include "platform/render/testing/SnapshotAssertion.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextMeasurer.h"
#include "platform/ui/Window.h"

namespace community {
namespace {

using foundation::Json;
using net::RestOp;
using testing::answer;
using testing::featuredQuestion;
using testing::ordinaryQuestion;

// Shows the screens in a window and answers their forum calls by hand. An answered call leaves
// `server->calls`, so the counts in these tests are of calls still open, and first() and last()
// look at those alone. `nav` and `window` are members so that they outlast the helper that opens
// them.
class CommunityScreens : public testing::CommunityTest {
  protected:
    // Text is measured with Pango for as long as the fixture lives, so the row heights and the
    // snapshots rest on real text layout.
    CommunityScreens() : font_(render::PangoTextMeasurer::create().value()) {}

    ::testing::AssertionResult matches(const std::string& name) {
        return render::testing::snapshotMatches(*window, APP_TEST_DATA_DIR, name);
    }
    // The module as the found page presents it.
    std::shared_ptr<TDMessageTabbarViewController> openModule() {
        auto tabs = std::make_shared<TDMessageTabbarViewController>(context());
        nav = std::make_shared<ui::NavigationController>(tabs);
        window = ui.showWindow(nav);
        ui.advance(1);
        return tabs;
    }
    // The cast is unchecked: it holds as long as the square is the first of the module's tabs.
    TDQuestionSquareViewController& squarePage(TDMessageTabbarViewController& tabs) {
        return static_cast<TDQuestionSquareViewController&>(*tabs.viewControllers()[0]);
    }
    // An ASSERT in a void helper leaves the helper, not the test, so after a failure here the
    // calling test still runs on.
    void answerList(std::initializer_list<Json> rows) {
        ASSERT_TRUE(server->answerOp(RestOp::kSquareMessList, {{"status", "0"}, {"que_list", Json(rows)}}));
        ui.advance(1);
    }

    ui::ScopedTextMeasurer font_;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<ui::Window> window;
};

TEST_F(CommunityScreens, TheModuleOpensOnTheSquareAndFollowsItsTabs) {
    auto tabs = openModule();
    EXPECT_EQ(tabs->title(), "问题广场");
    // One call, although the square has a second segment: that one's list is asked for when it is
    // selected, not when the module opens.
    ASSERT_EQ(server->count(RestOp::kSquareMessList), 1u);
    EXPECT_EQ(server->first().fields["type"], "0");
    answerList({featuredQuestion(), ordinaryQuestion()});
    EXPECT_TRUE(matches("square_latest"));

    tabs->tapTab(1);
    ui.advance(1);
    EXPECT_EQ(tabs->title(), "八卦");
    ASSERT_EQ(tabs->navigationItem().rightBarButtonItems().size(), 1u);
    tabs->tapTab(2);
    ui.advance(1);
    EXPECT_EQ(tabs->title(), "我");
    // A button that would open nothing is not shown.
    EXPECT_TRUE(tabs->navigationItem().rightBarButtonItems().empty());
    // `is_signed` comes as the number 0 here and as the text "1" in other tests, so the page has
    // to take both forms.
    ASSERT_TRUE(server->answerOp(RestOp::kStatesForSignIn, {{"status", "0"},
                                                             {"is_signed", 0},
                                                             {"login_name", "张伟"},
                                                             {"role_type", "3"},
                                                             {"dorvi_count", "1250"}}));
    ui.advance(1);
    EXPECT_TRUE(matches("community_me"));

    // The back button forgets what was paid during the visit.
    addPaidQuestion(env.defaults(), featuredQuestion());
    // A paid question is stored just before this, since the empty list checked next would prove
    // nothing if there had been none to forget.
    tabs->backFirstPageAction();
    EXPECT_TRUE(paidQuestionIds(env.defaults()).empty());
}

// The see-through tab bar lies over the bottom of the module's lists:
// scrolled to its end, each list shows its last row whole above the bar.
TEST_F(CommunityScreens, TheLastRowScrollsClearOfTheTabBar) {
    auto tabs = openModule();
    // Five rows make the list taller than its table; the check on the content size below holds the
    // test to that.
    answerList({featuredQuestion("SQ1"), ordinaryQuestion("SQ2"), ordinaryQuestion("SQ3"),
                ordinaryQuestion("SQ4"), featuredQuestion("SQ5")});
    const ui::Rect bar = tabs->tabBar()->frame();
    auto lastRowBottom = [&](ui::TableView& table) {
        // The furthest offset is the content's height plus the bottom inset, less the table's
        // height. With 900 of content, an inset of 49 and a table of 500 that is 449, and the last
        // row ends at 451 in the table, 49 above its bottom. The max() keeps a list shorter than
        // its table at its top instead of a negative scroll.
        const double end = table.contentSize().height + table.contentInset().bottom - table.bounds().height();
        table.setContentOffset({0, std::max(end, -table.contentInset().top)});
        ui.advance(0.5);
        const int section = table.numberOfSections() - 1;
        const ui::Rect row = table.rectForRow({section, table.numberOfRows(section) - 1});
        // The row is in the table's coordinates; converted to the tabs' view it can be held
        // against the bar's frame.
        return table.convertRect(row, tabs->view()).maxY();
    };
    ui::TableView& square = *squarePage(*tabs).list(0)->tableView();
    // A list that fits its table would stay clear of the bar without any inset, and the next check
    // would then pass for nothing.
    ASSERT_GT(square.contentSize().height, square.bounds().height());
    EXPECT_LE(lastRowBottom(square), bar.y());
    tabs->tapTab(2);
    ui.advance(1);
    auto* me = dynamic_cast<TDMyInfoViewController*>(tabs->viewControllers()[2].get());
    ASSERT_NE(me, nullptr);
    // For this page the inset itself is checked, not the place of its last row.
    EXPECT_EQ(me->infoTableView()->contentInset().bottom, bar.height());
}

TEST_F(CommunityScreens, TheHottestSegmentShowsItsOwnList) {
    auto tabs = openModule();
    answerList({ordinaryQuestion()});
    auto& page = squarePage(*tabs);
    page.changeSelectPage(*page.btns()[1]);
    ui.advance(1);
    EXPECT_EQ(page.currentBtn(), page.btns()[1].get());
    EXPECT_EQ(page.lineView()->frame().x(), 160);
    ASSERT_TRUE(server->answerOp(RestOp::kSquareMessList,
                                 {{"status", "0"}, {"que_list", Json::array({featuredQuestion()})}}));
    ui.advance(1);
    // Nothing is left open, so the change of segment asked for one list and did not load the first
    // segment again.
    EXPECT_EQ(server->calls.size(), 0u);
    EXPECT_TRUE(matches("square_hottest"));
    page.changeSelectPage(*page.btns()[1]);  // already selected: nothing
    EXPECT_EQ(server->calls.size(), 0u);
}

// A "more" that fails leaves the footer to ask again, for the page after it.
TEST_F(CommunityScreens, AFailedLoadMoreAsksAgainForTheNextPage) {
    auto tabs = openModule();
    Json ten = Json::array();
    for (int i = 0; i < 10; ++i)
        ten.push_back(ordinaryQuestion(("Q" + std::to_string(i)).c_str()));
    ASSERT_TRUE(server->answerOp(RestOp::kSquareMessList, {{"status", "0"}, {"que_list", ten}}));
    ui.advance(1);
    auto* list = squarePage(*tabs).list(0);
    ASSERT_NE(list, nullptr);
    list->loadMore();
    // `start` counts pages, not rows: after ten rows the next call carries "2", not "11".
    EXPECT_EQ(server->last().fields["start"], "2");
    ASSERT_TRUE(server->answerOp(RestOp::kSquareMessList, Json(), foundation::Status::error("offline")));
    ui.advance(1);
    // The footer has to stay after the error, as it is the user's way to ask again.
    EXPECT_TRUE(list->footer().isShown());
    list->loadMore();
    EXPECT_EQ(server->last().fields["start"], "3");
}

TEST_F(CommunityScreens, APaidQuestionAsksOnceThenOpens) {
    auto tabs = openModule();
    answerList({featuredQuestion(), ordinaryQuestion()});
    auto* list = squarePage(*tabs).list(0);
    ASSERT_NE(list, nullptr);
    // The first row is the featured question, the one that has to be paid for; the tap brings up
    // the panel instead of the detail.
    list->didSelectRow(*list->tableView(), {0, 0});
    ui.advance(1);
    ASSERT_NE(list->panel(), nullptr);
    EXPECT_EQ(list->panel()->messageLabel()->attributedText()->string(), "此篇为精选知识，查看需减扣5积分");
    EXPECT_TRUE(matches("square_paid_panel"));

    list->panel()->confirmButton()->sendActions(ui::ControlEvent::TouchUpInside);
    // Paying takes two calls in turn: the balance is checked first, and with 100 against a price
    // of 5 the charge follows. Each has to be answered before the next step can be looked at.
    ASSERT_TRUE(server->answerOp(RestOp::kECoinCheck, {{"status", "0"}, {"dorvi_count", "100"}}));
    ASSERT_EQ(server->count(RestOp::kECoinUpdate), 1u);
    // The charge is sent as a change of the balance, so the price of 5 goes out as the text "-5".
    EXPECT_EQ(server->first().fields["num"], "-5");
    ASSERT_TRUE(server->answerOp(RestOp::kECoinUpdate, {{"status", "0"}}));
    ui.advance(1);
    ASSERT_EQ(nav->viewControllers().size(), 2u);
    auto* detail = dynamic_cast<TDSQuareDetailViewController*>(nav->topViewController());
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->questionId(), "SQ1");

    nav->popViewController(false);
    ui.advance(1);
    // The opened detail may have left calls of its own; they are dropped so that the second tap is
    // judged by what it asks for itself.
    server->calls.clear();
    // The same row again: the question now counts as paid, so there is no panel and no balance
    // check, and the detail is pushed at once.
    list->didSelectRow(*list->tableView(), {0, 0});
    ui.advance(1);
    EXPECT_EQ(list->panel(), nullptr);
    EXPECT_EQ(server->count(RestOp::kECoinCheck), 0u);
    EXPECT_EQ(nav->viewControllers().size(), 2u);
}

// The me page shows the balance as it is: after paying to read on the
// square, back on the page, and after a pull.
TEST_F(CommunityScreens, TheMePageFollowsTheBalance) {
    auto tabs = openModule();
    answerList({featuredQuestion()});
    tabs->tapTab(2);
    ui.advance(1);
    // The first balance, 100, is what the page must not go on showing once the user has paid.
    ASSERT_TRUE(server->answerOp(RestOp::kStatesForSignIn,
                                 {{"status", "0"}, {"is_signed", "1"}, {"dorvi_count", "100"}}));
    auto& me = static_cast<TDMyInfoViewController&>(*tabs->viewControllers()[2]);
    EXPECT_EQ(me.infoDic()["dorvi_count"], "100");

    tabs->tapTab(0);
    ui.advance(1);
    auto* list = squarePage(*tabs).list(0);
    list->didSelectRow(*list->tableView(), {0, 0});
    ui.advance(1);
    list->panel()->confirmButton()->sendActions(ui::ControlEvent::TouchUpInside);
    ASSERT_TRUE(server->answerOp(RestOp::kECoinCheck, {{"status", "0"}, {"dorvi_count", "100"}}));
    ASSERT_TRUE(server->answerOp(RestOp::kECoinUpdate, {{"status", "0"}}));
    ui.advance(1);
    nav->popViewController(false);
    ui.advance(1);
    // Calls left over from the paid question are dropped, so the one call counted below is the
    // page's own on coming back.
    server->calls.clear();

    tabs->tapTab(2);
    ui.advance(1);
    // Coming back to the tab must ask again, as the page was built and filled before the payment.
    // The answer of 95 is the 100 less the price of 5.
    ASSERT_EQ(server->count(RestOp::kStatesForSignIn), 1u);
    ASSERT_TRUE(server->answerOp(RestOp::kStatesForSignIn,
                                 {{"status", "0"}, {"is_signed", "1"}, {"dorvi_count", "95"}}));
    EXPECT_EQ(me.infoDic()["dorvi_count"], "95");

    // A pull asks again.
    me.infoTableView()->setContentOffset({0, -120});
    // The end of the drag is passed to the page by hand, with the list already pulled 120 above
    // its top. The target offset is null, so the page must not rely on getting one.
    me.scrollViewWillEndDragging(*me.infoTableView(), {0, 0}, nullptr);
    ui.advance(1);
    ASSERT_EQ(server->count(RestOp::kStatesForSignIn), 1u);
    ASSERT_TRUE(server->answerOp(RestOp::kStatesForSignIn,
                                 {{"status", "0"}, {"is_signed", "1"}, {"dorvi_count", "90"}}));
    EXPECT_EQ(me.infoDic()["dorvi_count"], "90");
}

TEST_F(CommunityScreens, SearchAsksForTextAndSaysWhenNothingIsFound) {
    auto tabs = openModule();
    // The square's own list is answered first, even if with no rows, so that the counts below are
    // of search calls alone.
    answerList({});
    tabs->pushToAddView();
    ui.advance(1);
    auto* search = dynamic_cast<TDSquareListViewController*>(nav->topViewController());
    ASSERT_NE(search, nullptr);
    EXPECT_FALSE(search->isTypeList());
    // A search screen opens without asking for anything; the call comes with the first text.
    EXPECT_EQ(server->count(RestOp::kSquareMessList), 0u);
    // An empty field is stopped by an alert before any call is made.
    search->searchView()->clickSearch();
    ASSERT_EQ(prompts->alerts().size(), 1u);
    EXPECT_EQ(prompts->alerts()[0].message, "输入内容为空");

    search->searchView()->HRSearch()->setText("环路");
    // The search is started through searchTile() here and through clickSearch() further down; both
    // must send the text of the field.
    search->searchView()->searchTile();
    ASSERT_EQ(server->count(RestOp::kSquareMessList), 1u);
    EXPECT_EQ(server->first().fields["ques_desc"], "环路");
    // A search sends `ques_desc` and no `type` at all, unlike the square's list, whose call
    // carries `type` "0" when the module opens.
    EXPECT_FALSE(server->first().fields.contains("type"));
    answerList({featuredQuestion()});
    EXPECT_TRUE(prompts->hints().empty());
    EXPECT_TRUE(matches("square_search"));

    search->searchView()->HRSearch()->setText("没有");
    search->searchView()->clickSearch();
    // The hint belongs to an answer without rows. The search before it found a row and must have
    // left no hint, so exactly one is there now.
    answerList({});
    ASSERT_EQ(prompts->hints().size(), 1u);
    EXPECT_EQ(prompts->hints()[0], "暂无搜索内容");
}

// Adds a way to open a question with its answers already loaded, so that each test starts from a
// settled screen.
class DetailScreens : public CommunityScreens {
  protected:
    std::shared_ptr<TDSQuareDetailViewController> openDetail(const Json& question,
                                                             std::initializer_list<Json> answers) {
        auto detail = std::make_shared<TDSQuareDetailViewController>(context());
        detail->setQuestionId(foundation::jsonMemberTextOr(question, "QUESTION_ID"));
        nav = std::make_shared<ui::NavigationController>(detail);
        window = ui.showWindow(nav);
        ui.advance(1);
        // EXPECT is used here because the helper returns a value, and gtest's ASSERT macros work
        // only in functions that return void.
        EXPECT_TRUE(server->answerOp(RestOp::kSquareQuestionDetail,
                                     {{"status", "0"}, {"question", Json::array({question})}}));
        // With the question answered, the first open call is the one for its answers, and it has
        // to carry `type` "7". The user's own answers are marked with the same "7" in the list of
        // their entries.
        EXPECT_EQ(server->first().fields["type"], "7");
        EXPECT_TRUE(server->answerOp(RestOp::kCommentList,
                                     {{"status", "0"}, {"comment_list", Json(answers)}}));
        ui.advance(1);
        return detail;
    }
};

TEST_F(DetailScreens, AFeaturedQuestionShowsItsChosenAnswerInside) {
    // Two answers go in. C1 is moved into the question as its `answerList`, which leaves C2 alone
    // in the answers, hence the size of 1 below.
    auto detail = openDetail(featuredQuestion("SQ1", "1"),
                             {answer("C1", "13800000002", "王芳", "先在核心交换机上看MAC地址漂移告警，找到漂移的端口。"),
                              answer("C2", "13800000004", "刘洋", "开启环路检测。")});
    EXPECT_EQ(detail->title(), "精选");
    EXPECT_TRUE(detail->writeBar()->isHidden());
    ASSERT_EQ(detail->answerAry().size(), 1u);
    EXPECT_EQ(detail->questionAry()[0]["answerList"]["COMMENT_ID"], "C1");
    EXPECT_TRUE(matches("square_detail_featured"));
}

TEST_F(DetailScreens, PraiseAndDeleteActOnTheAnswerByItsId) {
    // C6 comes already praised, so the first tap takes the praise back. Both answers start with a
    // count of 3, which is what makes a change to the wrong one visible.
    auto detail = openDetail(ordinaryQuestion(),
                             {answer("C5", "13800000004", "刘洋", "先核对注册服务器地址。"),
                              answer("C6", testing::kMe, "张伟", "我也遇到过。", "1", "1")});
    EXPECT_EQ(detail->title(), "好问题");
    EXPECT_TRUE(matches("square_detail_ordinary"));

    detail->suportToAnswerList("C6");
    // The first call is still open, so this tap must not send a second one.
    detail->suportToAnswerList("C6");  // a double tap praises once
    EXPECT_EQ(server->count(RestOp::kSupportChatList), 1u);
    EXPECT_EQ(server->last().fields["status"], "0");  // it was praised: take back
    // The list reloads meanwhile and C6 moves to the top.
    detail->getCommentList(true);
    // C6 was the second answer when it was tapped and is the first by the time the praise is
    // answered. A row number kept from the tap would now point at C5, so the answer has to be
    // found again by its id.
    ASSERT_TRUE(server->answerOp(RestOp::kCommentList,
                                 {{"status", "0"},
                                  {"comment_list", Json::array({answer("C6", testing::kMe, "张伟", "我也遇到过。", "1", "1"),
                                                                answer("C5", "13800000004", "刘洋", "先核对注册服务器地址。")})}}));
    // The praise taken back brings C6 from 3 to 2, while C5 keeps its 3.
    ASSERT_TRUE(server->answerOp(RestOp::kSupportChatList, {{"status", "0"}}));
    EXPECT_EQ(detail->answerAry()[0]["IS_PRAISED"], "0");
    EXPECT_EQ(detail->answerAry()[0]["PRAISE_COUNT"], "2");
    EXPECT_EQ(detail->answerAry()[1]["PRAISE_COUNT"], "3");

    detail->deleteAnswerList("C6");
    // The whole of the fields is compared, so a field added to this call would fail the test as
    // well.
    EXPECT_EQ(server->last().fields, (Json{{"comment_id", "C6"}, {"type", "10"}}));
    ASSERT_TRUE(server->answerOp(RestOp::kDeleteComment, {{"status", "0"}}));
    // A deleted answer shifts the ones after it, so the list is asked for again from page 1 and
    // not from where it stood.
    EXPECT_EQ(server->last().op, RestOp::kCommentList);
    EXPECT_EQ(server->last().fields["start"], "1");
}

// A drag to the end asks for one page: none while it is on its way, none
// after the last.
TEST_F(DetailScreens, ADragAsksForOnePageAtATimeAndNonePastTheEnd) {
    std::vector<Json> page;
    for (int i = 0; i < 10; ++i)
        page.push_back(answer(("C" + std::to_string(i)).c_str(), "13800000004", "刘洋", "先核对注册服务器地址。"));
    // openDetail() takes a braced list and the ten answers are in a vector, so the screen opens
    // empty and its first page is then loaded again with them.
    auto detail = openDetail(ordinaryQuestion(), {});
    detail->getCommentList(true);
    ASSERT_TRUE(server->answerOp(RestOp::kCommentList, {{"status", "0"}, {"comment_list", Json(page)}}));
    ui.advance(1);
    ui::TableView& table = *detail->tableView();
    auto drag = [&] {
        // A drag is many scroll events at the end of the list.
        for (int i = 0; i < 24; ++i) {
            // Each step goes one point further past the end, from 0 to 23, and each is reported to
            // the screen, as one long drag would be.
            table.setContentOffset({0, table.contentSize().height - table.bounds().height() + i});
            detail->scrollViewDidScroll(table);
        }
    };
    drag();
    // 24 events at the end and one call: while a page is on its way the others are dropped.
    ASSERT_EQ(server->count(RestOp::kCommentList), 1u);
    EXPECT_EQ(server->last().fields["start"], "2");
    // One row against the ten of the page before marks the end of the list, so the next drag must
    // ask for nothing.
    ASSERT_TRUE(server->answerOp(RestOp::kCommentList,
                                 {{"status", "0"}, {"comment_list", Json::array({answer("C10", "13800000004", "刘洋", "再看日志。")})}}));
    ui.advance(1);
    drag();  // the last page is in
    EXPECT_EQ(server->count(RestOp::kCommentList), 0u);
    // Both pages are kept: 10 answers and then 1 more.
    EXPECT_EQ(detail->answerAry().size(), 11u);
}

TEST_F(DetailScreens, AnAnswerThatFailsStaysInTheBar) {
    auto detail = openDetail(ordinaryQuestion(), {});
    auto* bar = detail->writeBar();
    // Nothing has been written yet, so this ends in the alert and no comment is sent.
    bar->send();
    ASSERT_EQ(prompts->alerts().size(), 1u);
    EXPECT_EQ(prompts->alerts()[0].message, "评论内容不能为空");
    bar->chooseIsShowUserName();
    bar->contentText()->setText("先查注册地址");
    bar->send();
    // The bar's value and the field that is sent run opposite ways: with the bar at "0" the call
    // carries `is_anonymity` "1". Whoever changes one has to keep the other in step.
    EXPECT_EQ(bar->isAnonymity(), "0");
    EXPECT_EQ(server->last().fields["is_anonymity"], "1");
    EXPECT_EQ(server->last().fields["talk_id"], "SQ2");
    ASSERT_TRUE(server->answerOp(RestOp::kAddComment, Json(), foundation::Status::error("offline")));
    // The text must outlive the failure so that the user can send it again without typing it once
    // more.
    EXPECT_EQ(bar->contentText()->text(), "先查注册地址");
    EXPECT_EQ(prompts->alerts().back().message, "连接失败，请检查你的网络设置。");
    // A failed comment changes nothing on the forum, so the list is not loaded again.
    EXPECT_EQ(server->count(RestOp::kCommentList), 0u);
}

TEST_F(DetailScreens, AnAnswersCommentsLikeOnceAlsoBeforeTheCounts) {
    auto comments = std::make_shared<TDChatDetailViewController>(context());
    comments->setThemId("C1");
    nav = std::make_shared<ui::NavigationController>(comments);
    window = ui.showWindow(nav);
    ui.advance(1);
    // Before the counts are here a tap likes, once however often it is tapped.
    comments->addSupportForChat();
    comments->addSupportForChat();
    // The second tap came while the first like was still open and was dropped.
    ASSERT_EQ(server->count(RestOp::kSupportChatList), 1u);
    // With no counts yet the page takes the answer as not liked, so the tap sends `status` "1";
    // "0" would take a like back.
    EXPECT_EQ(server->last().fields, (Json{{"theme_id", "C1"}, {"status", "1"}, {"type", "6"}}));
    ASSERT_TRUE(server->answerOp(RestOp::kSupportChatList, {{"status", "0"}}));
    // The counts arrive after the like and say it is not liked, with 4 likes. The page goes by
    // them: the label shows 4, and the next tap sends `status` "1" again.
    ASSERT_TRUE(server->answerOp(RestOp::kSupportCount,
                                 {{"status", "0"},
                                  {"comcountPraisecount", {{"COMCOUNT", "2"}, {"PRAISECOUNT", "4"}, {"ISPRAISE", "0"}}}}));
    ASSERT_TRUE(server->answerOp(RestOp::kCommentList,
                                 {{"status", "0"},
                                  {"comment_list", Json::array({answer("K1", "13800000002", "王芳", "同意。", "0", "0", "9"),
                                                                answer("K2", testing::kMe, "张伟", "补充一点：先看日志。", "1", "0", "9")})}}));
    ui.advance(1);
    EXPECT_EQ(comments->title(), "评论列表");
    EXPECT_EQ(comments->supportLabel()->text(), "(4)");
    EXPECT_TRUE(matches("answer_comments"));

    comments->addSupportForChat();
    EXPECT_EQ(server->last().fields, (Json{{"theme_id", "C1"}, {"status", "1"}, {"type", "6"}}));

    // A failed comment keeps the list and the text.
    comments->writeBar()->contentText()->setText("谢谢");
    comments->writeBar()->send();
    // No comment was picked to reply to, so the call names no one as its target.
    EXPECT_FALSE(server->last().fields.contains("target_phone"));
    EXPECT_EQ(server->last().fields["type"], "9");
    // The call itself gets through, but the forum refuses it with `status` "1". The alert then
    // shows the forum's `desc` and not the connection text.
    ASSERT_TRUE(server->answerOp(RestOp::kAddComment, {{"status", "1"}, {"desc", "内容违规"}}));
    EXPECT_EQ(comments->commentAry().size(), 2u);
    EXPECT_EQ(comments->writeBar()->contentText()->text(), "谢谢");
    EXPECT_EQ(prompts->alerts().back().message, "内容违规");

    // A new-comment notice reloads page 1.
    center.post(kNewChatNoticeMessage, Json::array());
    // The comments were answered before, so this one open call is the notice's doing. The notice
    // carries an empty array, and the page reloads all the same.
    EXPECT_EQ(server->count(RestOp::kCommentList), 1u);
}

// The writing bar of both screens sits on the keyboard while it is up (also
// when it grows a candidate bar) and goes back to the bottom of its screen,
// inside the window, when it goes down.
TEST_F(DetailScreens, TheWritingBarRidesOnTheKeyboardAndComesBackWhenItHides) {
    // Both openers return the class the two screens share, so the same steps can run on either.
    // This screen's calls are left open, as the bar does not wait for them.
    auto comments = [&] {
        auto screen = std::make_shared<TDChatDetailViewController>(context());
        screen->setThemId("C1");
        nav = std::make_shared<ui::NavigationController>(screen);
        window = ui.showWindow(nav);
        ui.advance(1);
        return std::static_pointer_cast<CommentListScreen>(screen);
    };
    auto question = [&] {
        return std::static_pointer_cast<CommentListScreen>(openDetail(ordinaryQuestion(), {}));
    };
    // Two lambdas have two types; wrapped in std::function they share one, which the braced list
    // needs to hold both pairs.
    for (const auto& [name, open] : {std::pair{"the question's detail", std::function(question)},
                                     std::pair{"an answer's comments", std::function(comments)}}) {
        SCOPED_TRACE(name);
        auto screen = open();
        CommentBar* bar = screen->writeBar();
        ASSERT_NE(bar, nullptr);
        // The bar's place is worked out anew at each use and in the window's coordinates, since
        // the bar moves and the keyboard's frame is measured in the window.
        auto onScreen = [&] { return bar->convertRect(bar->bounds(), nullptr); };
        const double bottom = window->bounds().height();
        EXPECT_DOUBLE_EQ(onScreen().maxY(), bottom);

        ui::Keyboard& keyboard = ui::Keyboard::shared();
        // The name choice is made before the keyboard comes up, so that the end of the round can
        // tell whether it survived the ride.
        bar->chooseIsShowUserName();
        ASSERT_TRUE(bar->contentText()->becomeFirstResponder());
        ui.advance(1);
        ASSERT_TRUE(keyboard.isVisible());
        // Touching exactly: the bar's lower edge is the keyboard's upper edge, with no gap and no
        // overlap.
        EXPECT_DOUBLE_EQ(onScreen().maxY(), keyboard.frame().y());
        EXPECT_DOUBLE_EQ(keyboard.frame().y(), bottom - ui::Keyboard::kDefaultHeight);
        keyboard.setHeight(ui::Keyboard::kDefaultHeight + ui::Keyboard::kCandidateBarHeight);
        ui.advance(1);
        EXPECT_DOUBLE_EQ(onScreen().maxY(), keyboard.frame().y()) << "a candidate bar lifts it further";

        bar->contentText()->setText("先查注册地址");
        bar->contentText()->resignFirstResponder();
        ui.advance(1);
        EXPECT_FALSE(keyboard.isVisible());
        EXPECT_DOUBLE_EQ(onScreen().maxY(), bottom) << "back at the bottom, inside the window";
        // Together with the check before it, this puts the bar wholly inside the window: the
        // bottom edge is at the window's bottom and the top edge is not above its top.
        EXPECT_GE(onScreen().y(), 0);
        EXPECT_EQ(bar->contentText()->text(), "先查注册地址");
        EXPECT_EQ(bar->isAnonymity(), "0");
        // The keyboard is shared by the whole process. Left at its taller height it would fail the
        // default-height check in the next round.
        keyboard.setHeight(ui::Keyboard::kDefaultHeight);
        server->calls.clear();
    }
}

TEST_F(CommunityScreens, SignInOnceAndSettleIn) {
    auto me = std::make_shared<TDMyInfoViewController>(context());
    nav = std::make_shared<ui::NavigationController>(me);
    window = ui.showWindow(nav);
    ui.advance(1);
    // The page cannot tell yet whether the user has signed in today, so the tap is ignored and not
    // kept for later: once the state is answered no call is open.
    me->signIn();  // nothing known yet
    ASSERT_TRUE(server->answerOp(RestOp::kStatesForSignIn, {{"status", "0"}, {"is_signed", "1"}, {"dorvi_count", "5"}}));
    EXPECT_EQ(server->calls.size(), 0u);
    me->signIn();  // signed already
    EXPECT_EQ(server->calls.size(), 0u);
    me->getStatesForSignIn();
    // Now the state says not signed, and the next tap is the first one that may send a sign-in.
    ASSERT_TRUE(server->answerOp(RestOp::kStatesForSignIn, {{"status", "0"}, {"is_signed", 0}, {"dorvi_count", "5"}}));
    me->signIn();
    me->signIn();  // a double tap signs in once
    EXPECT_EQ(server->count(RestOp::kDailySignIn), 1u);
    EXPECT_EQ(server->last().fields, (Json{{"opr_type", "1"}}));
    ASSERT_TRUE(server->answerOp(RestOp::kDailySignIn, {{"status", "0"}}));
    // A sign-in that worked asks for the state again, which brings the new balance.
    EXPECT_EQ(server->count(RestOp::kStatesForSignIn), 1u);
    // That state has not been answered yet, so the page must remember by itself that the sign-in
    // worked; otherwise this tap would send a second one.
    me->signIn();  // signed in now, before the header comes back
    EXPECT_EQ(server->count(RestOp::kDailySignIn), 0u);

    me->didSelectRow(*me->infoTableView(), {1, 3});
    ui.advance(1);
    auto* settle = dynamic_cast<SquareSettingViewController*>(nav->topViewController());
    ASSERT_NE(settle, nullptr);
    EXPECT_EQ(prompts->waiting(), "请稍候");
    Json professions = Json::array();
    for (const char* id : {"3", "7", "9", "12"})
        professions.push_back({{"PROFESS_ID", id}, {"PROFESS_NAME", std::string("专业") + id}});
    // The chosen professions come as one text of ids, parted by commas, beside the list of all
    // that can be chosen.
    ASSERT_TRUE(server->answerOp(RestOp::kProfessionalsOption,
                                 {{"status", "0"}, {"profess_list", professions}, {"CHOOSE_PRO_ID", "3,7"}}));
    ui.advance(1);
    EXPECT_TRUE(matches("settle_in"));
    // Row 2 is the third profession, 9. With 3 and 7 already chosen there is no room for a third,
    // so the earliest choice drops out: "3,7" becomes "7,9".
    settle->didSelectRow(*settle->settingTableView(), {0, 2});  // 9 replaces 3
    EXPECT_EQ(settle->sqSettingMd().professionIds(), "7,9");
    settle->settledProfession();
    // Submitting first asks the user to confirm.
    ASSERT_EQ(prompts->alerts().back().message, "确认提交修改？");
}

// "我的回答" and "我的评论": the user's own entries in comment rows, each
// opening where it was written.
TEST_F(CommunityScreens, MyAnswersAndCommentsListTheirEntriesAndOpenWhereTheyWereWritten) {
    auto me = std::make_shared<TDMyInfoViewController>(context());
    nav = std::make_shared<ui::NavigationController>(me);
    window = ui.showWindow(nav);
    ui.advance(1);
    ASSERT_TRUE(server->answerOp(RestOp::kStatesForSignIn, {{"status", "0"}, {"is_signed", "1"}}));
    // `on` is the id of what the entry was written under and `type` its kind; the two together
    // decide which screen the entry opens.
    auto entry = [](const char* id, const char* on, const char* type, const char* text, const char* anonymous) {
        return Json{{"COMMENT_ID", id},       {"TALK_ID", on},         {"OPR_TYPE", type},
                    {"COMMENT_DESC", text},   {"IS_ANONYMITY", anonymous}, {"PHONE_NO", testing::kMe},
                    {"COMMENTATOR_NAME", "张伟"}, {"DEPT", "网络部"},       {"ROLE_TYPE", "2"},
                    {"CREATE_DATE", "2026-01-06 15:10:00"}, {"PRAISE_COUNT", "2"}, {"COMMENT_COUNT", "1"},
                    {"IS_PRAISED", "0"}};
    };

    // One round for each list: the row of the me page that opens it, the call it makes, the member
    // its rows come in, its title and its snapshot.
    struct Case {
        int row;
        RestOp op;
        const char* member;
        const char* title;
        std::vector<Json> rows;
        const char* snapshot;
    };
    const Case cases[] = {
        {0, RestOp::kMyAnswerList, "answer_list", "我的回答",
         {entry("C7", "SQ2", "7", "先核对注册服务器地址和账号密码，再看终端的网络能否到达服务器。", "0"),
          entry("C3", "SQ1", "7", "接入交换机上开启环路检测。", "1")},
         "my_answers"},
        {2, RestOp::kMyCommentList, "comment_list", "我的评论",
         {entry("C9", "T4", "5", "设备很整齐", "0"), entry("C8", "C3", "9", "补充一句：先看日志。", "0")},
         "my_comments"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        me->didSelectRow(*me->infoTableView(), {1, c.row});
        ui.advance(1);
        auto* list = dynamic_cast<MyEntriesScreen*>(nav->topViewController());
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->title(), c.title);
        ASSERT_EQ(server->last().op, c.op);
        // These lists count with `page` and `page_size`, eight rows at a time, where the square's
        // lists and the comments send `start`.
        EXPECT_EQ(server->last().fields, (Json{{"page", "1"}, {"page_size", "8"}}));
        ASSERT_TRUE(server->answerOp(c.op, {{"status", "0"}, {c.member, Json(c.rows)}}));
        ui.advance(1);
        ASSERT_EQ(list->dataSource().size(), 2u);
        EXPECT_TRUE(matches(c.snapshot));
        nav->popViewController(false);
        ui.advance(1);
    }

    // Each entry opens where it was written: the question, the post, the answer's comments.
    auto answers = std::make_shared<MyEntriesScreen>(context(), MyEntriesScreen::Kind::Answers);
    auto comments = std::make_shared<MyEntriesScreen>(context(), MyEntriesScreen::Kind::Comments);
    // The two screens are not shown in a window. Refreshing their posts directly gives them rows,
    // which is all that targetOf() is asked about here.
    answers->posts().refresh({});
    comments->posts().refresh({});
    ASSERT_TRUE(server->answerOp(RestOp::kMyAnswerList,
                                 {{"status", "0"}, {"answer_list", {entry("C7", "SQ2", "7", "答", "0")}}}));
    // The last two rows are there to fail: C1 has no id to open, and C2 has an id but a kind, "3",
    // that the screen does not know.
    ASSERT_TRUE(server->answerOp(RestOp::kMyCommentList,
                                 {{"status", "0"},
                                  {"comment_list", {entry("C9", "T4", "5", "评", "0"), entry("C8", "C3", "9", "评", "0"),
                                                    entry("C1", "", "5", "评", "0"), entry("C2", "X", "3", "评", "0")}}}));
    auto question = std::dynamic_pointer_cast<TDSQuareDetailViewController>(answers->targetOf(0));
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->questionId(), "SQ2");
    // Kinds "5" and "9" open the same class of screen; the list type handed to it tells a post's
    // comments from an answer's.
    auto post = std::dynamic_pointer_cast<TDChatDetailViewController>(comments->targetOf(0));
    ASSERT_NE(post, nullptr);
    EXPECT_EQ(post->themId(), "T4");
    EXPECT_EQ(post->listType(), "5");
    auto answerComments = std::dynamic_pointer_cast<TDChatDetailViewController>(comments->targetOf(1));
    ASSERT_NE(answerComments, nullptr);
    EXPECT_EQ(answerComments->themId(), "C3");
    EXPECT_EQ(answerComments->listType(), "9");
    EXPECT_EQ(comments->targetOf(2), nullptr) << "no id, nothing to open";
    EXPECT_EQ(comments->targetOf(3), nullptr) << "an unknown kind opens nothing";
    // There are four rows, so 4 is one past the last: an index out of range gives null, not a
    // crash.
    EXPECT_EQ(comments->targetOf(4), nullptr);
}

TEST(SquareCells, HeightsFollowTextAndAttachments) {
    // This test has no fixture behind it, so it sets up its own text measurer; the heights below
    // depend on it.
    ui::ScopedTextMeasurer font(render::PangoTextMeasurer::create().value());
    // A card is 90 high without its title, so what is left over is the height of a one-line title.
    // The cases below add to that instead of fixing a number that would depend on the font.
    const double title = TDSquareMessListCell::heightForItem({{"QUES_DESC", "短"}}, 320) - 90;
    struct Case {
        // Each kind of attachment that is present adds one strip of 50: pictures alone 50,
        // pictures, voices and codes 150. A `camera` that is not a list adds nothing.
        Json item;
        double extra;  // beyond the title
    } cases[] = {
        {{{"QUES_DESC", "短"}}, 0},
        {{{"QUES_DESC", "短"}, {"camera", Json::array({Json::object()})}}, 50},
        {{{"QUES_DESC", "短"}, {"camera", Json::array({Json::object()})}, {"voices", Json::array({Json::object()})},
          {"scanCodes", Json::array({Json::object()})}},
         150},
        {{{"QUES_DESC", "短"}, {"camera", "not a list"}}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TDSquareMessListCell::heightForItem(c.item, 320), 90 + title + c.extra) << c.item.dump();
    // However long the question, the title takes 80 at most, so 600 letters make a card of 170.
    EXPECT_EQ(TDSquareMessListCell::heightForItem({{"QUES_DESC", std::string(600, 'x')}}, 320), 90 + 80);
    // A question or an answerer of another type than a text is none: no
    // title, as high as an empty one, and the line for no answer.
    for (const Json& value : {Json(1234567890), Json::array({1}), Json{{"a", 1}}, Json(nullptr)}) {
        // A number, a list, an object and null each stand in for a text. None of them may throw or
        // be shown as text.
        SCOPED_TRACE(value.dump());
        EXPECT_EQ(TDSquareMessListCell::heightForItem({{"QUES_DESC", value}}, 320),
                  TDSquareMessListCell::heightForItem({{"QUES_DESC", ""}}, 320));
        TDSquareMessListCell cell;
        cell.cellDrawRectByMessageInfo({{"QUES_DESC", value}, {"ANSWER_MAN", value}});
        EXPECT_EQ(cell.titleLb()->text(), "");
        EXPECT_EQ(cell.hotestAnswerLb()->text(), "暂无人回答此问题，快来回答吧");
    }

    // Three tiles to a row and 80 for each row, up to three rows: 3 tiles need 80, 4 begin a
    // second row and need 160, and 12 stay at the 240 of nine.
    struct Grid {
        std::size_t tiles;
        double height;
    } grids[] = {{0, 0}, {1, 80}, {3, 80}, {4, 160}, {6, 160}, {7, 240}, {9, 240}, {12, 240}};
    for (const Grid& g : grids)
        EXPECT_EQ(TDSquareDetailTableViewCell::gridHeight(g.tiles), g.height) << g.tiles;

    Json question = ordinaryQuestion();
    // The codes are emptied and the same question is measured twice, so the answer alone makes the
    // difference of 100.
    question["scanCodes"] = Json::array();
    const double plain = TDSquareDetailTableViewCell::getHeightForCell(question, 320, 320);
    question["answerList"] = answer("C1", "1", "n", "短");
    EXPECT_EQ(TDSquareDetailTableViewCell::getHeightForCell(question, 320, 320), plain + 100);
    // An answer's row is as tall as what it draws, however long its text:
    // the card's footer and margins below the text, no empty gap.
    for (const std::string& text : {std::string("短"), controls::testing::longText(120),
                                    controls::testing::longText()}) {
        Json entry = answer("C1", "0", "n", text.c_str());
        auto cell = std::make_shared<TDDiscuessTableViewCell>();
        // The width must be the 320 handed to getCellHeight() below, or the text would wrap
        // differently in the two. The height given here is not the row's own and must not affect
        // where the text ends.
        cell->setFrame({0, 0, 320, 100});
        cell->getProjectForCell(entry, "");
        EXPECT_EQ(TDDiscuessTableViewCell::getCellHeight(entry, 320) - cell->contentLabel()->frame().maxY(), 60)
            << text.size();
    }
    EXPECT_EQ(TDDiscuessTableViewCell::roleTitle("3"), "极客");
    EXPECT_EQ(TDDiscuessTableViewCell::roleTitle("2"), "专客");
    // An empty role still gets a title, so the cell never shows a blank one.
    EXPECT_EQ(TDDiscuessTableViewCell::roleTitle(""), "问客");
}

// A video tile shows the video's first frame with the play mark over it; a
// video without one keeps the placeholder and no mark.
TEST_F(CommunityScreens, AVideoTileShowsItsFirstFrame) {
    auto cell = std::make_shared<TDSquareMessListCell>(voices);
    TDSquareMessListCell::Taps taps;
    taps.videoStill = context().videoStill;
    cell->setTaps(taps);
    cell->cellDrawRectByMessageInfo(featuredQuestion());
    // One address was asked for, the video's, so the question's other attachments did not ask for
    // a still.
    ASSERT_EQ(videoStills, std::vector<std::string>{"http://127.0.0.1:1/download/b.mp4"});
    auto* tile = dynamic_cast<ui::ImageView*>(cell->cameraListView()->viewWithTag(10001));
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->image().pixelWidth(), 64);
    EXPECT_EQ(tile->subviews().size(), 1u);  // the play mark

    // This maker never calls back, as happens with a video whose frame cannot be made.
    taps.videoStill = [](const std::string&, std::function<void(const ui::Image&)>) {};
    cell->setTaps(taps);
    // The same cell is drawn again, so a mark left over from the first drawing would show up here
    // too.
    cell->cellDrawRectByMessageInfo(featuredQuestion());
    tile = dynamic_cast<ui::ImageView*>(cell->cameraListView()->viewWithTag(10001));
    ASSERT_NE(tile, nullptr);
    EXPECT_TRUE(tile->subviews().empty());
}

TEST_F(CommunityScreens, ARedrawnCardKeepsOnlyItsOwnTiles) {
    auto owned = std::make_shared<TDSquareMessListCell>(voices);
    TDSquareMessListCell& cell = *owned;
    Json many = featuredQuestion();
    // Eight more pictures than the question had, far beyond what the strip has room for.
    for (int i = 0; i < 8; ++i)
        many["camera"].push_back({{"TYPE", "image"}, {"VALUE", "http://127.0.0.1:1/download/p.jpg"}});
    many["voices"].push_back({{"ATTACHMENT_URL", "http://127.0.0.1:1/download/v.caf"}});
    cell.cellDrawRectByMessageInfo(many);
    EXPECT_EQ(cell.cameraListView()->subviews().size(), 5u);  // what fits
    // Drawn a second time with the same question, as a reused row would be: the tiles must be
    // replaced, not added to, so the strip stays at 5 and not 10.
    cell.cellDrawRectByMessageInfo(many);
    EXPECT_EQ(cell.cameraListView()->subviews().size(), 5u);
    EXPECT_EQ(cell.voiceListView()->subviews().size(), 2u);
    // The two voice tiles were drawn twice, yet a single download was started.
    EXPECT_EQ(downloads.size(), 1u);  // one clip, one download
    // This question has no pictures and no voices but one code, so the strips filled before have
    // to be emptied and the third one filled.
    cell.cellDrawRectByMessageInfo(ordinaryQuestion());
    EXPECT_TRUE(cell.cameraListView()->subviews().empty());
    EXPECT_TRUE(cell.voiceListView()->subviews().empty());
    EXPECT_EQ(cell.scanCodesListView()->subviews().size(), 1u);
}

}  // namespace
}  // namespace community
