// Push registration and payloads, the notifications-off alert, the alert
// form of a notification target, the sheets shown from the tab bar, the
// outside packages started at launch, the address book's change callback and
// the chat-history settings.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "app/testing/FakeMessageStore.h"
#include "app/MySingletonCleanPrompts.h"
#include "app/services/AddressBook.h"
#include "app/services/PushService.h"
#include "app/services/StandInSharePackage.h"
#include "platform/ui/LayerValues.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertWindow.h"
#include "shell/testing/ShellTest.h"

namespace {

using foundation::Json;
using shell::testing::ShellTest;
using ::testing::ElementsAre;

// The device description and the push service are shared by the whole process, so the fixture
// saves or replaces them on entry and puts them back at the end; otherwise one test's system
// version would leak into the next.
class Push : public ShellTest {
  protected:
    Push() {
        previousDevice_ = foundation::DeviceInfo::current();
        // The member's initializer has run before the constructor's body, so the service exists by
        // now. A test that assigns a new one must hand it over again with setShared.
        PushService::setShared(push);
    }
    ~Push() override {
        foundation::DeviceInfo::setCurrent(previousDevice_);
        PushService::setShared(nullptr);
    }

    void setDevice(const std::string& systemVersion, const std::string& bundle = "com.kovara.app") {
        // Each call starts from the saved device, not from the current one, so repeated calls do
        // not build on each other. The app name is fixed because the alert's text contains it.
        auto device = previousDevice_;
        device.systemVersion = systemVersion;
        device.bundleIdentifier = bundle;
        device.appName = "Kerul";
        foundation::DeviceInfo::setCurrent(device);
    }

    // The alerts on screen, front last.
    std::vector<ui::AlertView*> alerts() const {
        // Overlays of other kinds and alerts already dismissed are left out, so the size is the
        // number of alerts a user would see.
        std::vector<ui::AlertView*> shown;
        for (const auto& overlay : ui::AlertWindow::shared().overlays())
            if (auto* alert = dynamic_cast<ui::AlertView*>(overlay.get()); alert && alert->isVisible())
                shown.push_back(alert);
        return shown;
    }

    std::shared_ptr<RecordingPushService> push = std::make_shared<RecordingPushService>();

