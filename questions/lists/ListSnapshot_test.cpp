// The list screens drawn with the app's font and pictures: both question
// pages (empty, one page, loading more), the expert-group pages and the
// work-item rows in their states (testdata/snapshots; UPDATE_SNAPSHOTS=1
// rewrites them).

#include <gtest/gtest.h>

#include "platform/render/PangoTextMeasurer.h"
#include "platform/render/testing/SnapshotAssertion.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "questions/lists/TDExpertListViewController.h"
#include "questions/lists/TDQuestionListViewController.h"
#include "questions/lists/testing/QuestionListTest.h"
#include "ui/controls/NavigationBarStyle.h"
#include "ui/controls/testing/LongTexts.h"

namespace questions {
namespace {

using foundation::Json;
using testing::questionPage;

class ListSnapshots : public testing::QuestionListTest {
  protected:
    ListSnapshots() : font_(render::PangoTextMeasurer::create().value()) {}

    ::testing::AssertionResult matches(const std::string& name) {
        navstyle::setNavigationBGImage(*nav->navigationBar());
        ui.advance(1);
        return render::testing::snapshotMatches(*window, APP_TEST_DATA_DIR, name);
    }

    ui::ScopedTextMeasurer font_;
};

TEST_F(ListSnapshots, QuestionPages) {
    auto screen = std::make_shared<TDQuestionListViewController>(context());
    showRoot(screen);
    server->answer("qryquestionlistwithtag", questionPage(1, 0, true), "0");
    server->answer("qryquestionlistwithtag", questionPage(1, 0, true), "1");
    EXPECT_TRUE(matches("question_list_empty"));

    // One page of every status, a business order and unread counts.
    Json page = questionPage(1, 8, false);
    const char* statuses[] = {"0", "1", "6", "4", "1", "0", "1", "1"};
    for (std::size_t i = 0; i < 8; ++i) {
        page["sp_info_list"][i]["question_status"] = statuses[i];
        if (std::string(statuses[i]) == "0")
            page["sp_info_list"][i]["handler"] = "";
    }
    page["sp_info_list"][4]["is_busi_order"] = "1";
    storeRoomMessage("dorva_1_13800000003_0_1_1", "m1", "3");
    storeRoomMessage("dorva_1_13800000003_0_2_1", "m2", "27", "1", "Q2");
    screen->contentUnCloseView().refreshDataList();
    server->answer("qryquestionlistwithtag", page, "0");
    EXPECT_TRUE(matches("question_list_open_page"));

    screen->contentUnCloseView().loadListDataByType(TDQueAndShortContentView::Load::kLoadMore);
    screen->contentUnCloseView().tableView()->setContentOffset({0, 200});
    EXPECT_TRUE(matches("question_list_loading_more"));
    server->answer("qryquestionlistwithtag", questionPage(9, 0, true), "0");

    Json closed = questionPage(20, 4, true, "3");
    closed["sp_info_list"][1]["question_status"] = "5";
    closed["sp_info_list"][2]["question_status"] = "4";
    closed["sp_info_list"][2]["handler"] = "";
    screen->contentCloseView().refreshDataList();
    server->answer("qryquestionlistwithtag", closed, "1");
    screen->closeBtnAction(true);
    ui.advance(1);
    EXPECT_EQ(screen->currentPage(), 1);
    EXPECT_TRUE(matches("question_list_closed_page"));
}

TEST_F(ListSnapshots, ExpertGroupPages) {
    auto screen = std::make_shared<TDExpertListViewController>(context());
    showRoot(screen);
    const std::string rooms[] = {"dv_2_13800000003_1", "dv_2_13800000003_2", "dv_2_13800000003_3"};
    ASSERT_EQ(store->insertAllMemberForThisRoom(
                  rooms[0], Json::array({{{"userJID", "13800000003"}, {"role", "owner"}},
                                         {{"userJID", "13800000004"}, {"role", "member"}}})),
              0);
    ASSERT_EQ(store->receivedIMToDBandMode(std::string("room"), rooms[0], std::string("13800000004"),
                                           std::string("e1"), std::string("明天上午来看看"),
                                           std::string("model_0"), std::string("2026-01-05 09:10:00"),
                                           std::string("1"), std::string("2"), std::string("2"),
                                           std::string("2"), std::string("kovara"),
                                           std::string("kovara"), std::string("kovara"),
                                           std::string("kovara")),
              0);
    Json rows = Json::array();
    const char* titles[] = {"网络故障讨论", "打印机采购", "机房巡检"};
    for (int i = 0; i < 3; ++i)
        rows.push_back({{"GROUP_ID", rooms[i]},
                        {"CREATEOR", "13800000003"},
                        {"TITLE", titles[i]},
                        {"CREATE_TIME", "2026-01-0" + std::to_string(3 + i) + " 10:30:00"}});
    server->answer("findExpertGroup", {{"status", "0"}, {"result", rows}}, "0");
    server->answer("findExpertGroup", {{"status", "0"}, {"result", Json::array()}}, "1");
    EXPECT_TRUE(matches("expert_groups_open"));
    screen->closeBtnAction(true);
    ui.advance(1);
    EXPECT_TRUE(matches("expert_groups_closed_empty"));
}

// Long names of askers and handlers and long group titles still look
// finished in the rows.
TEST_F(ListSnapshots, LongNamesAndTitles) {
    auto screen = std::make_shared<TDQuestionListViewController>(context());
    showRoot(screen);
    Json page = questionPage(1, 3, true);
    for (auto& row : page["sp_info_list"]) {
        row["asker"] = controls::testing::longName();
        row["handler"] = controls::testing::longName();
    }
    server->answer("qryquestionlistwithtag", page, "0");
    server->answer("qryquestionlistwithtag", questionPage(1, 0, true), "1");
    EXPECT_TRUE(matches("question_list_long"));

    auto groups = std::make_shared<TDExpertListViewController>(context());
    showRoot(groups);
    Json rows = Json::array();
    for (int i = 1; i <= 2; ++i)
        rows.push_back({{"GROUP_ID", "dv_2_13800000003_" + std::to_string(i)},
                        {"CREATEOR", "13800000003"},
                        {"TITLE", controls::testing::longTitle()},
                        {"CREATE_TIME", "2026-01-05 10:30:00"}});
    server->answer("findExpertGroup", {{"status", "0"}, {"result", rows}}, "0");
    server->answer("findExpertGroup", {{"status", "0"}, {"result", Json::array()}}, "1");
    EXPECT_TRUE(matches("expert_groups_long"));
}

}  // namespace
}  // namespace questions
