// The home tab over a scripted server: the ticker and the notice badge, the
// search page's address, the launcher's targets and reveal, the ring for
// administrators and the directory sync each appearance starts.

#include "home/FirstViewController.h"

#include <gtest/gtest.h>

#include <functional>

#include "app/MySingleton.h"
#include "home/ColumnChartViewController.h"
#include "home/testing/HomeTest.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/AlertWindow.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/TouchSynthesizer.h"

namespace home {
namespace {

using foundation::Json;

// A screen that only says which route made it.
class Named : public ui::ViewController {
  public:
    explicit Named(std::string name) : name(std::move(name)) {}
    std::string name;
};

Json notices(int count) {
    Json list = Json::array();
    for (int i = 0; i < count; ++i)
        list.push_back({{"ID", "N" + std::to_string(i)},
                        {"TITLE", "通知" + std::to_string(i)},
                        {"READ_STATUS", i == 1 ? "1" : "0"}});
    return {{"status", "0"}, {"list", list}};
}

class HomeScreen : public testing::HomeTest {
  protected:
    // `show` puts the home tab into the window (by default a window of its own).
    void open(std::function<void(std::shared_ptr<ui::NavigationController>)> show = nullptr) {
        HomeRoutes routes;
        auto named = [this](const char* name) {
            return [this, name] {
                opened.push_back(name);
                return std::make_shared<Named>(name);
            };
        };
        routes.makeAskQuestion = named("ask");
        routes.makeFindExpert = named("expert");
        routes.makeShortProcess = named("shortprocess");
        routes.makeNewBusiness = named("business");
        routes.makeNoticeList = named("notices");
        routes.makeWebPage = [this](const std::string& url) {
            opened.push_back("web " + url);
            return std::make_shared<Named>("web");
        };
        routes.makeNoticeDetail = [this](const Json& notice) {
            opened.push_back("notice " + notice.dump());
            return std::make_shared<Named>("notice");
        };
        routes.unreadNotices = [this] { return unreadNotices; };
        routes.setUnreadNotices = [this](int count) { unreadNotices = count; };
        routes.unreadMessages = [this] { return unreadMessages; };
        screen = std::make_shared<FirstViewController>(context(), routes);
        nav = std::make_shared<ui::NavigationController>(screen);
        nav->setNavigationBarHidden(true);
        if (show)
            show(nav);
        else
            window = ui.showWindow(nav);
        ui.advance(0);
    }
    const testing::ScriptedHomeServer::Request& last(const std::string& what) {
        for (auto it = server->requests.rbegin(); it != server->requests.rend(); ++it)
            if (it->what == what)
                return *it;
        throw std::runtime_error("no request " + what);
    }
    std::size_t count(const std::string& what) {
        std::size_t n = 0;
        for (const auto& r : server->requests)
            n += r.what == what ? 1 : 0;
        return n;
    }
    // Shows the home screen again, as coming back to it does.
    void reappear() {
        nav->pushViewController(std::make_shared<Named>("other"), false);
        ui.advance(1);
        nav->popViewController(false);
        ui.advance(1);
    }
    void dismissPresented() {
        screen->dismissViewController(false);
        ui.advance(1);
    }

