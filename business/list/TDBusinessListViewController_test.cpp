// The business list: both pages' requests, the paging rules and the race of
// a refresh with a load-more, the rooms' badge, opening a form and its
// report, and the pictures of both pages.

#include "business/list/TDBusinessListViewController.h"

#include <set>

#include "business/list/TDBusinessListCell.h"
#include "platform/ui/TextMeasurer.h"
#include "business/testing/BusinessTest.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/render/PangoTextMeasurer.h"
#include "platform/render/testing/SnapshotAssertion.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "ui/controls/NavigationBarStyle.h"
#include "ui/controls/testing/LongTexts.h"

namespace business {
namespace {

using foundation::Json;

Json opportunity(int n, const std::string& type = "0") {
    const std::string id = std::to_string(n);
    return {{"BUSINESS_ID", "NB" + id},
            {"NAME_CODE", "SJ2026121309" + std::string(n < 10 ? "0" : "") + id},
            {"BUSINESS_NAME", "园区专线扩容" + id},
            {"BUSINESS_CREATE_TIME", "2026-12-13 09:" + std::string(n < 10 ? "0" : "") + id + ":00"},
            {"CREATE_PHONE", "13800000001"},
            {"BUSINESS_STATUS", "16"},
            {"GROUP_ID", "dorva_7_13800000001_" + id},
            {"PROJECT_GROUP_ID", "dorva_5_bc" + id + "_1a"},
            {"SJ_TYPE", type}};
}

Json page(int from, int count) {
    Json rows = Json::array();
    for (int i = from; i < from + count; ++i)
        rows.push_back(opportunity(i));
    return {{"STATUS", "0"}, {"CIRCLE_LIST", rows}};
}

TEST(BusinessListBadge, TheCountsPictureFrameAndText) {
    struct Case {
        std::int64_t count;
        bool hidden;
        const char* picture;
        double x, width;
        const char* text;
    } cases[] = {{0, true, "", 0, 0, ""},
                 {-2, true, "", 0, 0, ""},
                 {8, false, "IM-Badge.png", 38, 16, "8"},
                 {10, false, "IM-Badge2.png", 35, 19, "10"},
                 {99, false, "IM-Badge2.png", 35, 19, "99"},
                 {100, false, "IM-Badge3.png", 33, 21, "99+"}};
    for (const Case& c : cases) {
        const ListBadge badge = listBadge(c.count);
        EXPECT_EQ(badge.hidden, c.hidden) << c.count;
        EXPECT_EQ(badge.picture, c.picture) << c.count;
        EXPECT_EQ(badge.text, c.text) << c.count;
        if (!c.hidden) {
            EXPECT_EQ(badge.frame.x(), c.x);
            EXPECT_EQ(badge.frame.width(), c.width);
        }
    }
}

class ListTest : public testing::BusinessTest {
  protected:
    void open() {
        BusinessListContext context;
        context.app = &app();
        context.store = [this] { return store; };
        context.server = fake;
        context.center = &center;
        context.makeForm = [this](const Json& record, std::function<void(bool)> reload)
            -> std::shared_ptr<ui::ViewController> {
            if (foundation::jsonMemberTextOr(record, "SJ_TYPE", "") != "0" &&
                foundation::jsonMemberTextOr(record, "SJ_TYPE", "") != "1")
                return nullptr;
            opened.push_back(record);
            reloads.push_back(std::move(reload));
            return std::make_shared<ui::ViewController>();
        };
        list = std::make_shared<TDBusinessListViewController>(std::move(context));
        nav = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
        navstyle::setNavigationBGImage(*nav->navigationBar());
        window = ui.showWindow(nav);
        nav->pushViewController(list, false);
        ui.advance(0.5);
    }
    TDBUsinessItemTableView& openPage() { return *list->uncloseTableView(); }
    std::vector<Json> sent() { return fake->fieldsOf("hdbusinesslist"); }
    void unread(const std::string& jid, int look) {
        store->insertMessageListandMode(std::string("room"), jid, std::string("商机"),
                                        std::string("消息"), std::string("2026-12-13 09:00:00"),
                                        std::to_string(look), std::string("1"), std::string("0"));
    }