  private:
    foundation::DeviceInfo previousDevice_;
};

TEST_F(Push, RegistrationFollowsTheSystemVersion) {
    struct Case {
        std::string version;
        std::vector<std::string> calls;
    };
    // 10.3.1 is the telling case: compared as text it would come before 8.0 and take the old path.
    // The 7 is badge, sound and alert combined.
    for (const Case& c : std::vector<Case>{{"7.1", {"register types 7"}},
                                           {"7.10", {"register types 7"}},
                                           {"8.0", {"settings 7", "register"}},
                                           {"10.3.1", {"settings 7", "register"}}}) {
        // A new service for each version, since the recorded calls add up over its lifetime.
        push = std::make_shared<RecordingPushService>();
        PushService::setShared(push);
        setDevice(c.version);
        launch();
        EXPECT_EQ(push->calls(), c.calls) << c.version;
    }
}

TEST_F(Push, TheTokenIsKeptAsHexadecimalAndReportedAfterStartUp) {
    setDevice("8.0");
    signInUser();
    launch();
    // The launch alone stores no token; it has to come from the service.
    EXPECT_EQ(env.defaults().string(std::string(kDeviceTokenKey)), "");
    // The length is given because the literal contains a zero byte, which would otherwise end it
    // after two bytes. The letters K and v become 4b and 76 at the end of the stored text.
    push->giveToken(std::string("\x01\xab\x00\xff", 4) + "Kv");
    EXPECT_EQ(env.defaults().string(std::string(kDeviceTokenKey)), "01ab00ff4b76");
    // Cleared so that only a report sent after the start-up animation can satisfy the check.
    server->calls.clear();
    app->animationDidStop();
    ui.advance(1);
    EXPECT_THAT(server->calls, ::testing::Contains("report APNS_Token"));
}

TEST_F(Push, WithoutATokenNoPushTokenReportGoesOut) {
    signInUser();
    launch();
    // The same steps as with a token, leaving out only its arrival, so the token alone decides
    // whether the report goes out.
    server->calls.clear();
    app->animationDidStop();
    ui.advance(1);
    EXPECT_THAT(server->calls, ::testing::Not(::testing::Contains("report APNS_Token")));
}

TEST_F(Push, NotificationsTurnedOffRaiseTheAlertOnBothRegistrationPaths) {
    // The two versions ask the service different questions, 7.1 for the enabled types and 8.0
    // whether it is registered, and both must reach the same alert.
    for (const char* version : {"7.1", "8.0"}) {
        push = std::make_shared<RecordingPushService>();
        push->notificationsEnabled = false;
        PushService::setShared(push);
        setDevice(version);
        launch();
        // The settings are checked when a token arrives, so this call is what raises the alert.
        push->giveToken("token");
        auto shown = alerts();
        ASSERT_EQ(shown.size(), 1u) << version;
        EXPECT_EQ(shown[0]->tag(), AppDelegate::kNotificationSetAlertTag);
        EXPECT_EQ(shown[0]->title(), "通知功能未打开");
        // The app's name has to fill both places in the text, not just the first.
        EXPECT_EQ(shown[0]->message(),
                  "为了更好地使用 'Kerul'，您需要打开通知功能来接收通知消息，请在设置中打开通知并返回 'Kerul'");
        EXPECT_EQ(shown[0]->buttonTitleAtIndex(0), "取消");
        EXPECT_EQ(shown[0]->buttonTitleAtIndex(1), "确定");
        // The token is kept all the same.
        EXPECT_EQ(env.defaults().string(std::string(kDeviceTokenKey)), "746f6b656e");
        shown[0]->clickButton(1);
        ui.advance(1);
        // The alert has to be gone before the next version runs, or that pass would count two.
        EXPECT_TRUE(alerts().empty());
    }
}

TEST_F(Push, NotificationsOnRaiseNoAlert) {
    setDevice("8.0");
    launch();
    // The recording service reports notifications as enabled unless a test turns them off, so the
    // same token raises nothing here.
    push->giveToken("token");
    EXPECT_TRUE(alerts().empty());
}

TEST_F(Push, AFailedRegistrationKeepsNoToken) {
    launch();
    // A failure is only traced: it neither stores a token nor runs the check that could raise the
    // alert.
    push->fail("no service");
    EXPECT_EQ(env.defaults().string(std::string(kDeviceTokenKey)), "");
    EXPECT_TRUE(alerts().empty());
}

TEST_F(Push, PayloadsReachTheHandlerAtLaunchAndWhileRunning) {
    AppDelegate::LaunchOptions options;
    // This payload travels with the launch options, not through the service, and is therefore kept
    // as not online.
    options.remoteNotification = Json{{"aps", {{"alert", "启动"}}}};
    launch(options);
    push->deliver(Json{{"aps", {{"alert", "运行中"}}}});
    const auto& got = app->remoteNotifications();
    // Payloads are kept in order of arrival, the launch's one in front.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].userInfo["aps"]["alert"], "启动");
    EXPECT_FALSE(got[0].isOnline);
    EXPECT_EQ(got[1].userInfo["aps"]["alert"], "运行中");
    EXPECT_TRUE(got[1].isOnline);
    // Only what the handler keeps grows, and no more than it keeps.
    for (std::size_t i = 0; i < AppDelegate::kKeptRemoteNotifications + 5; ++i)
        push->deliver(Json{{"n", i}});
    EXPECT_EQ(app->remoteNotifications().size(), AppDelegate::kKeptRemoteNotifications);
    // The counter ends at the limit plus 4, so finding it at the back shows that the oldest
    // payloads were dropped, not the newest.
    EXPECT_EQ(app->remoteNotifications().back().userInfo["n"],
              AppDelegate::kKeptRemoteNotifications + 4);
}

TEST_F(Push, ANewNotificationAlertReplacesTheOneBefore) {
    launchToTabBar();
    app->showAlertViewByMsg("第一条", 110021, "标题一");
    // Showing the second alert dismisses the first with button 0, which the click handler ignores,
    // so no tab changes here.
    app->showAlertViewByMsg("第二条", 110022, "标题二");
    ui.advance(1);
    // Only the notification alerts count: the launch may say it has no
    // network here.
    auto shown = alerts();
    std::erase_if(shown, [](ui::AlertView* a) { return a->tag() < 110021 || a->tag() > 110024; });
    ASSERT_EQ(shown.size(), 1u);
    // The delegate's own accessor must point at the surviving alert, not at the dismissed one.
    EXPECT_EQ(shown[0], app->notificationAlert());
    EXPECT_EQ(shown[0]->title(), "标题二");
    EXPECT_EQ(shown[0]->message(), "第二条");
    EXPECT_EQ(shown[0]->tag(), 110022);
    EXPECT_EQ(shown[0]->buttonTitleAtIndex(0), "好的");
    EXPECT_EQ(shown[0]->buttonTitleAtIndex(1), "去看看");
    // The tag 110022 belongs to the questions, which live on tab 2.
    shown[0]->clickButton(1);
    ui.advance(1);
    EXPECT_EQ(app->getSelectedIndex(), 2);
}

TEST_F(Push, TheNotificationAlertOpensItsTargetOnlyWithItsSecondButton) {
    struct Case {
        std::int64_t tag;
        int button;
        int tab;                 // selected afterwards
        std::string opened;      // screen made, or ""
    };
    // The alert's title, 77, serves as the id of the target. 110021 with button 0 stays on tab 0,
    // as only button 1 acts. 110030 opens nothing because the alert's handler has no case for it,
    // although a local notification with that tag does open a screen.
    for (const Case& c : std::vector<Case>{{110021, 1, 4, ""},
                                           {110021, 0, 0, ""},
                                           {110024, 1, 0, "notice 77"},
                                           {110023, 1, 0, "search 77"},
                                           {110030, 1, 0, ""}}) {
        // Every case starts from a fresh tab bar on tab 0, so a tab chosen by the case before
        // cannot pass for this one's result.
        launchToTabBar();
        // Screens made by the launch itself are forgotten; otherwise the cases that expect none
        // would fail.
        screens->made.clear();
        app->showAlertViewByMsg("有新的消息", c.tag, "77");
        ui.advance(1);
        ASSERT_NE(app->notificationAlert(), nullptr);
        app->notificationAlert()->clickButton(c.button);
        ui.advance(1);
        EXPECT_EQ(app->getSelectedIndex(), c.tab) << c.tag;
        if (c.opened.empty())
            EXPECT_THAT(screens->made, ::testing::IsEmpty()) << c.tag;
        else
            EXPECT_THAT(screens->made, ::testing::Contains(c.opened)) << c.tag;
    }
}

TEST_F(Push, TheVideoConferenceSheetDropsItsNumberOnlyWhenConfirmed) {
    launchToTabBar();
    // These sheets carry no delegate, so the first three checks call the handler directly and
    // depend on the tag and index alone.
    auto make = [](int tag) {
        auto sheet = std::make_shared<ui::ActionSheet>("t", std::weak_ptr<ui::ActionSheetDelegate>{},
                                                       "取消", "", std::vector<std::string>{"继续"});
        sheet->setTag(tag);
        ui::setLayerValue(sheet, "confNo", "room_1");
        return sheet;
    };
    auto confirmed = make(AppDelegate::kVideoConfSheetTag);
    app->didDismissWithButtonIndex(*confirmed, confirmed->firstOtherButtonIndex());
    EXPECT_EQ(ui::layerValue(*confirmed, "confNo"), std::nullopt);

    // Cancelling keeps the number, so it can still be read from the sheet afterwards.
    auto cancelled = make(AppDelegate::kVideoConfSheetTag);
    app->didDismissWithButtonIndex(*cancelled, cancelled->cancelButtonIndex());
    EXPECT_EQ(ui::layerValue(*cancelled, "confNo"), "room_1");

    // Another tag with the confirming index: the handler must leave sheets that are not its own
    // untouched.
    auto other = make(3021);
    app->didDismissWithButtonIndex(*other, other->firstOtherButtonIndex());
    EXPECT_EQ(ui::layerValue(*other, "confNo"), "room_1");

    // Shown through the delegate from the tab bar, the answer comes back to it.
    auto shown = make(AppDelegate::kVideoConfSheetTag);
    // With the delegate set, the click takes the whole way through the sheet instead of a direct
    // call.
    shown->setDelegate(std::static_pointer_cast<ui::ActionSheetDelegate>(app));
    // The sheet is shown in the tab bar's view, which is why this test launches as far as the tab
    // bar.
    app->showActionSheet(shown);
    ui.advance(1);
    ASSERT_TRUE(shown->isVisible());
    shown->clickButton(shown->firstOtherButtonIndex());
    ui.advance(1);
    EXPECT_EQ(ui::layerValue(*shown, "confNo"), std::nullopt);
}

TEST_F(Push, TheMapManagerStartsWithTheKeyOfTheAppsIdentifier) {
    // Set before the launch, because the map manager picks its key by identifier while the app
    // starts.
    setDevice("8.0", "com.kovara.expert");
    launch();
    EXPECT_TRUE(app->bmpManager().isStarted());
    EXPECT_EQ(app->bmpManager().accessKey(),
              AppDelegate::mapAccessKeys().at("com.kovara.expert"));
    // An app added to the table has to be counted here as well.
    EXPECT_EQ(AppDelegate::mapAccessKeys().size(), 8u);
}

TEST_F(Push, AnUnknownIdentifierWithoutAConfiguredKeyLeavesTheMapStoppedAndLaunchGoesOn) {
    // This identifier is not in the key table, so there is no key to start the map with, and the
    // launch must still reach the welcome screen.
    setDevice("8.0", "com.example.other");
    launch();
    EXPECT_FALSE(app->bmpManager().isStarted());
    EXPECT_EQ(rootName(), "welcome");
}

TEST_F(Push, TheSharePackageGetsItsKeyAndLogAndHearsOfActivation) {
    auto share = std::make_shared<StandInSharePackage>([]() -> ui::ViewController* { return nullptr; });
    // The package has to be in place before the launch, which gives it its key and turns on its
    // log.
    env.app().setSharePackage(share);
    launch();
    EXPECT_TRUE(share->isLogEnabled());
    EXPECT_EQ(share->appKey(),
              env.app().getCustomInfoValueForKey(kCustomInfoSocialAppKey).value_or(""));
    // Compared with the count before, because the launch may already have reported an activation.
    const int before = share->activations();
    app->applicationDidBecomeActive();
    EXPECT_EQ(share->activations(), before + 1);
}

// Runs the main queue (real time: the watcher's thread posts to it) until
// `done` or a generous limit.
bool pumpUntil(const std::function<bool()>& done) {
    // Returns as soon as the condition holds, so the ten seconds are spent only when the expected
    // notice never comes.
    return foundation::RunLoop::main().runUntil(done, std::chrono::seconds(10));
}

TEST_F(Push, AChangedAddressBookReloadsTheContactPicker) {
    const auto book = VCardAddressBook::defaultFile();
    record(AppDelegate::kReloadContactPicker);
    signInUser();
    signIn->pattern = "0,1,2";
    launch();
    // The first entry starts the watching, so the file is written only after it.
    app->firstEnterApp();
    settle();
    {
        // The inner scope closes the stream, so the card is on disk before the wait begins.
        std::ofstream out(book);
        out << "BEGIN:VCARD\nFN:王芳\nTEL:13800000002\nEND:VCARD\n";
    }
    EXPECT_TRUE(pumpUntil([&] { return !posted(AppDelegate::kReloadContactPicker).empty(); }));
    // Another file of the folder is no change of the book.
    notices.clear();
    { std::ofstream(book.parent_path() / "other.txt") << "x"; }
    { std::ofstream(book, std::ios::app) << "BEGIN:VCARD\nFN:李娜\nEND:VCARD\n"; }
    // Appending keeps the first card, so a change of contents is noticed as well as a new file.
    EXPECT_TRUE(pumpUntil([&] { return !posted(AppDelegate::kReloadContactPicker).empty(); }));
    // A second first entry registers nothing twice.
    app->firstEnterApp();
    settle();
    // Cleared after the second entry, so that only the removal below is counted.
    notices.clear();
    // Removing the book counts as a change too.
    std::filesystem::remove(book);
    EXPECT_TRUE(pumpUntil([&] { return !posted(AppDelegate::kReloadContactPicker).empty(); }));
    // A second watcher would have posted a second notice for the same removal.
    EXPECT_EQ(posted(AppDelegate::kReloadContactPicker).size(), 1u);
}

TEST_F(Push, TheHistoryPromptsSettingsChooseHowLongHistoryIsKept) {
    launchToTabBar();
    foundation::NotificationCenter::defaultCenter().post(kShowCleanMsgVCNotice);
    ui.advance(1);
    auto* sheet = app->cleanMsgSettingSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->title(), "选择信息存储方式");
    // The choices are addressed from this index on, since the cancel button has an index of its
    // own.
    const int first = sheet->firstOtherButtonIndex();
    // Nothing chosen: the three months the cleaning keeps are marked.
    EXPECT_EQ(sheet->buttonTitleAtIndex(first), "✓ 保存三个月内的聊天记录");
    // Only the current choice carries the mark.
    EXPECT_EQ(sheet->buttonTitleAtIndex(first + 1), "保存七天内的聊天记录");
    sheet->clickButton(first + 1);
    ui.advance(1);
    EXPECT_EQ(env.app().getCleanMsgActionType(), kCleanMsgActionSevenDay);
    // Once a choice is made the delegate no longer holds the sheet.
    EXPECT_EQ(app->cleanMsgSettingSheet(), nullptr);

