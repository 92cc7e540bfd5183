// The list pages: the cache before the server, the merge with the store's
// unread counts, paging, refresh races, and the hosts' reactions to new
// messages.

#include "questions/lists/TDQueAndShortContentView.h"

#include <gtest/gtest.h>

#include "app/MySingleton.h"
#include "platform/foundation/JsonText.h"
#include "questions/lists/TDExpertListViewController.h"
#include "questions/lists/TDQuestionListViewController.h"
#include "questions/lists/testing/QuestionListTest.h"
#include "ui/controls/EmptyListNote.h"

namespace questions {
namespace {

using foundation::Json;
using testing::questionPage;

std::string look(const Json& row) { return foundation::jsonMemberTextOr(row, "Look", "-"); }

class ListPageTest : public testing::QuestionListTest {
  protected:
    void showQuestions() {
        screen = std::make_shared<TDQuestionListViewController>(context());
        showRoot(screen);
    }
    TDQueAndShortContentView& open() { return screen->contentUnCloseView(); }

    std::shared_ptr<TDQuestionListViewController> screen;
};

TEST_F(ListPageTest, TheCacheShowsFirstThenTheServersRowsWithTheStoresUnreadCounts) {
    env.app().cacheQuestionListBlogByArray(questionPage(1, 2, true)["sp_info_list"], 1);
    storeRoomMessage("dorva_1_13800000003_0_1_1", "m1", "3");
    showQuestions();
    ASSERT_EQ(open().dataList().size(), 2u);
    EXPECT_EQ(look(open().dataList()[0]), "3");
    EXPECT_EQ(look(open().dataList()[1]), "-");  // no conversation: no count
    ASSERT_EQ(server->pending("qryquestionlistwithtag", "0").size(), 1u);
    EXPECT_EQ(server->pending("qryquestionlistwithtag", "0")[0]->page, "1");
    ASSERT_EQ(server->pending("qryquestionlistwithtag", "1").size(), 1u);

    ASSERT_TRUE(server->answer("qryquestionlistwithtag", questionPage(1, 3, true), "0"));
    ASSERT_EQ(open().dataList().size(), 3u);
    EXPECT_EQ(look(open().dataList()[0]), "3");
    EXPECT_EQ(look(open().dataList()[2]), "-");
    EXPECT_EQ(open().tableView()->numberOfRows(0), 3);
    // The counts are the store's at each redraw.
    storeRoomMessage("dorva_1_13800000003_0_3_1", "m2", "2");
    EXPECT_EQ(open().reloadTableView(), 5);
    EXPECT_EQ(look(open().dataList()[2]), "2");
}

TEST_F(ListPageTest, RowsWithoutTheirKeysAreDroppedAndAMemberOfAnotherTypeIsAbsent) {
    const Json reply = {{"status", "0"},
                        {"sp_info_list",
                         {{{"question_id", "Q1"}, {"question_status", 1}, {"group_id", "g"}},
                          {{"question_id", ""}, {"question_status", "1"}},
                          {{"question_id", "Q3"}},
                          "not a row",
                          {{"question_id", "Q5"}, {"question_status", "3"}, {"asker", 6},
                           {"serial_no", "Q17"}}}}};
    std::vector<std::string> ids;
    const std::vector<Json> rows = rowsOfListReply(kOpenQuestions, reply);
    for (const Json& row : rows)
        ids.push_back(foundation::jsonMemberTextOr(row, "question_id"));
    EXPECT_EQ(ids, (std::vector<std::string>{"Q5"}));
    // The asker's name came as a number: no name, rather than "6[Q17]".
    EXPECT_FALSE(rows.at(0).contains("asker"));
    EXPECT_TRUE(rowsOfListReply(kOpenQuestions, Json("x")).empty());
    EXPECT_TRUE(rowsOfListReply(kOpenQuestions, Json{{"status", "0"}}).empty());
}

TEST_F(ListPageTest, ABentRowIsNeitherShownNorCachedNorTakenFromAnOldCache) {
    // A cache written before rows were checked.
    Json cached = questionPage(1, 1, true)["sp_info_list"];
    cached[0]["asker"] = 6;
    env.app().cacheQuestionListBlogByArray(cached, 1);
    showQuestions();
    ASSERT_EQ(open().dataList().size(), 1u);
    EXPECT_FALSE(open().dataList()[0].contains("asker"));

    Json page = questionPage(1, 2, true);
    page["sp_info_list"][1]["asker"] = 15;
    ASSERT_TRUE(server->answer("qryquestionlistwithtag", page, "0"));
    ASSERT_EQ(open().dataList().size(), 2u);
    EXPECT_TRUE(open().dataList()[0].contains("asker"));
    EXPECT_FALSE(open().dataList()[1].contains("asker"));
    open().cacheMsgList();
    const Json kept = env.app().getCacheQuestionBlogListByType(1);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_FALSE(kept[1].contains("asker"));
}

TEST_F(ListPageTest, PagesFollowTheServersLastPageMark) {
    showQuestions();
    struct Step {
        const char* what;  // "refresh", "more"
        Json reply;
        bool fails;
        const char* askedPage;  // "" when no request may start
        std::size_t rows;
        std::int64_t currentPage;
        bool haveMore;
    } steps[] = {
        // Before the first reply, load-more is refused.
        {"more", nullptr, false, "", 0, 0, false},
        {"refresh", questionPage(1, 15, false), false, "1", 15, 2, true},
        {"more", questionPage(16, 15, false), false, "2", 30, 3, true},
        // A failed load-more changes nothing: the same page is asked again.
        {"more", nullptr, true, "3", 30, 3, true},
        {"more", questionPage(31, 2, true), false, "3", 32, 4, false},
        {"more", nullptr, false, "", 32, 4, false},
        // A reply without the mark allows another page.
        {"refresh", {{"status", "0"}, {"sp_info_list", questionPage(1, 15, false)["sp_info_list"]}},
         false, "1", 15, 2, true},
        // A refusal changes nothing.
        {"refresh", {{"status", "1"}}, false, "1", 15, 2, true},
    };
    server->answer("qryquestionlistwithtag", questionPage(1, 0, true), "1");
    server->answer("qryquestionlistwithtag", questionPage(1, 0, true), "0");
    // Start from a page that has not answered yet: a new page of the same kind.
    auto page = TDQueAndShortContentView::loadFromLayout(context());
    page->initWithMsgListType(kOpenQuestions, *screen);
    server->answer("qryquestionlistwithtag", {{"status", "1"}}, "0");  // its first refresh fails
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.what) + " " + s.askedPage);
        const std::size_t before = server->calls.size();
        page->loadListDataByType(std::string(s.what) == "refresh"
                                     ? TDQueAndShortContentView::Load::kRefresh
                                     : TDQueAndShortContentView::Load::kLoadMore);
        if (!*s.askedPage) {
            EXPECT_EQ(server->calls.size(), before);
        } else {
            ASSERT_EQ(server->calls.size(), before + 1);
            EXPECT_EQ(server->calls.back().page, s.askedPage);
            EXPECT_EQ(server->calls.back().tag, "0");
            EXPECT_TRUE(page->isLoading());
            server->answer("qryquestionlistwithtag", s.reply, "0",
                           s.fails ? foundation::Status::error("offline") : foundation::Status::ok());
        }
        EXPECT_FALSE(page->isLoading());
        EXPECT_EQ(page->dataList().size(), s.rows);
        EXPECT_EQ(page->currentPage(), s.currentPage);
        EXPECT_EQ(page->haveMoreData(), s.haveMore);
    }
}

