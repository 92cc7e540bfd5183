// The process list: its status table, the two pages' loads by appearance and
// by the newest message of a process room, a row opening the status screen,
// and its picture.

#include "processes/lists/TDShortProListViewController.h"

#include <gtest/gtest.h>

#include "platform/render/PangoTextMeasurer.h"
#include "platform/render/testing/SnapshotAssertion.h"
#include "platform/ui/Window.h"
#include "processes/ShortProRecord.h"
#include "processes/lists/TDShortProViewController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "app/MySingleton.h"
#include "questions/lists/testing/QuestionListTest.h"
#include "ui/controls/EmptyListNote.h"
#include "ui/controls/NavigationBarStyle.h"

namespace processes {
namespace {

using foundation::Json;

Json processPage(const std::vector<std::pair<const char*, const char*>>& states) {
    Json rows = Json::array();
    int n = 0;
    for (const auto& [status, handler] : states) {
        ++n;
        rows.push_back({{"sid", "S" + std::to_string(n)},
                        {"sp_code", "SP01"},
                        {"serial_no", "SP2026121300" + std::to_string(n)},
                        {"im_group_id", "dorva_0_13800000003_" + std::to_string(n)},
                        {"sp_status", status},
                        {"current_handler_id", handler},
                        {"current_handler_name", *handler ? "王芳" : ""},
                        {"create_time", "2026-12-13 09:0" + std::to_string(n) + ":00"}});
    }
    return {{"status", "0"}, {"sp_info_list", rows}, {"is_last_page", "1"}};
}

TEST(ShortProRows, EachStatusHasItsTextAndColour) {
    struct Case {
        const char* status;
        const char* handler;
        const char* text;
    } cases[] = {{"0", "13800000002", "待处理"}, {"1", "13800000002", "处理中"}, {"2", "13800000002", "申请办结"},
                 {"3", "", "已结案"},           {"4", "", "已撤单"},           {"5", "13800000002", "处理中"},
                 {"5", "", "退单待撤单"}};
    for (const auto& c : cases) {
        const auto shown =
            questions::shortProcessRowStatus({{"sp_status", c.status}, {"current_handler_id", c.handler}});
        EXPECT_EQ(shown.text, c.text) << c.status << " " << c.handler;
    }
}

class ShortProListTest : public questions::testing::QuestionListTest {
  protected:
    void open() {
        auto c = context();
        c.makeShortProStatus = [this](const Json& row) {
            opened.push_back(row);
            return std::make_shared<ui::ViewController>();
        };
        list = std::make_shared<TDShortProListViewController>(c);
        auto root = std::make_shared<ui::ViewController>();
        showRoot(root);
        navstyle::setNavigationBGImage(*nav->navigationBar());
        nav->pushViewController(list, false);
        settle();
    }
    std::size_t listCalls(const char* tag) {
        std::size_t n = 0;
        for (const auto& call : server->calls)
            n += call.method == "queryMySpInfoList" && call.tag == tag;
        return n;
    }

    ui::ScopedTextMeasurer font{render::PangoTextMeasurer::create().value()};
    std::shared_ptr<TDShortProListViewController> list;
    std::vector<Json> opened;
};

TEST_F(ShortProListTest, ThePagesLoadTheirProcessesAndARowOpensItsStatus) {
    open();
    EXPECT_EQ(list->title(), "流程");
    ASSERT_TRUE(server->answer("queryMySpInfoList",
                               processPage({{"0", "13800000002"}, {"1", "13800000002"}, {"2", "13800000002"},
                                            {"5", ""}}),
                               "0"));
    ASSERT_TRUE(server->answer("queryMySpInfoList", processPage({{"3", ""}, {"4", ""}}), "1"));
    settle();
    EXPECT_EQ(list->contentUnCloseView().dataList().size(), 4u);
    EXPECT_TRUE(render::testing::snapshotMatches(*window, APP_TEST_DATA_DIR, "process_list_open"));
    list->contentUnCloseView().didSelectRow(*list->contentUnCloseView().tableView(), {0, 1});
    settle();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0]["sid"], "S2");
}

