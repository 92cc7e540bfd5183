#include "shell/AppLifecycle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "account/MySingletonGestureLock.h"
#include "app/testing/FakeMessageStore.h"
#include "platform/foundation/AppState.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "shell/testing/ShellTest.h"

namespace {

using shell::AppLifecycle;
using shell::LifecycleSignals;
using shell::testing::ShellTest;
using shell::testing::TaggedScreen;

// The lock's real timing: the lock time stored on leaving, due 31 seconds on.
class TimedLockSignIn : public shell::testing::LockSignIn {
  public:
    explicit TimedLockSignIn(MySingleton& app) : lock_(app) {}
    void updateLockTime() override {
        ++lockTimeUpdates;
        lock_.updateLockTime();
    }
    bool isDisplayGestureLockView() override { return lock_.isDisplayGestureLockView(); }

  private:
    account::MySingletonGestureLock lock_;
};

class Lifecycle : public ShellTest {
  protected:
    Lifecycle() { env.app().setSignIn(timed); }
    ~Lifecycle() override { foundation::AppState::setInBackground(false); }

    void launch() {
        timed->pattern = "0,1,2";
        launchToTabBar();
        lifecycle = std::make_unique<AppLifecycle>(app);
    }
    int count(const std::vector<std::string>& calls, const std::string& name) {
        return static_cast<int>(std::count(calls.begin(), calls.end(), name));
    }
    bool lockShown() {
        auto* top = dynamic_cast<TaggedScreen*>(app->topViewController());
        return top && top->name == "lock";
    }

    std::shared_ptr<TimedLockSignIn> timed = std::make_shared<TimedLockSignIn>(env.app());
    std::unique_ptr<AppLifecycle> lifecycle;
};

TEST_F(Lifecycle, MinimiseAndRestoreRunTheBackgroundAndForegroundSteps) {
    launch();
    server->replies["getclientupdate"] = {{"status", "0"}};
    const int updateChecks = count(server->calls, "getclientupdate");

    lifecycle->enterBackground();
    EXPECT_TRUE(lifecycle->isInBackground());
    EXPECT_FALSE(env.app().isApplicationActive());
    EXPECT_EQ(timed->lockTimeUpdates, 1);
    lifecycle->enterBackground();  // told twice, done once
    EXPECT_EQ(timed->lockTimeUpdates, 1);

    // Back after 30 s: no lock; the update check, a lost engine reconnected,
    // and the day's directory re-sync a minute later.
    ui.advance(30);
    engine->setIsXmppStatus(kXmppStatusDisconnected);
    engine->connectCount = 0;
    lifecycle->enterForeground();
    settle();
    EXPECT_FALSE(lockShown());
    EXPECT_TRUE(env.app().isApplicationActive());
    EXPECT_EQ(count(server->calls, "getclientupdate"), updateChecks + 1);
    EXPECT_EQ(engine->connectCount, 1);
    contacts->calls.clear();
    // The contacts store is initialised: the user's record and file are there.
    std::ofstream(std::filesystem::path(env.documents()) / "tester.db") << "";
    ASSERT_EQ(env.app().getUserDBIsInit(), "YES");
    lifecycle->enterBackground();
    lifecycle->enterForeground();
    ui.advance(59);
    EXPECT_EQ(count(contacts->calls, "deleteRepeatLogFroContactInfoTable"), 0);
    ui.advance(1);
    settle();
    EXPECT_EQ(count(contacts->calls, "deleteRepeatLogFromVeskoUserManageFlag"), 2);
    EXPECT_EQ(count(contacts->calls, "deleteRepeatLogFroContactInfoTable"), 1);

    // Away for 31 s: the gesture lock is shown on return.
    lifecycle->enterBackground();
    ui.advance(31);
    lifecycle->enterForeground();
    settle();
    EXPECT_TRUE(lockShown());
    EXPECT_TRUE(app->isLocked());
}

// In the background what serves the screen rests and the app's own timers
// keep their times: the 15 s reconnect check and the 30 s unsent-message
// sweep fire on the dot while a screen timer waits for the foreground.
TEST_F(Lifecycle, TheAppsTimersKeepTheirTimesInTheBackground) {
    launch();
    int screenSteps = 0;
    auto screenTimer = foundation::AppState::pauseInBackground(foundation::Timer::scheduled(
        std::chrono::milliseconds(20), true, [&](foundation::Timer&) { ++screenSteps; }));
    lifecycle->enterBackground();
    EXPECT_TRUE(foundation::AppState::isInBackground());
    engine->setIsXmppStatus(kXmppStatusDisconnected);
    engine->connectCount = 0;
    ui.advance(AppDelegate::kReconnectCheckSeconds);
    EXPECT_EQ(engine->connectCount, 1);  // on time
    ASSERT_EQ(store->receivedIMToDBandMode("chat", std::string(kRoomJidOfChat), "p1", "lost", "hi",
                                           "0", "2024-01-01 10:00:00", "1", "1", "0", "0", "kovara",
                                           "kovara", "kovara", "kovara"),
              0);
    ui.advance(AppDelegate::kUnsentCheckSeconds - AppDelegate::kReconnectCheckSeconds);
    EXPECT_EQ(engine->statusChanges.size(), 1u);
    EXPECT_EQ(screenSteps, 0);
    lifecycle->enterForeground();
    EXPECT_FALSE(foundation::AppState::isInBackground());
    ui.advance(0.1);
    EXPECT_GE(screenSteps, 5);
    screenTimer->invalidate();
}

TEST_F(Lifecycle, SignalsReachTheMainQueue) {
    std::vector<bool> told;
    LifecycleSignals signals([&](bool visible) { told.push_back(visible); });
    ASSERT_TRUE(signals.isInstalled());
    // Only one watcher at a time owns the signals.
    LifecycleSignals second([](bool) {});
    EXPECT_FALSE(second.isInstalled());

    std::raise(LifecycleSignals::kBackgroundSignal);
    std::raise(LifecycleSignals::kForegroundSignal);
    for (int i = 0; i < 2000 && told.size() < 2; ++i) {
        settle();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(told, (std::vector<bool>{false, true}));
}

// --- Cleaning prompts ---

TEST_F(Lifecycle, TheHistoryPromptLooksAMinuteAfterTheTabBar) {
    auto messages = std::make_shared<FakeMessageStore>();
    messages->countOverride = 10000;
    env.app().setMessageStore(messages);
    launch();
    const auto before = prompts->alerts().size();
    ui.advance(59);
    EXPECT_EQ(prompts->alerts().size(), before);
    ui.advance(1);
    for (int i = 0; i < 2000 && prompts->alerts().size() == before; ++i) {
        settle();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(prompts->alerts().size(), before + 1);
    EXPECT_EQ(prompts->alerts().back().otherButtons, (std::vector<std::string>{"清理", "设置"}));
}

// Leaving the app cleans old history once a day for a signed-in user: the
// age the user chose, three months when nothing was chosen.
TEST_F(Lifecycle, LeavingCleansOldHistoryForTheChosenAgeOrThreeMonths) {
    auto messages = std::make_shared<FakeMessageStore>();
    messages->messages.push_back({{}, "2001-01-01 00:00:00", false});
    env.app().setMessageStore(messages);
    launch();
    signInUser();
    ASSERT_EQ(env.app().getCleanMsgActionType(), "");
    lifecycle->enterBackground();
    EXPECT_TRUE(messages->messages.empty());
}

}  // namespace
