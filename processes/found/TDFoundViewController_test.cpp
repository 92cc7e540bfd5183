// The found page's entries and taps per mode and role, its badges and its
// project strip, and its pictures in both modes.

#include "processes/found/TDFoundViewController.h"

#include <gtest/gtest.h>

#include "platform/foundation/JsonText.h"
#include "platform/media/ImageResources.h"
#include "platform/media/SampleMedia.h"
#include "platform/render/PangoTextMeasurer.h"
#include "platform/render/testing/SnapshotAssertion.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "processes/ShortProRecord.h"
#include "processes/testing/ProcessTest.h"
#include "ui/controls/WebImageLoader.h"

namespace processes {
namespace {

using foundation::Json;

std::vector<std::string> titles(const std::vector<FoundEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries)
        out.push_back(e.titlename);
    return out;
}

TEST(FoundTables, EntriesPerModeAndRole) {
    struct Case {
        bool business;
        bool leader;
        std::vector<std::string> top;
        std::vector<std::string> more;
    } cases[] = {
        {false, false, {"提问题", "找专家", "短流程"}, {"流程", "Merrow社区", "", "", "", "", "", ""}},
        {false, true, {"提问题", "找专家", "短流程"}, {"流程", "Merrow社区", "", "", "", "", "", ""}},
        {true, false, {"提问题", "找专家", "提商机"}, {"Merrow社区", "", "", "", "", "", "", ""}},
        {true, true, {"提问题", "找专家", "提商机"}, {"Merrow社区", "邀请审核", "", "", "", "", "", ""}},
    };
    for (const auto& c : cases) {
        const FoundTables t = foundTables(c.business, c.leader);
        EXPECT_EQ(titles(t.top), c.top) << c.business << c.leader;
        EXPECT_EQ(titles(t.more), c.more) << c.business << c.leader;
    }
}

TEST(FoundTables, TapsPerModeAndRole) {
    using T = FoundTap;
    struct Case {
        int row, col;
        bool business, leader;
        T tap;
    } cases[] = {
        {0, 0, false, false, T::kAskQuestion}, {0, 1, true, true, T::kFindExpert},
        {0, 2, true, false, T::kNewBusiness},  {0, 2, false, false, T::kCatalogue},
        {1, 0, true, false, T::kCommunity},    {1, 0, false, false, T::kProcessList},
        {1, 1, true, true, T::kInvitations},   {1, 1, true, false, T::kNothing},
        {1, 1, false, true, T::kCommunity},    {1, 2, false, false, T::kNothing},
        {2, 0, true, true, T::kNothing},       {0, 3, false, false, T::kNothing},
    };
    for (const auto& c : cases)
        EXPECT_EQ(foundTap(c.row, c.col, c.business, c.leader), c.tap) << c.row << "," << c.col;
}

TEST(FoundTables, CountBadgeSizes) {
    struct Case {
        std::int64_t n;
        bool hidden;
        int size;
        const char* text;
    } cases[] = {{0, true, 0, ""},  {-3, true, 0, ""},  {1, false, 0, "1"},     {9, false, 0, "9"},
                 {10, false, 1, "10"}, {99, false, 1, "99"}, {100, false, 2, "99+"}};
    for (const auto& c : cases) {
        const CountBadge b = countBadge(c.n);
        EXPECT_EQ(b.hidden, c.hidden) << c.n;
        if (!b.hidden) {
            EXPECT_EQ(b.sizeClass, c.size) << c.n;
            EXPECT_EQ(b.text, c.text) << c.n;
        }
    }
}

// A screen that notes each time it came into view.
class AppearanceRecorder : public ui::ViewController {
  public:
    void viewWillAppear(bool animated) override {
        ui::ViewController::viewWillAppear(animated);
        ++appeared;
    }
    int appeared = 0;
};

class FoundPageTest : public testing::ProcessTest {
  protected:
    void open(bool business, bool leader = false, bool admin = true) {
        setMode(business, leader, admin);
        FoundContext context;
        context.app = &app();
        context.center = &center;
        context.store = [this] { return store; };
        context.server = foundServer;
        context.alert = [this](const std::string& m) { alerts.push_back(m); };
        FoundRoutes routes;
        auto named = [this](const char* name) {
            return [this, name] {
                opened.push_back(name);
                auto screen = std::make_shared<ui::ViewController>();
                screen->setTitle(name);
                return screen;
            };
        };
        routes.makeAskQuestion = named("ask");
        routes.makeFindExpert = named("expert");
        routes.makeNewBusiness = named("business");
        routes.makeCatalogue = named("catalogue");
        routes.makeCommunity = named("community");
        routes.makeProcessList = named("processes");
        routes.makeInviteList = named("invitations");
        routes.makeBusinessList = [this] {
            opened.push_back("list");
            list = std::make_shared<AppearanceRecorder>();
            return list;
        };
        routes.makeProjectRoom = [this](const ProjectRoomOpening& p) {
            opened.push_back("room " + p.imJID);
            return std::make_shared<ui::ViewController>();
        };
        page = std::make_shared<TDFoundViewController>(context, routes);
        nav = std::make_shared<ui::NavigationController>(page);
        window = ui.showWindow(nav);
        ui.advance(0.5);
    }
    ::testing::AssertionResult matches(const std::string& name) {
        return render::testing::snapshotMatches(*window, APP_TEST_DATA_DIR, name);
    }