    ui::ScopedTextMeasurer font{render::PangoTextMeasurer::create().value()};
    std::shared_ptr<TDBusinessListViewController> list;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<ui::Window> window;
    std::vector<Json> opened;
    std::vector<std::function<void(bool)>> reloads;
};

TEST_F(ListTest, TheOpenPageAsksForStatusTwoAndTheClosedOneForOneNineAtATime) {
    app().userDefaults().set("isCanPushToBusinessList", std::string("1"));
    open();
    EXPECT_EQ(list->title(), "商机单");
    EXPECT_EQ(app().userDefaults().string("isCanPushToBusinessList"), "0");
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0], (Json{{"status", "2"}, {"page_no", "1"}, {"row_no", "9"}}));
    list->clickDownToEnd(true);
    ui.advance(0.5);
    EXPECT_EQ(sent().back(), (Json{{"status", "1"}, {"page_no", "1"}, {"row_no", "9"}}));
    EXPECT_EQ(list->type(), "2");
}

TEST_F(ListTest, PagesFollowOnAndAnEmptyLaterPageIsAskedForAgain) {
    open();
    fake->answer("hdbusinesslist", page(1, 9));
    ASSERT_EQ(openPage().businessItemArray().size(), 9u);
    openPage().loadMore();
    EXPECT_EQ(sent().back()["page_no"], "2");
    fake->answer("hdbusinesslist", {{"STATUS", "0"}, {"CIRCLE_LIST", Json::array()}});
    EXPECT_EQ(openPage().businessItemArray().size(), 9u);
    EXPECT_EQ(openPage().pageNo(), 1);
    // Failures keep the rows and say nothing.
    openPage().refreshDataList();
    fake->answer("hdbusinesslist", {{"STATUS", "1"}, {"DESC", "x"}});
    fake->answer("hdbusinesslist", nullptr, foundation::Status::error("offline"));
    EXPECT_EQ(openPage().businessItemArray().size(), 9u);
    EXPECT_TRUE(prompts->alerts().empty());
    EXPECT_FALSE(openPage().isLoading());
    // An empty first page empties the list.
    openPage().refreshDataList();
    fake->answer("hdbusinesslist", {{"STATUS", "0"}});
    EXPECT_TRUE(openPage().businessItemArray().empty());
}

TEST_F(ListTest, ARefreshOverlappingALoadMoreShowsNoRowTwice) {
    open();
    fake->answer("hdbusinesslist", page(1, 9));
    openPage().loadMore();                // page 2 asked
    openPage().refreshDataList();         // page 1 asked again before it came
    fake->answer("hdbusinesslist", page(10, 9));  // the load-more's late reply
    EXPECT_EQ(openPage().businessItemArray().size(), 9u);
    fake->answer("hdbusinesslist", page(1, 9));
    ASSERT_EQ(openPage().businessItemArray().size(), 9u);
    EXPECT_EQ(openPage().businessItemArray()[0]["BUSINESS_ID"], "NB1");
    EXPECT_EQ(openPage().pageNo(), 1);
    // A further load-more works and asks for page 2.
    openPage().loadMore();
    EXPECT_EQ(sent().back()["page_no"], "2");
    fake->answer("hdbusinesslist", page(10, 3));
    EXPECT_EQ(openPage().businessItemArray().size(), 12u);
    std::set<std::string> ids;
    for (const Json& row : openPage().businessItemArray())
        ids.insert(row["BUSINESS_ID"].get<std::string>());
    EXPECT_EQ(ids.size(), 12u);
}