    int unreadNotices = 0;
    int unreadMessages = 0;
    std::vector<std::string> opened;
    std::shared_ptr<FirstViewController> screen;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<ui::Window> window;
};

TEST_F(HomeScreen, TheTickerShowsUpToThreeUnreadTitlesAndReloadsOnANotice) {
    open();
    const auto& request = last("shownoticeandrole");
    EXPECT_EQ(request.phone, testing::kAdmin);
    EXPECT_EQ(request.offsetDay, "0");  // read_status "0": unread only
    server->answer(0, notices(5));
    EXPECT_EQ(screen->noticeScrollLabelView()->titles(),
              (std::vector<std::string>{"  通知0 ", "  通知1 ", "  通知2 ", "  通知0 "}));
    EXPECT_TRUE(screen->noticeScrollLabelView()->isScrolling());

    // A notice arriving while a request runs starts no second one.
    center.post(kNewNoticeMessage);
    center.post(kNewNoticeMessage);
    EXPECT_EQ(count("shownoticeandrole"), 2u);
    server->answer(server->requests.size() - 1, notices(0));
    EXPECT_TRUE(screen->noticeScrollLabelView()->titles().empty());
    EXPECT_TRUE(ui::AlertWindow::shared().overlays().empty());  // an empty list is no failure
}

TEST_F(HomeScreen, AFailedNoticeRequestEmptiesTheTickerAndSaysWhy) {
    open();
    server->answer(0, notices(2));
    center.post(kNewNoticeMessage);
    server->answer(1, {{"status", "1"}});
    EXPECT_TRUE(screen->noticeScrollLabelView()->titles().empty());
    EXPECT_EQ(screen->noticeArray().size(), 2u);  // kept for the taps
    ASSERT_FALSE(ui::AlertWindow::shared().overlays().empty());
    auto* alert = dynamic_cast<ui::AlertView*>(ui::AlertWindow::shared().overlays().back().get());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "温馨提示");
    EXPECT_EQ(alert->message(), "当前服务器繁忙或网络异常,请稍后再试!");
}

TEST_F(HomeScreen, TheRingShowsNoFigureOfAnotherTypeThanTheServersOwn) {
    env.app().setExpertUserRoleIsAdmin(std::string("1"));
    open();
    ASSERT_NE(screen->mainRingView(), nullptr);
    // The totals come as numbers and the rates as texts: a rate that came as
    // a number (a text bent to its length) is no rate, a total as a text none.
    server->answer(server->requests.size() - 1,
                   {{"status", "0"}, {"result", {{"Q_TOTAL", "6"}, {"Q_SAT", 4}, {"Q_SOLUTION", "50"}}}});
    auto* ring = screen->mainRingView();
    EXPECT_EQ(ring->qTotal, "");
    EXPECT_EQ(ring->qSat, "0%");
    EXPECT_EQ(ring->qSolution, "50.0%");
}

TEST_F(HomeScreen, ATappedTitleOpensItsNoticeWithItsReadState) {
    open();
    screen->gotoNoticeDetail(0);  // nothing loaded yet
    EXPECT_TRUE(opened.empty());
    server->answer(0, notices(3));
    screen->gotoNoticeDetail(1);
    screen->gotoNoticeDetail(7);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], R"(notice {"ID":"N1","readStatus":"1"})");
}

TEST_F(HomeScreen, TheBadgeCountsUnreadNoticesUpTo99Plus) {
    unreadNotices = 100;
    open();
    EXPECT_FALSE(screen->noticeBadgeView()->isHidden());
    EXPECT_EQ(screen->noticeBadgeLabel()->text(), "99+");
    EXPECT_EQ(screen->noticeBadgeView()->frame().width(), 26);
    const std::pair<int, const char*> cases[] = {{0, "0"}, {9, "9"}, {10, "10"}, {99, "99"}};
    for (auto [n, text] : cases) {
        screen->showBadge(n);
        EXPECT_EQ(screen->noticeBadgeView()->isHidden(), n == 0) << n;
        EXPECT_EQ(screen->noticeBadgeLabel()->text(), text) << n;
    }
}

TEST_F(HomeScreen, TheBadgeFollowsTheServersUnreadNotices) {
    open();
    server->answer(0, notices(5));  // one of the five is marked read
    EXPECT_EQ(unreadNotices, 4);
    EXPECT_EQ(screen->noticeBadgeLabel()->text(), "4");

    // A notice arrives, then one is read: each time the list is asked again.
    center.post(kNewNoticeMessage);
    server->answer(1, notices(6));
    EXPECT_EQ(screen->noticeBadgeLabel()->text(), "5");
    center.post(kNewNoticeMessage);
    server->answer(2, notices(2));
    EXPECT_EQ(screen->noticeBadgeLabel()->text(), "1");

    // A failed request says nothing about what is read: the badge stays.
    center.post(kNewNoticeMessage);
    server->answer(3, {{"status", "1"}});
    EXPECT_EQ(screen->noticeBadgeLabel()->text(), "1");
    center.post(kNewNoticeMessage);
    server->answer(4, {{"status", "0"}, {"list", Json::array()}});
    EXPECT_TRUE(screen->noticeBadgeView()->isHidden());
}