TEST_F(ListPageTest, ARefreshOvertakesALoadMoreWhoseLateReplyIsDropped) {
    showQuestions();
    server->answer("qryquestionlistwithtag", questionPage(1, 15, false), "0");
    open().loadListDataByType(TDQueAndShortContentView::Load::kLoadMore);
    ASSERT_EQ(server->pending("qryquestionlistwithtag", "0").size(), 1u);
    EXPECT_TRUE(open().footer().isShown());
    // A load-more while one runs is dropped; a refresh goes out.
    open().loadListDataByType(TDQueAndShortContentView::Load::kLoadMore);
    open().refreshDataList();
    const auto pending = server->pending("qryquestionlistwithtag", "0");
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0]->page, "2");
    EXPECT_EQ(pending[1]->page, "1");
    // A second refresh while the first runs is dropped.
    open().refreshDataList();
    EXPECT_EQ(server->pending("qryquestionlistwithtag", "0").size(), 2u);
    // The load-more's reply comes late and is dropped.
    server->answer("qryquestionlistwithtag", questionPage(16, 15, false), "0");
    EXPECT_EQ(open().dataList().size(), 15u);
    EXPECT_TRUE(open().isLoading());
    server->answer("qryquestionlistwithtag", questionPage(100, 4, true), "0");
    ASSERT_EQ(open().dataList().size(), 4u);
    EXPECT_EQ(foundation::jsonMemberTextOr(open().dataList()[0], "question_id"), "Q100");
    EXPECT_EQ(open().currentPage(), 2);
    EXPECT_FALSE(open().isLoading());
    EXPECT_FALSE(open().footer().isShown());
}

