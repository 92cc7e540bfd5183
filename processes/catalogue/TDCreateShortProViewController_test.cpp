// The catalogue screen: loading, expanding, choosing a process (its
// description first, the ask screen after), favourites, the search table,
// the description page, and their pictures.

#include "processes/catalogue/TDCreateShortProViewController.h"

#include <gtest/gtest.h>

#include "platform/foundation/JsonText.h"
#include "platform/foundation/RunLoop.h"
#include "platform/render/PangoTextMeasurer.h"
#include "platform/render/testing/SnapshotAssertion.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "processes/testing/ProcessTest.h"
#include "ui/controls/NavigationBarStyle.h"

namespace processes {
namespace {

using foundation::Json;

Json sp(const char* code, const char* name, const char* desc, const char* minutes = "4320") {
    return {{"sp_code", code}, {"sp_name", name}, {"sp_desc", desc}, {"timelimit", minutes}};
}

Json catalogueReply() {
    return {{"status", "0"},
            {"results",
             Json::array(
                 {{{"cat_code", "C30"}, {"cat_name", "财务服务"}, {"cat_parent_code", "-1"}, {"cat_desc", ""},
                   {"sps", Json::array()}, {"childs", Json::array()}},
                  {{"cat_code", "C10"}, {"cat_name", "IT服务"}, {"cat_parent_code", "-1"},
                   {"cat_desc", "电脑、网络与账号"}, {"sps", Json::array()},
                   {"childs",
                    Json::array({{{"cat_code", "C11"}, {"cat_name", "终端与网络"}, {"cat_parent_code", "C10"},
                                  {"cat_desc", ""},
                                  {"sps", Json::array({sp("SP01", "电脑报修", "电脑无法开机"),
                                                       sp("SP02", "网络故障", "无法连接WiFi", "1440")})},
                                  {"childs", Json::array()}}})}},
                  {{"cat_code", "C20"}, {"cat_name", "行政服务"}, {"cat_parent_code", "-1"}, {"cat_desc", ""},
                   {"sps", Json::array({sp("SP05", "会议室预订", "预订会议室")})},
                   {"childs", Json::array()}}})}};
}

class CatalogueTest : public testing::ProcessTest {
  protected:
    void open() {
        CatalogueContext context;
        context.app = &app();
        context.center = &center;
        context.server = server;
        context.makeAskScreen = [this](const Json& node) {
            askedFor.push_back(node);
            auto screen = std::make_shared<ui::ViewController>();
            screen->setTitle("ask");
            return screen;
        };
        screen = std::make_shared<TDCreateShortProViewController>(context);
        screen->setTitle("短流程");
        nav = std::make_shared<ui::NavigationController>(screen);
        navstyle::setNavigationBGImage(*nav->navigationBar());
        window = ui.showWindow(nav);
        ui.advance(0.3);
    }
    void loaded() {
        ASSERT_TRUE(server->answer("findAllCatAndSp", catalogueReply()));
        foundation::RunLoop::main().runUntil([this] { return !screen->isLoading(); });
        ui.advance(0.3);
    }
    ::testing::AssertionResult matches(const std::string& name) {
        return render::testing::snapshotMatches(*window, APP_TEST_DATA_DIR, name);
    }
    std::vector<std::string> rows(const NodeList& list) {
        std::vector<std::string> out;
        for (const auto& n : list)
            out.push_back(n->nodeName);
        return out;
    }

    ui::ScopedTextMeasurer font{render::PangoTextMeasurer::create().value()};
    std::shared_ptr<TDCreateShortProViewController> screen;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<ui::Window> window;
    std::vector<Json> askedFor;
};

TEST_F(CatalogueTest, AFirstChoiceShowsTheDescriptionEveryLaterOneTheAskScreen) {
    open();
    loaded();
    EXPECT_EQ(rows(screen->nodeList()), (std::vector<std::string>{"IT服务", "行政服务", "财务服务"}));
    EXPECT_TRUE(matches("catalogue_collapsed"));
    screen->selectRow(false, 0);
    screen->selectRow(false, 1);
    ui.advance(0.5);
    EXPECT_EQ(rows(screen->nodeList()),
              (std::vector<std::string>{"IT服务", "终端与网络", "电脑报修", "网络故障", "行政服务", "财务服务"}));
    EXPECT_TRUE(matches("catalogue_expanded"));

    screen->selectRow(false, 2);  // 电脑报修, never chosen on this device
    ui.advance(0.5);
    auto* page = dynamic_cast<TDShortProCellLogoImageDetailController*>(nav->topViewController());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->title(), "电脑报修");
    EXPECT_EQ(server->paramsOf("querySpConfig"), (std::vector<Json>{Json{{"sp_id", "SP01"}}}));
    server->answer("querySpConfig", {{"status", "0"}, {"sp_desc", "电脑无法开机、运行缓慢或外设故障，由IT支持上门处理。"}});
    ui.advance(0.3);
    EXPECT_TRUE(matches("catalogue_description"));
    page->rightBtnAction();  // "新增"
    ASSERT_EQ(askedFor.size(), 1u);
    EXPECT_EQ(askedFor[0]["node_id"], "SP01");
    EXPECT_EQ(askedFor[0]["default_time_line"], "4320");