TEST_F(HomeScreen, TheNextAccountSignedInGetsItsOwnNotices) {
    // The tab outlives a sign-out: the next account's first appearance asks
    // for its own unread notices, and a reply asked for the one before
    // counts for nobody.
    open();
    server->answer(0, notices(5));
    EXPECT_EQ(screen->noticeBadgeLabel()->text(), "4");

    const std::string next = "13800000004";
    env.app().setUserMobile(next);
    unreadNotices = 0;  // the next account's store
    reappear();
    ASSERT_EQ(count("shownoticeandrole"), 2u);
    EXPECT_EQ(last("shownoticeandrole").phone, next);
    server->answer(1, notices(3));
    EXPECT_EQ(unreadNotices, 2);
    EXPECT_FALSE(screen->noticeBadgeView()->isHidden());
    EXPECT_EQ(screen->noticeBadgeLabel()->text(), "2");
    reappear();  // the same account again: nothing more is asked
    EXPECT_EQ(count("shownoticeandrole"), 2u);

    // Signed out while its request ran: the answer is dropped and the next
    // account's asked for.
    center.post(kNewNoticeMessage);
    env.app().setUserMobile(testing::kAdmin);
    unreadNotices = 0;
    reappear();
    server->answer(2, notices(9));
    EXPECT_EQ(unreadNotices, 0);
    ASSERT_EQ(count("shownoticeandrole"), 4u);
    EXPECT_EQ(last("shownoticeandrole").phone, testing::kAdmin);
    server->answer(3, notices(2));
    EXPECT_EQ(screen->noticeBadgeLabel()->text(), "1");
}

TEST_F(HomeScreen, TheMessageCountFollowsTheStoreWhileShownAndClearsWhenRead) {
    unreadMessages = 3;
    open();
    EXPECT_EQ(screen->msgCountLabel()->text(), "3");
    EXPECT_FALSE(screen->badgeView()->isHidden());
    // Each post that may change the sums rereads them: a message arrives,
    // the room is read, history is synced.
    const std::pair<const char*, int> steps[] = {{"ListNewMessage", 4},
                                                 {"TDmessageNoReadNotice", 5},
                                                 {"ListNewMessage", 0},
                                                 {"IMListTableViewReloadDataNotice", 2},
                                                 {"IMSynMessageReloadData", 0}};
    for (auto [name, count] : steps) {
        unreadMessages = count;
        center.post(name);
        EXPECT_EQ(screen->msgCountLabel()->text(), count ? std::to_string(count) : "") << name;
        EXPECT_EQ(screen->badgeView()->isHidden(), count == 0) << name;
    }
    // Reading the rooms on another tab: coming back shows no count.
    unreadMessages = 6;
    reappear();
    EXPECT_EQ(screen->msgCountLabel()->text(), "6");
    unreadMessages = 0;
    reappear();
    EXPECT_EQ(screen->msgCountLabel()->text(), "");
    EXPECT_TRUE(screen->badgeView()->isHidden());
}

TEST_F(HomeScreen, TheSearchPageGetsTheTextAndCityAsWholeFields) {
    auto config = env.app().configuration();
    config.businessBase = "http://biz.example/";
    env.app().setConfiguration(config);
    env.app().setUserCityId("010");
    open();
    screen->mySeachBar()->setText("A&B c");
    screen->searchButtonClicked(*screen->mySeachBar());
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "web http://biz.example/voktSearch/SearchMain.do?context=A%26B%20c&city=010");
    EXPECT_EQ(screen->mySeachBar()->text(), "");  // the bar is cleared
    dismissPresented();
    screen->mySeachBar()->setText("x");
    screen->clickDownToSeachView();
    EXPECT_EQ(screen->mySeachBar()->text(), "x");  // the box keeps its text
}

TEST_F(HomeScreen, TheLauncherOpensEachActionsScreen) {
    struct Case {
        const char* customerCity;
        const char* addBusiness;
        const char* topCaption;
        const char* topTarget;
    } cases[] = {{"0", "1", "提商机", "business"},
                 {"", "1", "短流程", "shortprocess"},
                 {"1", "1", "短流程", "shortprocess"},
                 {"0", "0", "短流程", "shortprocess"}};
    // The app's own pictures, where the business item has one and the
    // short-process item none.
    media::ImageResources::shared().reset(
        std::filesystem::path(APP_SOURCE_DIR) / "shell/resources/images", 2);
    struct Restore {
        ~Restore() { media::ImageResources::shared().reset({}, 2); }
    } restore;
    for (const Case& c : cases) {
        env.app().setIsCustomerCity(std::string(c.customerCity));
        env.app().setIsAddBusiness(std::string(c.addBusiness));
        opened.clear();
        open();
        auto* launcher = screen->animationView();
        EXPECT_EQ(launcher->shortProLabel()->text(), c.topCaption);
        // The top item shows its picture or, lacking one, a letter: never the
        // letter of one mode under the picture of the other.
        auto* top = dynamic_cast<ui::Button*>(launcher->shortProView()->subviews().front().get());
        ASSERT_NE(top, nullptr);
        EXPECT_NE(top->currentImage().isNull(), top->currentTitle().empty())
            << c.customerCity << c.addBusiness << " title " << top->currentTitle();
        launcher->tapShortProAction();
        dismissPresented();
        launcher->tapFindExpertAction();
        dismissPresented();
        launcher->tapAskQueAction();
        dismissPresented();
        EXPECT_EQ(opened, (std::vector<std::string>{c.topTarget, "expert", "ask"}))
            << c.customerCity << c.addBusiness;
    }
}