TEST_F(ListTest, ARowsBadgeAddsUpBothRoomsAndATapOpensItsForm) {
    unread("dorva_7_13800000001_1", 5);
    unread("dorva_5_bc1_1a", 3);
    open();
    fake->answer("hdbusinesslist", {{"STATUS", "0"},
                                    {"CIRCLE_LIST", Json::array({opportunity(1), opportunity(2, "1"), opportunity(3, "7")})}});
    ui.advance(0.3);
    auto* cell = dynamic_cast<TDBusinessListCell*>(openPage().tableView()->cellForRow(ui::IndexPath{0, 0}));
    ASSERT_TRUE(cell);
    EXPECT_FALSE(cell->badgeView()->isHidden());
    EXPECT_EQ(cell->badgeNum()->text(), "8");
    EXPECT_EQ(cell->businessNum()->text(), "SJ202612130901");

    openPage().didSelectRow(*openPage().tableView(), {0, 2});  // another service: nothing
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(openPage().selectNum(), 2);
    openPage().didSelectRow(*openPage().tableView(), {0, 1});
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0]["SJ_TYPE"], "1");
    ui.advance(0.5);
    const std::size_t asked = sent().size();
    reloads[0](false);
    EXPECT_EQ(sent().size(), asked);
    reloads[0](true);
    EXPECT_EQ(sent().size(), asked + 1);
    EXPECT_EQ(sent().back()["status"], "2");
}

// Rows of the same day differ only at the end of their number: the number
// is shown whole, whatever the width of the time beside it.
TEST_F(ListTest, TheNumberIsShownWhole) {
    TDBusinessListCell cell(nullptr);
    for (double width : {320.0, 375.0}) {
        cell.setFrame({0, 0, width, TDBusinessListCell::kHeight});
        cell.setProjectForCell(Json{{"NAME_CODE", "SJ20261213090001"},
                                    {"BUSINESS_NAME", "园区专线"},
                                    {"BUSINESS_CREATE_TIME", "2026-12-13 09:00:01"}});
        const auto* number = cell.businessNum();
        const double needed = ui::TextMeasurer::current().size(number->text(), number->font()).width;
        EXPECT_GE(number->frame().width(), needed) << width;
        EXPECT_LE(number->frame().maxX(), cell.businessTime()->frame().x()) << width;
        EXPECT_LE(cell.businessTime()->frame().maxX(), width) << width;
    }
}

// The name is a word: a member of another type shows as an empty text.
TEST_F(ListTest, OnlyATextIsShownAsTheName) {
    TDBusinessListCell cell(nullptr);
    for (const Json& value : {Json(15), Json::array({1, 7}), Json{{"a", 1}}, Json(nullptr)}) {
        cell.setProjectForCell(Json{{"NAME_CODE", "SJ20261213090001"},
                                    {"BUSINESS_NAME", value},
                                    {"BUSINESS_CREATE_TIME", "2026-12-13 09:00:01"}});
        EXPECT_EQ(cell.businessName()->text(), "") << value.dump();
        EXPECT_EQ(cell.businessNum()->text(), "SJ20261213090001") << value.dump();
    }
}

TEST_F(ListTest, BothPagesAsTheyShow) {
    unread("dorva_7_13800000001_2", 12);
    open();
    fake->answer("hdbusinesslist", page(1, 4));
    ui.advance(0.3);
    EXPECT_TRUE(render::testing::snapshotMatches(*window, APP_TEST_DATA_DIR, "business_list_open"));
    list->clickDownToEnd(true);
    fake->answer("hdbusinesslist", page(20, 2));
    ui.advance(0.6);
    EXPECT_TRUE(render::testing::snapshotMatches(*window, APP_TEST_DATA_DIR, "business_list_closed"));
}

// Long titles in the rows still look finished.
TEST_F(ListTest, LongTitlesInTheRows) {
    open();
    Json rows = Json::array();
    for (int i = 1; i <= 3; ++i) {
        Json row = opportunity(i);
        row["BUSINESS_NAME"] = controls::testing::longTitle();
        rows.push_back(row);
    }
    fake->answer("hdbusinesslist", Json{{"STATUS", "0"}, {"CIRCLE_LIST", rows}});
    ui.advance(0.3);
    EXPECT_TRUE(render::testing::snapshotMatches(*window, APP_TEST_DATA_DIR, "business_list_long"));
}

}  // namespace
}  // namespace business