TEST_F(ListPageTest, AOneRowListPagesWhenDraggedToItsEnd) {
    showQuestions();
    server->answer("qryquestionlistwithtag", questionPage(1, 1, false), "0");
    ASSERT_EQ(open().dataList().size(), 1u);
    auto* table = open().tableView();
    table->layoutIfNeeded();
    // Drawing the row asks for nothing.
    EXPECT_TRUE(server->pending("qryquestionlistwithtag", "0").empty());
    table->setContentOffset({0, 20});
    open().scrollViewDidScroll(*table);
    ASSERT_EQ(server->pending("qryquestionlistwithtag", "0").size(), 1u);
    EXPECT_EQ(server->pending("qryquestionlistwithtag", "0")[0]->page, "2");
}

TEST_F(ListPageTest, ExpertGroupsPageOnExactlyFifteenAsTheyCame) {
    showQuestions();
    for (const auto& [count, dropped, more] :
         {std::tuple{14, 0, false}, std::tuple{15, 1, true}, std::tuple{16, 0, false}}) {
        auto page = TDQueAndShortContentView::loadFromLayout(context());
        page->initWithMsgListType(kOpenExpertGroups, *screen);
        Json rows = Json::array();
        for (int i = 0; i < count; ++i) {
            const std::string id = "dv_2_13800000003_" + std::to_string(i);
            rows.push_back({{"GROUP_ID", id},
                            {"CREATEOR", i < dropped ? "" : "13800000003"},
                            {"TITLE", "讨论组"},
                            {"CREATE_TIME", "2026-01-05 09:00:00"}});
        }
        ASSERT_EQ(server->pending("findExpertGroup", "0").back()->page, "1");
        server->answer("findExpertGroup", {{"status", "0"}, {"result", rows}}, "0");
        EXPECT_EQ(page->haveMoreData(), more) << count;
        EXPECT_EQ(page->dataList().size(), static_cast<std::size_t>(count - dropped));
        // No local conversation: no unread count.
        EXPECT_EQ(look(page->dataList()[0]), "0");
    }
}