TEST_F(ShortProListTest, AProcessNoticeReloadsOtherMessagesOnlyRedraw) {
    open();
    server->answer("queryMySpInfoList", processPage({{"1", "13800000002"}}), "0");
    server->answer("queryMySpInfoList", processPage({}), "1");
    settle();
    const std::size_t before = listCalls("0");
    center.post(kListNewMessage, Json::array({"room", "dorva_1_13800000003_0_1_1"}));
    center.post(kListNewMessage, Json::array({"room", "dorva_0_13800000003_1"}));
    EXPECT_EQ(listCalls("0"), before);  // no notice is the newest message
    ASSERT_EQ(store->receivedIMToDBandMode(std::string("room"), std::string("dorva_0_13800000003_1"),
                                           std::string("900"), std::string("n1"), std::string("流程已结案"),
                                           std::string("model_0"), std::string("2026-12-13 10:00:00"),
                                           std::string("1002"), std::string("2"), std::string("1"),
                                           std::string("kovara"), std::string("kovara"), std::string("kovara"),
                                           std::string("kovara"), std::string("kovara")),
              0);
    center.post(kListNewMessage, Json::array({"room", "dorva_0_13800000003_1"}));
    EXPECT_EQ(listCalls("0"), before + 1);
}

// The single list, from the two-page list's "列表": the rows kept when it
// was last left first, then the server's first page; more pages as the
// last row is drawn, none past the last; a row opens its status.
// With no open process the single list says so instead of staying blank.
TEST_F(ShortProListTest, AnEmptySingleListSaysSo) {
    open();
    server->answer("queryMySpInfoList", processPage({}), "0");
    server->answer("queryMySpInfoList", processPage({}), "1");
    settle();
    list->navigationItem().rightBarButtonItem()->trigger();
    settle();
    auto* single = dynamic_cast<TDShortProViewController*>(nav->topViewController());
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(controls::emptyListNote(*single->tableView()), nullptr);  // not before it loaded
    ASSERT_TRUE(server->answer("queryMySpInfoList", processPage({}), "0"));
    settle();
    auto* note = controls::emptyListNote(*single->tableView());
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), "暂无未结案的短流程");
    ui.advance(0.5);
    EXPECT_TRUE(render::testing::snapshotMatches(*window, APP_TEST_DATA_DIR, "process_single_list_empty"));
}

TEST_F(ShortProListTest, TheSingleListOpensOnItsCacheThenPagesFromTheServer) {
    env.app().cacheShortProListBlogByArray(processPage({{"2", "13800000002"}})["sp_info_list"]);
    open();
    server->answer("queryMySpInfoList", processPage({}), "0");
    server->answer("queryMySpInfoList", processPage({}), "1");
    settle();
    auto button = list->navigationItem().rightBarButtonItem();
    ASSERT_NE(button, nullptr);
    button->trigger();
    settle();
    auto* single = dynamic_cast<TDShortProViewController*>(nav->topViewController());
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(single->title(), "流程");
    ASSERT_EQ(single->dataList().size(), 1u);
    EXPECT_EQ(single->dataList()[0]["sp_status"], "2");
    ui.advance(0.5);  // the push has slid the list in
    EXPECT_TRUE(render::testing::snapshotMatches(*window, APP_TEST_DATA_DIR, "process_single_list"));

    Json first = processPage({{"0", "13800000002"}, {"1", "13800000002"}});
    first["is_last_page"] = "0";
    ASSERT_TRUE(server->answer("queryMySpInfoList", first, "0"));
    settle();
    EXPECT_EQ(single->dataList().size(), 2u);
    EXPECT_EQ(single->currentPage(), 2);
    EXPECT_TRUE(single->haveMoreData());
    // Drawing the last row asks for page 2 once.
    single->cellForRow(*single->tableView(), {0, 1});
    single->cellForRow(*single->tableView(), {0, 1});
    ASSERT_EQ(server->calls.back().page, "2");
    ASSERT_TRUE(server->answer("queryMySpInfoList", processPage({{"5", ""}}), "0"));
    settle();
    EXPECT_EQ(single->dataList().size(), 3u);
    EXPECT_FALSE(single->haveMoreData());
    const std::size_t calls = listCalls("0");
    single->cellForRow(*single->tableView(), {0, 2});
    EXPECT_EQ(listCalls("0"), calls);

    single->didSelectRow(*single->tableView(), {0, 2});
    settle();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0]["sid"], "S1");
    // Leaving keeps the rows for the next visit.
    EXPECT_EQ(env.app().getCacheShortProBlogList().size(), 3u);

    // It leaves by the app's back picture, not the bar's titled default.
    nav->popViewController(false);  // the status
    settle();
    auto back = single->navigationItem().leftBarButtonItem();
    ASSERT_NE(back, nullptr);
    auto backButton = std::dynamic_pointer_cast<ui::Button>(back->customView());
    ASSERT_NE(backButton, nullptr);
    backButton->sendActions(ui::ControlEvent::TouchUpInside);
    settle();
    EXPECT_EQ(nav->topViewController(), list.get());
}

}  // namespace
}  // namespace processes
