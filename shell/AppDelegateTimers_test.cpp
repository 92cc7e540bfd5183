/*
 * Drives the app delegate's timers, foreground and network reactions, gesture lock and download
 * progress against fakes, on a clock the tests move themselves. Tests begin with launchToTabBar,
 * change what a fake engine, sign-in or network probe will answer, then trigger the reaction by
 * ui.advance, a direct call or a posted notice. Work that hops between queues shows its effect
 * only after settle, so the checks follow it. Results are read from the fakes' records, the stored
 * settings and the screen on top.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/ui/Application.h"
#include "shell/testing/ShellTest.h"

namespace {

using foundation::Json;
using shell::testing::ShellTest;
using shell::testing::TaggedScreen;
using ::testing::ElementsAre;

class Timers : public ShellTest {
  protected:
    // The assertion needs a function returning void, and a failure leaves only this helper; the
    // calling test would go on.
    void waitingMessage(const std::string& id) {
        ASSERT_EQ(store->receivedIMToDBandMode("chat", std::string(kRoomJidOfChat), "p1", id, "hi",
                                               "0", "2024-01-01 10:00:00", "1", "1", "0", "0",
                                               "kovara", "kovara", "kovara", "kovara"),
                  0);
    }
};

TEST_F(Timers, TheSweepFailsWaitingMessagesNoSendIsWaitingFor) {
    launchToTabBar();
    waitingMessage("still-sending");
    waitingMessage("forgotten");
    // Puts one of the two stored messages in the engine's waiting list, so the sweep must tell
    // them apart.
    engine->waiting.insert("still-sending");
    // Stops 0.1 s short of the period to show that nothing happens early; the next 0.1 s completes
    // it.
    ui.advance(AppDelegate::kUnsentCheckSeconds - 0.1);
    EXPECT_TRUE(engine->statusChanges.empty());
    ui.advance(0.1);
    EXPECT_THAT(engine->statusChanges, ElementsAre(std::make_pair(std::string("forgotten"), 4)));
}

TEST_F(Timers, TheSweepStopsWhileTheUserNameIsEmpty) {
    launchToTabBar();
    waitingMessage("forgotten");
    // The key must be present and empty: the sweep goes on when it is missing.
    env.defaults().set(kUserNameKey, "");
    ui.advance(AppDelegate::kUnsentCheckSeconds);
    EXPECT_TRUE(engine->statusChanges.empty());
}

TEST_F(Timers, ADisconnectedEngineIsStartedOncePerTick) {
    record("xmppStatusConnecttingNotice");
    launchToTabBar();
    // Launching may itself have connected the engine, so the count starts again from zero here.
    engine->connectCount = 0;
    // The first tick finds the engine connecting and leaves it alone; only the second, after the
    // change to disconnected, may connect. That gives one call and one notice over two ticks.
    engine->setIsXmppStatus(kXmppStatusConnecting);
    ui.advance(AppDelegate::kReconnectCheckSeconds);
    EXPECT_EQ(engine->connectCount, 0);
    engine->setIsXmppStatus(kXmppStatusDisconnected);
    ui.advance(AppDelegate::kReconnectCheckSeconds);
    EXPECT_EQ(engine->connectCount, 1);
    EXPECT_EQ(posted("xmppStatusConnecttingNotice").size(), 1u);
}

// An engine that starts nothing (it waits for a store that can keep
// messages) is not shown as connecting: the list keeps the real state.
TEST_F(Timers, AnEngineThatStartsNothingIsNotAnnouncedAsConnecting) {
    record("xmppStatusConnecttingNotice");
    launchToTabBar();
    engine->refusesToConnect = true;
    engine->setIsXmppStatus(kXmppStatusDisconnected);
    engine->connectCount = 0;
    ui.advance(AppDelegate::kReconnectCheckSeconds);
    app->applicationWillEnterForeground();
    // One attempt comes from the timer tick and one from the return to the foreground. Both really
    // called the engine, so the missing notice is due to its unchanged status.
    EXPECT_EQ(engine->connectCount, 2);
    EXPECT_TRUE(posted("xmppStatusConnecttingNotice").empty());
}

TEST_F(Timers, StoppedTimersFireNoMore) {
    launchToTabBar();
    app->stopAppTimer();
    EXPECT_FALSE(app->areAppTimersRunning());
    engine->setIsXmppStatus(kXmppStatusDisconnected);
    engine->connectCount = 0;
    // Long enough for four 15 s reconnect checks, had the timer survived.
    ui.advance(60);
    EXPECT_EQ(engine->connectCount, 0);
}

// --- Foreground and background ---

TEST_F(Timers, ReturningWhenTheLockIsDuePresentsItOnce) {
    launchToTabBar();
    // Screens with timers of their own hear of both (a chat's position reports).
    std::vector<std::string> heard;
    // The vector's address serves as the observer's identity, and the callback writes into it, so
    // it is removed below before the test ends.
    for (const char* name : {ui::kApplicationDidEnterBackgroundNotification, ui::kApplicationDidBecomeActiveNotification})
        center.addObserver(&heard, name, [&heard](const foundation::Notification& n) { heard.push_back(n.name); });
    app->applicationDidEnterBackground();
    EXPECT_EQ(signIn->lockTimeUpdates, 1);
    app->applicationDidBecomeActive();
    EXPECT_EQ(heard, (std::vector<std::string>{ui::kApplicationDidEnterBackgroundNotification,
                                               ui::kApplicationDidBecomeActiveNotification}));
    center.removeObserver(&heard);
    signIn->lockDue = true;
    app->applicationWillEnterForeground();
    // The lock is presented in a step queued on the main queue; before settle the tab bar would
    // still be on top.
    settle();
    ASSERT_NE(app->topViewController(), app->MainTabBarController());
    EXPECT_EQ(dynamic_cast<TaggedScreen*>(app->topViewController())->name, "lock");
    EXPECT_TRUE(app->isLocked());
    // A second return while it shows does not stack another.
    app->applicationWillEnterForeground();
    settle();
    EXPECT_EQ(std::count(screens->made.begin(), screens->made.end(), "lock presented"), 1);

    // The lock was presented over the tab bar, so completing it must dismiss that screen and
    // return the type to idle.
    app->GestureLockComplete();
    settle();
    EXPECT_EQ(app->topViewController(), app->MainTabBarController());
    EXPECT_EQ(app->gestureLockOperationType(), AppDelegate::kLockIdle);
}

TEST_F(Timers, ReturningEarlyShowsNoLock) {
    launchToTabBar();
    signIn->lockDue = false;
    app->applicationWillEnterForeground();
    settle();
    EXPECT_EQ(app->topViewController(), app->MainTabBarController());
}

TEST_F(Timers, ReturningReconnectsALostEngine) {
    launchToTabBar();
    engine->setIsXmppStatus(kXmppStatusDisconnected);
    engine->connectCount = 0;
    app->applicationWillEnterForeground();
    EXPECT_EQ(engine->connectCount, 1);
}

TEST_F(Timers, ChangingThePatternFromTheSettingsIsPresentedAndDismissed) {
    launchToTabBar();
    app->displayGestureLockWithOperationType(AppDelegate::kLockSetFromSettings);
    settle();
    EXPECT_EQ(dynamic_cast<TaggedScreen*>(app->topViewController())->name, "set-up");
    app->GestureLockSetComplete();
    settle();
    EXPECT_EQ(app->topViewController(), app->MainTabBarController());
}

// --- Network ---

TEST_F(Timers, LosingTheNetworkDisconnectsAndRegainingItReconnects) {
    record("interPhoneEvent");
    record("interphoneMemberChange");
    launchToTabBar();
    probe->answer = NetworkStatus::NotReachable;
    app->reachabilityChanged();
    settle();
    EXPECT_EQ(engine->isXmppStatus(), kXmppStatusDisconnected);
    EXPECT_EQ(env.defaults().string("WIFI"), "NO");
    EXPECT_EQ(env.defaults().string("3G"), "NO");
    ASSERT_EQ(posted("interPhoneEvent").size(), 1u);
    EXPECT_EQ(Json::parse(posted("interPhoneEvent")[0]),
              (Json{{"opt", "nonet"}, {"JID", "nonet"}, {"MODE", "nonet"}, {"confno", "nonet"}}));
    EXPECT_EQ(posted("interphoneMemberChange").size(), 1u);

    probe->answer = NetworkStatus::ReachableViaWiFi;
    engine->connectCount = 0;
    // Posts the notice instead of calling the method, so the subscription to it is tested too.
    center.post(kReachabilityChangedNotification);
    settle();
    EXPECT_EQ(env.defaults().string("WIFI"), "YES");
    // Still "NO" from the loss above, since regaining Wi-Fi writes only the WIFI key.
    EXPECT_EQ(env.defaults().string("3G"), "NO");
    EXPECT_EQ(engine->connectCount, 1);
}

// --- Directory download progress ---

TEST_F(Timers, TheDownloadProgressStopsAtFourFifths) {
    launchToTabBar();
    app->JsonContactInfoBackSynStart();
    EXPECT_TRUE(app->isContactLoading());
    // 95 ticks give 95/120, about 0.792, just under the ceiling; the 96th reaches 0.8. The 10 s
    // after that would be 50 more ticks if the timer still ran.
    ui.advance(0.2 * 95);
    EXPECT_LT(app->currentProgressPercent(), 0.8);
    ui.advance(0.2);
    EXPECT_EQ(app->currentProgressPercent(), 0.8);
    ui.advance(10);
    EXPECT_EQ(app->currentProgressPercent(), 0.8);
    // Puts a waiting view up first, so that finding none after the success notice shows it was
    // removed.
    app->appWaitingStart("下载中...");
    center.post("JsonContactInfoBackSynSuccess");
    settle();
    EXPECT_FALSE(app->isContactLoading());
    EXPECT_EQ(app->window()->viewWithTag(AppDelegate::kWaitingViewTag), nullptr);
}

TEST_F(Timers, AnUnreadableDirectoryFileIsReported) {
    launchToTabBar();
    // The launch's own reports (the fake server answers nothing) came before.
    const std::size_t before = prompts->alerts().size();
    center.post("JsonContactInfoBackSynReadFileError");
    settle();
    // Counted from the number of alerts before the notice, so exactly one new alert is required
    // whatever the launch reported.
    ASSERT_EQ(prompts->alerts().size(), before + 1);
    EXPECT_EQ(prompts->alerts().back().message, "数据有误,请联系管理员!!!");
}

}  // namespace