// A page that loaded no rows says so; rows take the words away, and a page
// that could not be loaded says that instead.
TEST_F(ListPageTest, AnEmptyPageSaysSo) {
    showQuestions();
    // The screen's own two pages answer first.
    server->answer("qryquestionlistwithtag", questionPage(1, 0, true), "1");
    server->answer("qryquestionlistwithtag", questionPage(1, 0, true), "0");
    struct Case {
        int kind;
        const char* method;
        Json empty;
        const char* text;
    };
    const Json noQuestions = questionPage(1, 0, true);
    const Json noGroups = {{"status", "0"}, {"result", Json::array()}};
    for (const Case& c : {Case{kOpenQuestions, "qryquestionlistwithtag", noQuestions, "暂无未结案的问题"},
                          Case{kClosedQuestions, "qryquestionlistwithtag", noQuestions, "暂无已结案的问题"},
                          Case{kOpenExpertGroups, "findExpertGroup", noGroups, "暂无进行中的专家群"},
                          Case{kOpenShortProcesses, "queryMySpInfoList", noQuestions, "暂无未结案的短流程"}}) {
        SCOPED_TRACE(c.text);
        auto page = TDQueAndShortContentView::loadFromLayout(context());
        page->initWithMsgListType(c.kind, *screen);
        EXPECT_EQ(controls::emptyListNote(*page->tableView()), nullptr);  // not before it loaded
        const std::string tag = spTagOfKind(c.kind);
        ASSERT_TRUE(server->answer(c.method, c.empty, tag));
        ASSERT_NE(controls::emptyListNote(*page->tableView()), nullptr);
        EXPECT_EQ(controls::emptyListNote(*page->tableView())->text(), c.text);
        // A failed refresh of an empty page: the failure, not emptiness.
        page->loadListDataByType(TDQueAndShortContentView::Load::kRefresh);
        ASSERT_TRUE(server->answer(c.method, c.empty, tag, foundation::Status::error("offline")));
        ASSERT_NE(controls::emptyListNote(*page->tableView()), nullptr);
        EXPECT_EQ(controls::emptyListNote(*page->tableView())->text(), "加载失败，请下拉刷新重试");
    }
    // Rows take the note away.
    auto page = TDQueAndShortContentView::loadFromLayout(context());
    page->initWithMsgListType(kOpenQuestions, *screen);
    ASSERT_TRUE(server->answer("qryquestionlistwithtag", noQuestions, "0"));
    ASSERT_NE(controls::emptyListNote(*page->tableView()), nullptr);
    page->loadListDataByType(TDQueAndShortContentView::Load::kRefresh);
    ASSERT_TRUE(server->answer("qryquestionlistwithtag", questionPage(1, 2, true), "0"));
    EXPECT_EQ(controls::emptyListNote(*page->tableView()), nullptr);
}

TEST_F(ListPageTest, AQuestionNoticeRefreshesTheListOneSecondLater) {
    showQuestions();
    server->answer("qryquestionlistwithtag", questionPage(1, 2, true), "0");
    server->answer("qryquestionlistwithtag", questionPage(1, 0, true), "1");
    const std::string room = "dorva_1_13800000003_0_1_1";
    // An ordinary message: only the marks are redrawn.
    storeRoomMessage(room, "m1", "1", "1");
    center.post("ListNewMessage", Json::array({"room", room}));
    ui.advance(1.1);
    EXPECT_TRUE(server->pending("qryquestionlistwithtag").empty());
    EXPECT_EQ(look(open().dataList()[0]), "1");
    // A room outside the question prefix: nothing.
    center.post("ListNewMessage", Json::array({"room", "dorva_0_13800000003_1"}));
    // A question notice, twice within the second: one refresh of each page.
    storeRoomMessage(room, "m2", "2", "51");
    center.post("ListNewMessage", Json::array({"room", room}));
    center.post("ListNewMessage", Json::array({"room", room}));
    ui.advance(0.9);
    EXPECT_TRUE(server->pending("qryquestionlistwithtag").empty());
    ui.advance(0.2);
    EXPECT_EQ(server->pending("qryquestionlistwithtag", "0").size(), 1u);
    EXPECT_EQ(server->pending("qryquestionlistwithtag", "1").size(), 1u);
}