    // Shown again, the choice is marked; cancelling keeps it.
    foundation::NotificationCenter::defaultCenter().post(kShowCleanMsgVCNotice);
    ui.advance(1);
    // Fetched again, because the earlier pointer belongs to the sheet that was closed.
    sheet = app->cleanMsgSettingSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->buttonTitleAtIndex(sheet->firstOtherButtonIndex() + 1),
              "✓ 保存七天内的聊天记录");
    sheet->clickButton(sheet->cancelButtonIndex());
    ui.advance(1);
    // The seven days chosen before must survive the cancelled sheet.
    EXPECT_EQ(env.app().getCleanMsgActionType(), kCleanMsgActionSevenDay);
}

TEST_F(Push, TheDailyCleaningRunsWithThreeMonthsWhenNothingWasChosen) {
    // The store is replaced before the launch, so the cleaning works on the fake one.
    env.app().setMessageStore(std::make_shared<FakeMessageStore>());
    launchToTabBar();
    // Both values start empty, so the date found at the end can only come from this run.
    ASSERT_EQ(env.app().getCleanMsgActionType(), "");
    ASSERT_EQ(env.app().getLastCleanMsgTimes(), "");
    // Leaving the foreground is what sets off the daily cleaning; settle() lets it finish before
    // the date is read.
    app->applicationWillResignActive();
    settle();
    EXPECT_EQ(env.app().getLastCleanMsgTimes(), env.app().getCurrentCleanCacheDate());
}

TEST_F(Push, NobodySignedInCleansNothingOnResigning) {
    // Launched without signing in, the same resigning must leave the date empty, so a later user's
    // first cleaning is not taken as done.
    launch();
    app->applicationWillResignActive();
    settle();
    EXPECT_EQ(env.app().getLastCleanMsgTimes(), "");
}

}  // namespace
