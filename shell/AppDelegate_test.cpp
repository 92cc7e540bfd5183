/*
 * Takes the delegate from launch through sign-in, pattern lock and tab bar, and checks the screen
 * shown, the stored defaults and the calls that the fixture's server, engine and directory
 * recorded. The usual order is signInUser, launch, firstEnterApp and settle; a stored pattern has
 * to be in place before the step that reads it. Animations and timers move on with ui.advance, so
 * what hangs on their end can be checked before and after.
 */
#include "shell/AppDelegate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/GlobalCache.h"
#include "chat/parts/IMListViewController.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/ui/Animator.h"
#include "platform/ui/testing/TouchSynthesizer.h"
#include "shell/testing/ShellTest.h"

namespace {

using foundation::Json;
using shell::testing::ShellTest;
using ::testing::ElementsAre;

using Launch = ShellTest;

TEST_F(Launch, ShowsTheWelcomeScreenAndPreparesTheServices) {
    env.defaults().set("can_open_systemid", "old");
    env.defaults().set("Controll_Binding_ID", "b");
    launch();
    EXPECT_EQ(rootName(), "welcome");
    EXPECT_TRUE(app->window()->isKeyWindow());
    EXPECT_EQ(env.defaults().string("can_open_systemid"), "");
    EXPECT_TRUE(env.defaults().contains("can_open_phoneno"));
    EXPECT_FALSE(env.defaults().contains("Controll_Binding_ID"));
    EXPECT_EQ(engine->isXmppStatus(), kXmppStatusLaunching);
    EXPECT_EQ(env.defaults().string(kDBCurrentAppVersionKey), "11");
    EXPECT_EQ(AppDelegate::getAppDelegate(), app.get());
}

TEST_F(Launch, NobodySignedInGoesToSignInAndClearsTheIconBadge) {
    launch();
    ui::Application::shared().setIconBadgeNumber(7);
    app->firstEnterApp();
    settle();
    EXPECT_EQ(app->window()->rootViewController(), app->AppNavigationController());
    EXPECT_EQ(ui::Application::shared().iconBadgeNumber(), 0);
    EXPECT_TRUE(server->calls.empty() || std::find(server->calls.begin(), server->calls.end(),
                                                   "loginlog") == server->calls.end());
}

TEST_F(Launch, ASignedInUserWithoutAPatternSetsOneThenReachesTheTabBar) {
    signInUser();
    launch();
    app->firstEnterApp();
    settle();
    EXPECT_EQ(rootName(), "set-up");
    EXPECT_EQ(app->gestureLockOperationType(), AppDelegate::kLockAtStart);
    EXPECT_FALSE(app->isLocked());
    // The start-up requests went out, the directory store was reopened.
    for (const char* call : {"loginlog", "getclientupdate", "signInReject", "qrystaffroles"})
        EXPECT_NE(std::find(server->calls.begin(), server->calls.end(), call), server->calls.end())
            << call;
    EXPECT_THAT(contacts->calls, ::testing::IsSupersetOf({"resetDb", "loadOrgTree"}));
    // The engine stays unconnected behind the set-up screen; it connects once when
    // GestureLockSetComplete opens the tab bar.
    EXPECT_FALSE(engine->connectCount);

    app->GestureLockSetComplete();
    settle();
    EXPECT_EQ(app->window()->rootViewController(), app->MainTabBarController());
    EXPECT_EQ(app->getSelectedIndex(), 0);
    EXPECT_EQ(engine->connectCount, 1);
    EXPECT_TRUE(app->areAppTimersRunning());
    EXPECT_EQ(app->gestureLockOperationType(), AppDelegate::kLockIdle);
}

TEST_F(Launch, AStoredPatternIsAskedForAndPassingItOpensTheTabBar) {
    record("EntermainTabBarGesViewDismiss");
    signInUser();
    signIn->pattern = "0,4,8";
    launch();
    app->firstEnterApp();
    settle();
    EXPECT_EQ(rootName(), "lock");
    EXPECT_TRUE(app->isLocked());
    app->GestureLockComplete();
    settle();
    EXPECT_FALSE(app->isLocked());
    EXPECT_EQ(app->window()->rootViewController(), app->MainTabBarController());
    // The notification comes with a delay, not with the change of root: none yet after settle, one
    // after half a second.
    EXPECT_TRUE(posted("EntermainTabBarGesViewDismiss").empty());
    ui.advance(0.5);
    EXPECT_EQ(posted("EntermainTabBarGesViewDismiss").size(), 1u);
}

TEST_F(Launch, APatternThatNoLongerReadsLocksInsteadOfOfferingANewOne) {
    signInUser();
    signIn->pattern = std::nullopt;  // stored, but it does not decrypt
    // Something is stored under the user's key, so an unreadable pattern must not count as none:
    // that would lead to the set-up screen, where a new one is set in its place.
    env.defaults().set(std::string("UserPrivate_Password") + kMobile, "not-a-cipher-text");
    launch();
    app->firstEnterApp();
    settle();
    EXPECT_EQ(rootName(), "lock");
    EXPECT_TRUE(app->isLocked());
}

TEST_F(Launch, TheRevealRunsTheStartUpReportsAtItsEnd) {
    signInUser();
    contacts->registered = {"13800000002"};
    launch();
    app->firstEnterApp();
    settle();
    // What an entry asks the server for, each once, when the reveal ends.
    const char* const queries[] = {"report APP_Info", "m1_contact_photo_isUpload",
                                   "get_terminal_cstm", "m1_contact_bg",
                                   "m1_contact_label_batchquery"};
    // Checked before the clock moves, so that a query sent at entry and not at the reveal's end
    // shows up here. Counting instead of searching also catches one sent twice.
    for (const char* query : queries)
        EXPECT_EQ(std::count(server->calls.begin(), server->calls.end(), query), 0) << query;
    ui.advance(1.0);
    for (const char* query : queries)
        EXPECT_EQ(std::count(server->calls.begin(), server->calls.end(), query), 1) << query;
}

// A stroke begun as soon as the lock shows, while it still slides in, is
// the lock's: the first one after a start used to go nowhere.
TEST_F(Launch, TheLockTakesAStrokeWhileItIsRevealed) {
    // Laid over the whole lock view, so the three points below land on it; it counts starts and
    // ends of touches instead of reading a pattern.
    class TouchRecorder : public ui::View {
      public:
        using ui::View::View;
        int began = 0;
        int ended = 0;
        void touchesBegan(const ui::Touches&, const ui::Event&) override { ++began; }
        void touchesEnded(const ui::Touches&, const ui::Event&) override { ++ended; }
    };
    signInUser();
    signIn->pattern = "0,4,8";
    launch();
    app->firstEnterApp();
    settle();
    ASSERT_EQ(rootName(), "lock");
    auto* lock = app->window()->rootViewController()->view();
    auto stroke = std::make_shared<TouchRecorder>(lock->bounds());
    lock->addSubview(stroke);
    // Without a running animation the stroke would land on a lock at rest, and the test would pass
    // without showing anything about the reveal.
    ASSERT_TRUE(ui::Animator::isAnimating(*lock)) << "the reveal is over before the stroke";
    ui::testing::touchDown(*stroke, {100, 300});
    ui::testing::touchMove(*stroke, {160, 360});
    ui::testing::touchUp(*stroke, {220, 420});
    EXPECT_EQ(stroke->began, 1);
    EXPECT_EQ(stroke->ended, 1);
}

// --- Start-up reports ---

TEST_F(Launch, TheEnterAppReportGoesOnceADayAndOnlySuccessIsRemembered) {
    signInUser();
    launch();
    // Kept per mobile number, with the day as its value, so a second user on the device still gets
    // a report of their own.
    const std::string key = std::string(kMobile) + "_submitEnterAppLogDate";
    const std::string today = foundation::formatDate(foundation::Date::now(), "YYYYMMdd");

    // A reply of status 1 leaves no date behind, so the next call on the same day asks again.
    server->replyQueues["loginlog"] = {Json{{"status", "1"}}};
    app->submitEnterAppLog();
    EXPECT_FALSE(env.defaults().contains(key));

    server->replies["loginlog"] = Json{{"status", "0"}};
    app->submitEnterAppLog();
    EXPECT_EQ(env.defaults().string(key), today);

    server->calls.clear();
    app->submitEnterAppLog();
    EXPECT_TRUE(server->calls.empty());
}

// One server reply and the alert text it must lead to; an empty text means that no alert may
// appear.
struct SignInReportCase {
    Json reply;  // null: a transport error
    const char* alert;
};

class SignInReport : public ShellTest, public ::testing::WithParamInterface<SignInReportCase> {};

TEST_P(SignInReport, FailuresAreShownAndSuccessIsQuiet) {
    signInUser();
    launch();
    // A null case leaves the server without a reply for this method, which is how the transport
    // error arises.
    if (!GetParam().reply.is_null())
        server->replies["signInReject"] = GetParam().reply;
    app->sendSignInMessage();
    settle();
    if (std::string(GetParam().alert).empty()) {
        EXPECT_TRUE(prompts->alerts().empty());
    } else {
        ASSERT_EQ(prompts->alerts().size(), 1u);
        EXPECT_EQ(prompts->alerts()[0].title, "温馨提示");
        EXPECT_EQ(prompts->alerts()[0].message, GetParam().alert);
    }
}

// A refusal with a desc shows the server's own text as it is; the same status 3 without desc falls
// back to a general text, worded differently from the one for a reply that has no status at all.
INSTANTIATE_TEST_SUITE_P(
    Replies, SignInReport,
    ::testing::Values(
        SignInReportCase{nullptr,
                         "登录服务失败，服务器或网络异常。请检查网络设置，或联系系统管理人员。"},
        SignInReportCase{Json::object(),
                         "登录服务失败，服务器异常。请稍后再试，或联系系统管理人员。"},
        SignInReportCase{Json{{"status", "3"}, {"desc", "账号已停用"}}, "账号已停用"},
        SignInReportCase{Json{{"status", "3"}},
                         "登录服务失败，服务器或网络异常。请稍后再试，或联系系统管理人员。"},
        SignInReportCase{Json{{"status", "0"}}, ""}));

TEST_F(Launch, OneUpdateCheckAtATimeWithItsWaitingView) {
    signInUser();
    launch();
    // Status 0 with isupdate 0 is an answer without an update: the flag and the waiting view go,
    // and no alert comes.
    server->replies["getclientupdate"] = Json{{"status", "0"}, {"isupdate", "0"}};
    app->loginCheckisAllowUpdate();
    settle();
    EXPECT_FALSE(app->isCheckUpdate());
    EXPECT_EQ(app->window()->viewWithTag(AppDelegate::kWaitingViewTag), nullptr);
    EXPECT_TRUE(prompts->alerts().empty());

    // With the reply gone the check fails. The first check left no alert, so the one counted below
    // belongs to this call.
    server->replies.erase("getclientupdate");
    app->loginCheckisAllowUpdate();
    settle();
    ASSERT_EQ(prompts->alerts().size(), 1u);
    EXPECT_EQ(prompts->alerts()[0].message,
              "检测更新失败，服务器或网络异常。请勿继续使用本系统，以免造成数据错误。");
}

// --- Tab bar ---

using TabBar = ShellTest;

TEST_F(TabBar, FiveTabsWithTheListsWhereTheyBelong) {
    launchToTabBar();
    const auto tabs = app->getTabbarViewControllers();
    ASSERT_EQ(tabs.size(), 5u);
    std::vector<std::string> titles;
    for (const auto& tab : tabs)
        titles.push_back(tab->tabBarItem().title());
    EXPECT_THAT(titles, ElementsAre("首页", "专家", "问题", "发现", "Tabbar_3_title"));
    EXPECT_FALSE(tabs[1]->tabBarItem().image().isNull());
    EXPECT_EQ(app->getMsgListInTabbarIndex(), 1);
    EXPECT_EQ(app->getTDQueInTabbarIndex(), 2);
    EXPECT_EQ(app->topViewController(), app->MainTabBarController());
    // The left edge that centres something 10 wide on tab 2: tabs are 64 wide, so the tab's middle
    // is 2 * 64 + 32 = 160, and half the width less gives 155.
    EXPECT_EQ(app->horizontalLocationFor(2, 10), 64 * 2 + 32 - 5);
    app->removeTabBarArrow();
}

TEST_F(TabBar, TheListsAreNotFoundOnceCoveredOrReplaced) {
    launchToTabBar();
    auto* nav = dynamic_cast<ui::NavigationController*>(app->getTabbarViewControllers()[1].get());
    // A list is found only while no other screen lies over it in its tab; covered, its index is
    // -1, while the list in tab 2 keeps its own.
    nav->pushViewController(std::make_shared<ui::ViewController>(), false);
    settle();
    EXPECT_EQ(app->getMsgListInTabbarIndex(), -1);
    EXPECT_EQ(app->getTDQueInTabbarIndex(), 2);
}

TEST_F(TabBar, SelectingHomeTwiceEmptiesTheTreeScratchList) {
    launchToTabBar();
    auto& tabs = *app->MainTabBarController();
    app->structTreeArray() = Json::array({"a"});
    // Home is already selected, so this tap is a repeat and empties the list. Below, coming back
    // from tab 1 is an ordinary change and leaves the one entry.
    tabs.tapTab(0);
    EXPECT_TRUE(app->structTreeArray().empty());
    app->structTreeArray() = Json::array({"a"});
    tabs.tapTab(1);
    tabs.tapTab(0);
    EXPECT_EQ(app->structTreeArray().size(), 1u);
}

TEST_F(TabBar, ReloadingTheTabBarKeepsOnePairOfTimers) {
    launchToTabBar();
    app->loadMainTabbarView();
    app->loadMainTabbarView();
    // The tick reconnects a disconnected engine. The count goes back to 0 because reaching the tab
    // bar has already connected once; three loads with a timer each would make it 3.
    engine->setIsXmppStatus(kXmppStatusDisconnected);
    engine->connectCount = 0;
    ui.advance(AppDelegate::kReconnectCheckSeconds);
    // One reconnect per tick, not one per load.
    EXPECT_EQ(engine->connectCount, 1);
}

}  // namespace