TEST_F(ListPageTest, LeavingKeepsTheFirstFifteenRowsInTheCache) {
    showQuestions();
    server->answer("qryquestionlistwithtag", questionPage(1, 15, false), "0");
    open().loadListDataByType(TDQueAndShortContentView::Load::kLoadMore);
    server->answer("qryquestionlistwithtag", questionPage(16, 3, true), "0");
    ASSERT_EQ(open().dataList().size(), 18u);
    nav->pushViewController(std::make_shared<ui::ViewController>(), false);
    settle();
    const Json cached = env.app().getCacheQuestionBlogListByType(1);
    ASSERT_EQ(cached.size(), 15u);
    EXPECT_EQ(cached[0]["question_id"], "Q1");
}

// A question the user asked while the server held the submit, and the app
// was ended before the answer came: the server has it and its room, the
// phone never set the room up. The open list sets it up, once; rooms the
// phone has, other people's rooms and closed questions stay as they are.
TEST_F(ListPageTest, AnOwnOpenQuestionWhoseRoomThePhoneNeverHadIsSetUpOnce) {
    const std::string me = env.app().getUserMobile();
    ASSERT_FALSE(me.empty());
    std::vector<QuestionRoom> setUp;
    auto c = context();
    c.setUpQuestionRoom = [&](const QuestionRoom& room) { setUp.push_back(room); };
    screen = std::make_shared<TDQuestionListViewController>(c);
    showRoot(screen);
    store->insertTable4NewMode(std::string("room"), "dorva_1_" + me + "_0_2_1", std::string("yes"),
                               std::string("yes"), std::string("yes"), std::string("no"),
                               std::string("c"), std::string("kovara"), std::string("kovara"));
    auto row = [](const std::string& id, const std::string& room) {
        return Json{{"question_id", id},     {"question_status", "0"}, {"group_id", room},
                    {"serial_no", "TD" + id}, {"asker", "王芳"},         {"question_time", "2026-01-05 09:00:00"}};
    };
    const Json page = {{"status", "0"},
                       {"is_last_page", "1"},
                       {"sp_info_list",
                        {row("Q1", "dorva_1_" + me + "_0_1_1"),   // lost answer: set up
                         row("Q2", "dorva_1_" + me + "_0_2_1"),   // the phone has it
                         row("Q3", "dorva_1_13800000003_0_3_1"),  // someone else's
                         row("Q4", "dorva_1_" + me + "_4/../x"),  // no room id
                         row("Q5", "dorva_0_" + me + "_5")}}};    // not a question room
    ASSERT_TRUE(server->answer("qryquestionlistwithtag", page, "0"));
    ASSERT_TRUE(server->answer("qryquestionlistwithtag", page, "1"));  // closed: left alone
    ASSERT_EQ(setUp.size(), 1u);
    EXPECT_EQ(setUp[0].roomId, "dorva_1_" + me + "_0_1_1");
    EXPECT_EQ(setUp[0].questionId, "Q1");
    EXPECT_EQ(setUp[0].serialNo, "TDQ1");

    // Asked again before the store has it: not a second time.
    open().loadListDataByType(TDQueAndShortContentView::Load::kRefresh);
    ASSERT_TRUE(server->answer("qryquestionlistwithtag", page, "0"));
    EXPECT_EQ(setUp.size(), 1u);
}

TEST_F(ListPageTest, ATappedQuestionOpensItsDetailAndAGroupItsRoom) {
    showQuestions();
    server->answer("qryquestionlistwithtag", questionPage(1, 2, true), "0");
    open().didSelectRow(*open().tableView(), {0, 1});
    ASSERT_EQ(openedDetails.size(), 1u);
    EXPECT_EQ(openedDetails[0]["question_id"], "Q2");
    EXPECT_EQ(nav->viewControllers().size(), 2u);
}