TEST_F(HomeScreen, TheLauncherFollowsAModeThatChangesAfterItWasMade) {
    // Made while the mode is not known yet (or is another account's), then
    // the user's own arrives: the next appearance offers what the tap opens.
    const std::pair<bool, bool> changes[] = {{true, false}, {false, true}};
    for (auto [before, after] : changes) {
        auto setMode = [this](bool business) {
            env.app().setIsCustomerCity(std::string(business ? "0" : "1"));
            env.app().setIsAddBusiness(std::string(business ? "1" : "0"));
        };
        setMode(before);
        opened.clear();
        open();
        setMode(after);
        reappear();
        auto* launcher = screen->animationView();
        EXPECT_EQ(launcher->shortProLabel()->text(), after ? "提商机" : "短流程") << before;
        launcher->tapShortProAction();
        dismissPresented();
        EXPECT_EQ(opened, std::vector<std::string>{after ? "business" : "shortprocess"}) << before;
    }
}

TEST_F(HomeScreen, TheGestureLockRevealsTheTopItemForTenSeconds) {
    open();
    auto* launcher = screen->animationView();
    EXPECT_EQ(launcher->shortProView()->alpha(), 0);
    center.post(kEntermainTabBarGesViewDismiss);
    EXPECT_TRUE(launcher->isStartingAnimation());
    EXPECT_TRUE(launcher->orbit()->running());
    EXPECT_FALSE(launcher->moveView()->isHidden());
    launcher->showAnimation();  // a second reveal while the first runs is ignored
    ui.advance(1.6);
    EXPECT_TRUE(launcher->isShowShortProView());
    EXPECT_TRUE(launcher->moveView()->isHidden());  // the marker ran once round
    EXPECT_EQ(launcher->shortProView()->alpha(), 1);
    ui.advance(10 + 1.6);
    EXPECT_FALSE(launcher->isShowShortProView());
    EXPECT_EQ(launcher->shortProView()->alpha(), 0);
}

TEST_F(HomeScreen, ATouchWhereTheHiddenTopItemLiesRevealsItAgain) {
    env.app().setIsCustomerCity(std::string("0"));
    env.app().setIsAddBusiness(std::string("1"));
    open();
    auto* launcher = screen->animationView();
    center.post(kEntermainTabBarGesViewDismiss);
    ui.advance(1.6 + 10 + 1.6);
    ASSERT_EQ(launcher->shortProView()->alpha(), 0);  // at rest: the item is hidden
    EXPECT_EQ(launcher->shortProLabel()->text(), "提商机");

    // A finger on a lower picture opens its screen and reveals nothing.
    ui::View* expert = launcher->findExpertView()->subviews().front().get();
    ui::testing::tap(*expert);
    ui.advance(1);
    EXPECT_EQ(opened, std::vector<std::string>{"expert"});
    EXPECT_FALSE(launcher->isStartingAnimation());
    dismissPresented();

    // Where the hidden item lies, the finger brings it back, and it acts.
    ui::View* top = launcher->shortProView();
    ui::testing::tap(*top, {top->bounds().width() / 2, top->bounds().width() / 4});
    EXPECT_TRUE(launcher->isStartingAnimation() || launcher->isShowShortProView());
    ui.advance(1.6);
    EXPECT_EQ(top->alpha(), 1);
    ui::testing::tap(*top->subviews().front());
    ui.advance(1);
    EXPECT_EQ(opened, (std::vector<std::string>{"expert", "business"}));
}

TEST_F(HomeScreen, EachAppearanceStartsTheIncrementalDirectorySync) {
    open();
    ASSERT_EQ(server->syncs.size(), 1u);
    EXPECT_EQ(server->syncs[0], std::make_pair(false, true));
    reappear();
    EXPECT_EQ(server->syncs.size(), 2u);
}