    nav->popToRootViewController(false);
    ui.advance(0.3);
    screen->selectRow(false, 2);  // read before: straight to the ask screen
    EXPECT_EQ(askedFor.size(), 2u);
    EXPECT_EQ(app().getTDShortProHasReadDescDic(), (Json{{"SP01", "SP01"}}));
}

TEST_F(CatalogueTest, ACategoryDescriptionNeedsNoRequest) {
    open();
    loaded();
    auto page = std::make_shared<TDShortProCellLogoImageDetailController>();
    page->nodeDesc = "";
    nav->pushViewController(page, false);
    ui.advance(0.3);
    EXPECT_EQ(page->textView()->text(), "无");
    EXPECT_EQ(page->rightBtn(), nullptr);
    EXPECT_TRUE(server->paramsOf("querySpConfig").empty());
}

TEST_F(CatalogueTest, SearchingListsTopCategoriesWithTheirStars) {
    open();
    loaded();
    screen->searchBar()->setText("wifi");
    screen->searchFor("wifi");
    ui.advance(0.3);
    ASSERT_EQ(rows(screen->searchResultList()), std::vector<std::string>{"IT服务"});
    screen->selectRow(true, 0);
    screen->selectRow(true, 1);
    ui.advance(0.5);
    EXPECT_EQ(rows(screen->searchResultList()),
              (std::vector<std::string>{"IT服务", "终端与网络", "网络故障", "展开其他短流程"}));
    EXPECT_TRUE(matches("catalogue_searching"));
    screen->endSearch();
    EXPECT_TRUE(screen->searchResultList().empty());
    EXPECT_EQ(screen->nodeList().size(), 3u);
}

TEST_F(CatalogueTest, AFavouriteChangesOnlyWhenTheServerAgrees) {
    open();
    loaded();
    screen->selectRow(false, 1);  // 行政服务
    ui.advance(0.5);
    auto* cell = dynamic_cast<TDCreateShortProNodeListCell*>(
        screen->tableView()->cellForRow(ui::IndexPath{0, 2}));
    ASSERT_NE(cell, nullptr);
    cell->rightBtnAction();
    server->answer("favOper", {{"status", "1"}, {"desc", "收藏失败"}});
    EXPECT_EQ(prompts->alerts().back().message, "收藏失败");
    EXPECT_EQ(cell->rightBtn()->tag(), 0);
    cell->rightBtnAction();
    server->answer("favOper", {{"status", "0"}});
    EXPECT_EQ(cell->rightBtn()->tag(), 1);
    EXPECT_EQ(screen->catalogue().process("SP05")->isFav, "1");
    EXPECT_EQ(server->paramsOf("favOper")[1], (Json{{"sp_id", "SP05"}, {"fav_oper", "1"}}));
}

TEST_F(CatalogueTest, FailuresLeaveTheTableAsItWas) {
    open();
    server->answer("findAllCatAndSp", nullptr, foundation::Status::error("offline"));
    ui.advance(0.1);
    EXPECT_EQ(prompts->alerts().back().message, "短流程目录同步失败，请检查网络设置，或联系系统管理人员。");
    screen->loadNodeListData();
    server->answer("findAllCatAndSp", {{"status", "1"}});
    EXPECT_EQ(prompts->alerts().back().message,
              "服务器或网络异常,无法同步短流程信息。请稍后再试，或联系系统管理人员。");
    EXPECT_TRUE(screen->nodeList().empty());
}

}  // namespace
}  // namespace processes