// A second tap while the detail slides in (or on another row) pushes nothing more.
TEST_F(ListPageTest, ADoubleTapOpensOneDetail) {
    showQuestions();
    server->answer("qryquestionlistwithtag", questionPage(1, 2, true), "0");
    open().didSelectRow(*open().tableView(), {0, 0});
    open().didSelectRow(*open().tableView(), {0, 0});
    open().didSelectRow(*open().tableView(), {0, 1});
    settle();
    EXPECT_EQ(openedDetails.size(), 1u);
    EXPECT_EQ(nav->viewControllers().size(), 2u);
}

// A business order opens its circle's detail until it is under way, then
// its project room; an order without a project room opens nothing.
TEST_F(ListPageTest, ABusinessOrderOpensItsDetailThenItsProjectRoom) {
    const struct {
        const char* status;
        const char* group;
        const char* opened;
    } cases[] = {{"0", "dorva_5_bc1_1a", "detail Q1"},
                 {"1", "dorva_5_bc1_1a", "detail Q1"},
                 {"2", "dorva_5_bc1_1a", "room dorva_5_bc1_1a"},
                 {"3", "dorva_5_bc1_1a", "room dorva_5_bc1_1a"},
                 {"2", "", nullptr}};
    for (const auto& c : cases) {
        std::vector<std::string> opened;
        auto ctx = context();
        ctx.makeBusinessDetail = [&opened](const std::string& id) {
            opened.push_back("detail " + id);
            return std::make_shared<ui::ViewController>();
        };
        ctx.makeProjectRoom = [&opened](const ProjectRoomOpening& room) {
            opened.push_back("room " + room.imJID);
            return std::make_shared<ui::ViewController>();
        };
        showRoot(std::make_shared<ui::ViewController>());
        screen = std::make_shared<TDQuestionListViewController>(ctx);
        nav->pushViewController(screen, false);
        settle();
        Json page = questionPage(1, 1, true, c.status);
        page["sp_info_list"][0]["is_busi_order"] = "1";
        page["sp_info_list"][0]["group_id"] = c.group;
        server->answer("qryquestionlistwithtag", page, "0");
        open().didSelectRow(*open().tableView(), {0, 0});
        settle();
        EXPECT_EQ(opened, c.opened ? std::vector<std::string>{c.opened} : std::vector<std::string>{})
            << c.status << " " << c.group;
        EXPECT_EQ(nav->viewControllers().size(), c.opened ? 3u : 2u) << c.status << " " << c.group;
        nav.reset();
        window.reset();
        screen.reset();
        settle();
    }
}

TEST_F(ListPageTest, WithoutADetailScreenAQuestionRowOpensItsChat) {
    auto c = context();
    c.makeQuestionDetail = nullptr;
    // Opened from the questions tab, as the app opens it.
    showRoot(std::make_shared<ui::ViewController>());
    screen = std::make_shared<TDQuestionListViewController>(c);
    nav->pushViewController(screen, false);
    settle();
    Json page = questionPage(1, 1, true, "6");
    server->answer("qryquestionlistwithtag", page, "0");
    storeRoomMessage("dorva_1_13800000003_0_1_1", "m1", "2");
    open().reloadTableView();
    open().didSelectRow(*open().tableView(), {0, 0});
    ASSERT_EQ(host.openings.size(), 1u);
    const IMChatOpening& opening = host.openings[0];
    EXPECT_EQ(opening.imJID, "dorva_1_13800000003_0_1_1");
    EXPECT_EQ(opening.queId, "Q1");
    EXPECT_EQ(opening.queState, "2");  // awaiting the asker's closing
    EXPECT_EQ(opening.imViewType, IMChatOpening::kQuestionDetail);
    EXPECT_TRUE(opening.isShowQuestionMsg);
    EXPECT_EQ(opening.firstExp, "13800000004");
    // Titled by its asker, as its row is.
    EXPECT_EQ(opening.otherName, "王芳[TD202601011]");
    ASSERT_EQ(host.badgeCalls.size(), 1u);
    EXPECT_EQ(host.badgeCalls[0].num, 2);
    EXPECT_EQ(store->GetOneQueListInfoByJID("dorva_1_13800000003_0_1_1").mLook.value_or(""), "0");
    EXPECT_EQ(nav->topViewController()->title(), opening.otherName);
    // One chat over the list at a time.
    open().didSelectRow(*open().tableView(), {0, 0});
    EXPECT_EQ(host.openings.size(), 1u);
}