// A portal's hand-over opens the ask screen as soon as the tab shows, also
// at a start where the tab becomes the window's root behind the gesture
// lock, and once: the ask screen empties the key when it loads.
TEST_F(HomeScreen, AHandedOverSystemIdOpensTheAskScreenOnce) {
    const struct {
        const char* name;
        const char* systemId;
        bool behindLock;
        std::vector<std::string> opened;
    } cases[] = {
        {"nothing handed over", "", false, {}},
        {"the tab opens", "S1", false, {"ask"}},
        {"the tab comes after the lock", "S1", true, {"ask"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        window.reset();
        env.app().userDefaults().set(kCanOpenSystemIdKey, c.systemId);
        if (c.behindLock) {
            auto lock = std::make_shared<Named>("lock");
            window = ui.showWindow(lock);
            ui.advance(1);
            open([this](std::shared_ptr<ui::NavigationController> home) {
                window->setRootViewController(std::move(home));
            });
        } else {
            open();
        }
        ui.advance(1);
        EXPECT_EQ(opened, c.opened);
        // Presented from the outermost container, the home tab's navigation.
        auto* presented = dynamic_cast<ui::NavigationController*>(nav->presentedViewController());
        ASSERT_EQ(presented != nullptr, !c.opened.empty());
        if (!presented)
            continue;
        ASSERT_NE(dynamic_cast<Named*>(presented->topViewController()), nullptr);
        EXPECT_EQ(dynamic_cast<Named*>(presented->topViewController())->name, "ask");
        env.app().userDefaults().set(kCanOpenSystemIdKey, "");
        nav->dismissViewController(false);
        ui.advance(1);
        reappear();
        EXPECT_EQ(opened, c.opened);
    }
}

TEST_F(HomeScreen, PlainUsersGetNoRingAndAdministratorsTheirFigures) {
    open();
    EXPECT_EQ(screen->mainRingView(), nullptr);
    EXPECT_EQ(count("watcherfq"), 0u);
    window.reset();

    env.app().setExpertUserRoleIsAdmin(std::string("1"));
    open();
    ASSERT_NE(screen->mainRingView(), nullptr);
    server->answer(server->requests.size() - 1,
                   {{"status", "0"},
                    {"result",
                     {{"Q_TOTAL", 12},
                      {"SP_TOTAL", "3"},
                      {"FE_TOTAL", "4"},
                      {"Q_SOLUTION", "0"},
                      {"Q_SAT", "85.26"},
                      {"Q_2H_SOLUTION", "50"},
                      {"Q_5M_RES", 99.5},
                      {"FE_SOLUTION", "75"},
                      {"SP_SOLUTION", "0"}}}});
    auto* ring = screen->mainRingView();
    EXPECT_EQ(ring->qTotal, "12");
    EXPECT_EQ(ring->qSolution, "0%");
    EXPECT_EQ(ring->qSat, "85.3%");
    ui.advance(0.5);  // the refresh follows 0.2 s + 0.2 s later
    EXPECT_EQ(ring->questionNumLabel()->text(), "12单");
    EXPECT_EQ(ring->satisfiedRingItem()->labelTop()->text(), "提问题12单");
    ui.advance(2.5);
    EXPECT_EQ(ring->satisfiedRingItem()->labelBottom()->text(), "85%");
    EXPECT_EQ(ring->solveRingItem()->labelBottom()->text(), "50%");
    EXPECT_DOUBLE_EQ(ring->satisfiedRingItem()->progress()->presentedProgress(), 0.853);

    // A tap on the middle panel opens the satisfaction chart with the ring's figures.
    ring->satisfiedRingItem()->handleItemTapEvent(1);
    ui.advance(1);
    auto chartNav = std::dynamic_pointer_cast<ui::NavigationController>(
        std::static_pointer_cast<ui::ViewController>(
            nav->presentedViewController()->shared_from_this()));
    ASSERT_TRUE(chartNav);
    auto chart =
        std::dynamic_pointer_cast<ColumnChartViewController>(chartNav->viewControllers()[0]);
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->dataStyle, 1);
    EXPECT_EQ(chart->qTotal, "12");
    EXPECT_EQ(chart->qPercent, "85.3%");
    EXPECT_EQ(last("watcherqsat").offsetDay, "0");
    dismissPresented();

    // No longer an administrator: the next appearance removes the ring.
    env.app().setExpertUserRoleIsAdmin(std::string("0"));
    reappear();
    EXPECT_EQ(screen->mainRingView(), nullptr);
}

TEST_F(HomeScreen, ASummaryFailureIsHintedAndANullResultIgnored) {
    env.app().setExpertUserRoleIsAdmin(std::string("1"));
    open();
    server->answer(server->requests.size() - 1, {{"status", "0"}, {"result", nullptr}});
    EXPECT_TRUE(hints.empty());
    screen->getObserverTotal();
    server->answer(server->requests.size() - 1, {{"status", "9"}});
    EXPECT_EQ(hints, std::vector<std::string>{"获取统计数据失败:服务器异常"});
}

}  // namespace
}  // namespace home