    ui::ScopedTextMeasurer font{render::PangoTextMeasurer::create().value()};
    std::shared_ptr<TDFoundViewController> page;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<ui::Window> window;
    std::vector<std::string> opened;
    std::vector<std::string> alerts;
    std::shared_ptr<AppearanceRecorder> list;
};

// After a raised opportunity the found tab opens the business list once,
// and the list comes into view (it loads as it appears).
TEST_F(FoundPageTest, ARaisedOpportunityOpensTheBusinessListOnceItAppears) {
    app().userDefaults().set(kIsCanPushToBusinessList, std::string("1"));
    open(true);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(nav->topViewController(), list.get());
    EXPECT_EQ(list->appeared, 1);
    // The list clears the flag as it appears; here the test does.
    app().userDefaults().set(kIsCanPushToBusinessList, std::string("0"));
    nav->popViewController(false);
    ui.advance(0.5);
    EXPECT_EQ(opened, std::vector<std::string>{"list"});
}

TEST_F(FoundPageTest, OutsideBusinessModeTheProcessEntriesOpenTheCatalogueAndTheLists) {
    seedUnread("dorva_0_13800000003_0", 3);
    open(false);
    EXPECT_TRUE(page->businessRow()->isHidden());
    EXPECT_EQ(page->cellViewArr()[0]->btnNameLabel()->text(), "流程");
    EXPECT_FALSE(page->cellViewArr()[0]->badgeView()->isHidden());
    EXPECT_EQ(page->cellViewArr()[0]->badgeNumLabel()->text(), "3");
    page->topCellViewArr()[2]->tapViewAction();
    page->cellViewArr()[0]->tapViewAction();
    page->cellViewArr()[5]->tapViewAction();  // blank
    EXPECT_EQ(opened, (std::vector<std::string>{"catalogue", "processes"}));
}

TEST_F(FoundPageTest, BusinessModeShowsTheBusinessRowAndTheLeadersInvitations) {
    open(true, true);
    EXPECT_FALSE(page->businessRow()->isHidden());
    EXPECT_EQ(page->cellViewArr()[1]->btnNameLabel()->text(), "邀请审核");
    page->topCellViewArr()[2]->tapViewAction();
    page->cellViewArr()[1]->tapViewAction();
    EXPECT_EQ(opened, (std::vector<std::string>{"business", "invitations"}));
}

// Every title stays clear of its cell's edges, the longest ("Merrow社区",
// in a quarter of the narrowest screen) in a smaller font.
TEST_F(FoundPageTest, EveryTitleKeepsClearOfItsCellsEdges) {
    open(true, true);
    for (const auto& cell : page->cellViewArr()) {
        const ui::Label& title = *cell->btnNameLabel();
        SCOPED_TRACE(title.text());
        EXPECT_GE(title.frame().x(), 2);
        EXPECT_LE(title.frame().maxX(), cell->bounds().width() - 2);
        EXPECT_LE(ui::TextMeasurer::current().size(title.text(), title.font()).width,
                  title.frame().width());
    }
    EXPECT_EQ(page->cellViewArr()[0]->btnNameLabel()->text(), "Merrow社区");
    EXPECT_LT(page->cellViewArr()[0]->btnNameLabel()->font().pointSize, 14);
    EXPECT_EQ(page->cellViewArr()[1]->btnNameLabel()->font().pointSize, 14);
}

TEST_F(FoundPageTest, TheMainRowIsForExpertAdministratorsOnly) {
    open(false, false, false);
    EXPECT_TRUE(page->topView()->isHidden());
}

// A circle's icon comes from its address; the stand-in stays where there is
// none or it cannot be loaded.
TEST_F(FoundPageTest, CircleIconsComeFromTheirAddresses) {
    class Icons : public WebImageLoader {
      public:
        void loadImage(const std::string& url, Completion done) override {
            asked.push_back(url);
            done(url.ends_with("/a.png") ? media::samplePicture(40, 40, 3) : ui::Image());
        }
        std::vector<std::string> asked;
    };
    auto icons = std::make_shared<Icons>();
    WebImageLoader::setShared(icons);
    foundServer->reply = {{"STATUS", "0"},
                          {"PROJECTLIST", Json::array({{{"GROUP_ID", "dorva_5_a_1"}, {"CIRCLE_LOGO", "http://files.test/a.png"}},
                                                       {{"GROUP_ID", "dorva_5_b_2"}, {"CIRCLE_LOGO", "http://files.test/b.png"}},
                                                       {{"GROUP_ID", "dorva_5_c_3"}}})}};
    open(false);
    WebImageLoader::setShared(nullptr);
    ASSERT_EQ(page->itemViews().size(), 3u);
    EXPECT_EQ(icons->asked, (std::vector<std::string>{"http://files.test/a.png", "http://files.test/b.png"}));
    const ui::Image standIn = media::ImageResources::shared().imageNamed("circleiconsec");
    EXPECT_EQ(page->itemViews()[0]->iconView()->image().pixelWidth(), 40);
    EXPECT_FALSE(page->itemViews()[0]->iconView()->image().sharesPixelsWith(standIn));
    EXPECT_TRUE(page->itemViews()[1]->iconView()->image().sharesPixelsWith(standIn));
    EXPECT_TRUE(page->itemViews()[2]->iconView()->image().sharesPixelsWith(standIn));
}

TEST_F(FoundPageTest, TheStripListsProjectsAndOpensOneRoomAtATime) {
    foundServer->reply = {{"STATUS", "0"},
                          {"PROJECTLIST", Json::array({{{"GROUP_ID", "dorva_5_a_1"}, {"CIRCLE_NAME", "智慧园区"}},
                                                       {{"GROUP_ID", "dorva_5_b_2"}, {"CIRCLE_NAME", "视频会议"}}})}};
    open(false);
    ASSERT_EQ(page->itemViews().size(), 2u);
    EXPECT_FALSE(page->itemScrollView()->isHidden());
    page->pushToItemChatView(kProjectButtonTag + 1);
    page->pushToItemChatView(kProjectButtonTag + 0);  // a room is already on the stack
    page->pushToItemChatView(kProjectButtonTag + 7);
    EXPECT_EQ(opened, (std::vector<std::string>{"room dorva_5_b_2"}));
}

// While the project list is awaited nothing lies over the business row, for
// an administrator and for anyone else; the answer puts the strip between.
TEST_F(FoundPageTest, TheEntriesStayBelowTheBusinessRowWhileTheProjectListIsAwaited) {
    for (const bool admin : {true, false}) {
        SCOPED_TRACE(::testing::Message() << "admin " << admin);
        foundServer->held = true;
        open(true, false, admin);
        ASSERT_FALSE(page->businessRow()->isHidden());
        const double rowBottom = page->businessRow()->frame().maxY();
        EXPECT_TRUE(page->itemScrollView()->isHidden());
        EXPECT_GE(page->moreScrollView()->frame().y(), rowBottom + 10);
        if (admin)
            EXPECT_GE(page->topView()->frame().y(), rowBottom + 10);

        foundServer->pending({{"STATUS", "0"},
                              {"PROJECTLIST", Json::array({{{"GROUP_ID", "dorva_5_a_1"}, {"CIRCLE_NAME", "智慧园区"}}})}},
                             {});
        ui.advance(0.5);
        ASSERT_FALSE(page->itemScrollView()->isHidden());
        EXPECT_GE(page->itemScrollView()->frame().y(), rowBottom);
        EXPECT_GE(page->moreScrollView()->frame().y(), page->itemScrollView()->frame().maxY());
        nav.reset();
        window.reset();
        page.reset();
        ui.advance(0.5);
    }
}

TEST_F(FoundPageTest, AFailedProjectListHidesTheStripAndSaysWhy) {
    foundServer->reply = {{"STATUS", "1"}, {"desc", "项目服务维护中"}};
    open(false);
    EXPECT_TRUE(page->itemScrollView()->isHidden());
    EXPECT_EQ(alerts, std::vector<std::string>{"项目服务维护中"});
}

TEST_F(FoundPageTest, ABurstOfProcessMessagesRecountsTheBadgeOnceASecondLater) {
    open(false);
    seedUnread("dorva_0_13800000003_0", 4);
    for (int i = 0; i < 5; ++i)
        center.post(kListNewMessage, Json::array({"room", "dorva_0_13800000003_0"}));
    EXPECT_TRUE(page->cellViewArr()[0]->badgeView()->isHidden());
    ui.advance(1.1);
    EXPECT_EQ(page->cellViewArr()[0]->badgeNumLabel()->text(), "4");
}

// The engine gathers a burst into one post that names no room; the rooms it
// gathered ride in its userInfo, and the badge follows them.
TEST_F(FoundPageTest, AGatheredPostRecountsTheBadgeOfTheRoomsItGathered) {
    open(false);
    seedUnread("dorva_0_13800000003_0", 3);
    center.post(kListNewMessage, nullptr,
                Json{{"rooms", Json::array({Json::array({"chat", "13800000002"}),
                                            Json::array({"room", "dorva_0_13800000003_0"})})}});
    ui.advance(1.1);
    EXPECT_EQ(page->cellViewArr()[0]->badgeNumLabel()->text(), "3");
}

TEST_F(FoundPageTest, Pictures) {
    seedUnread("dorva_0_13800000003_0", 12);
    foundServer->reply = {{"STATUS", "0"},
                          {"PROJECTLIST", Json::array({{{"GROUP_ID", "dorva_5_a_1"}, {"CIRCLE_NAME", "智慧园区"}}})}};
    open(false);
    EXPECT_TRUE(matches("found_page"));
    window.reset();
    page.reset();
    nav.reset();
    foundServer->reply = {{"STATUS", "0"}, {"PROJECTLIST", Json::array()}};
    open(true, true);
    EXPECT_TRUE(matches("found_page_business"));
}

}  // namespace
}  // namespace processes