class ExpertListTest : public testing::QuestionListTest {
  protected:
    void SetUp() override {
        QuestionListTest::SetUp();
        screen = std::make_shared<TDExpertListViewController>(context());
        showRoot(screen);
        Json rows = Json::array({{{"GROUP_ID", kRoom}, {"CREATEOR", "13800000003"}, {"TITLE", "网络讨论"},
                                  {"CREATE_TIME", "2026-01-05 09:00:00"}}});
        server->answer("findExpertGroup", {{"status", "0"}, {"result", rows}}, "0");
        server->answer("findExpertGroup", {{"status", "0"}, {"result", Json::array()}}, "1");
    }
    static constexpr const char* kRoom = "dv_2_13800000003_1";
    std::shared_ptr<TDExpertListViewController> screen;
};

TEST_F(ExpertListTest, OnlyAnExpertGroupNoticeRefreshesThePages) {
    ASSERT_EQ(screen->contentUnCloseView().dataList().size(), 1u);
    center.post("ListNewMessage", Json::array({"room", "dorva_1_13800000003_0_1_1"}));
    EXPECT_TRUE(server->pending("findExpertGroup").empty());
    ASSERT_EQ(store->receivedIMToDBandMode(std::string("room"), std::string(kRoom),
                                           std::string("13800000004"), std::string("e1"),
                                           std::string("你好"), std::string("model_0"),
                                           std::string("2026-01-05 09:10:00"), std::string("1"),
                                           std::string("2"), std::string("4"), std::string("0"),
                                           std::string("kovara"), std::string("kovara"),
                                           std::string("kovara"), std::string("kovara")),
              0);
    center.post("ListNewMessage", Json::array({"room", kRoom}));
    EXPECT_TRUE(server->pending("findExpertGroup").empty());
    EXPECT_EQ(look(screen->contentUnCloseView().dataList()[0]), "4");
    // The room's newest message is an expert-group notice.
    ASSERT_EQ(store->receivedIMToDBandMode(std::string("room"), std::string(kRoom),
                                           std::string("13800000004"), std::string("e2"),
                                           std::string("已邀请专家"), std::string("model_0"),
                                           std::string("2026-01-05 09:11:00"), std::string("1003"),
                                           std::string("2"), std::string("5"), std::string("0"),
                                           std::string("kovara"), std::string("kovara"),
                                           std::string("kovara"), std::string("kovara")),
              0);
    center.post("ListNewMessage", Json::array({"room", kRoom}));
    EXPECT_EQ(server->pending("findExpertGroup").size(), 2u);
}

TEST_F(ExpertListTest, ANewRoomFromFindExpertOpensItsChat) {
    nav->pushViewController(std::make_shared<ui::ViewController>(), false);
    settle();
    center.post("gotoInfoFromMyGuoupsView", Json::array({kRoom, "room"}));
    // The screen was hidden: it heard nothing.
    EXPECT_TRUE(host.openings.empty());
    nav->popViewController(false);
    settle();
    center.post("gotoInfoFromMyGuoupsView", Json::array({kRoom, "room"}));
    settle();
    ASSERT_EQ(host.openings.size(), 1u);
    EXPECT_EQ(host.openings[0].imJID, kRoom);
    EXPECT_EQ(host.openings[0].imMode, "room");
    EXPECT_TRUE(host.openings[0].isRateExpert);
    EXPECT_EQ(nav->viewControllers().size(), 2u);
}

}  // namespace
}  // namespace questions
