/*
 * Drives the sign-out sequences by moving a test clock with ui.advance and checks what they leave
 * in the user defaults, the app object and the counters of the test host and stores. Tests of
 * timing start a whole sequence and stop the clock just before and at a step's moment; tests of
 * what gets cleared call reSignInStep1 directly, which needs no clock. The fixture's signed-in
 * user, pattern and password are the state that the sequences must clear or keep.
 */
#include "account/MySingletonReSignIn.h"

#include <gtest/gtest.h>

#include "account/testing/AccountTest.h"
#include "app/MySingletonAddressSync.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/NavigationController.h"

namespace account {
namespace {

class ReSignInTest : public testing::AccountTest {
  protected:
    // Signs in before storing the pattern, because the pattern is filed under the user's mobile
    // number; patternKey() rebuilds that same key with testing::kMobile.
    ReSignInTest() {
        signInUser();
        services->gestureLock().setMobileNumberPrivatePassWord("0,1,2");
        env.app().setUserPassword("secret");
        center.addObserver(this, kNotifyChangePhoneNum,
                           [this](const foundation::Notification&) { ++phoneChanges; });
    }
    // The observer's callback captures this fixture, so it has to be removed before phoneChanges
    // is gone.
    ~ReSignInTest() override { center.removeObserver(this); }

    MySingletonReSignIn& reSignIn() { return services->reSignIn(); }
    std::string patternKey() { return std::string(kPrivatePasswordKey) + testing::kMobile; }

    // Tells sequences apart: a log-off posts the change once, a change of mobile number posts
    // nothing.
    int phoneChanges = 0;
};

TEST_F(ReSignInTest, LogOffRunsItsStepsOnTheClockAndEndsInTheStartPath) {
    reSignIn().reSignInForSwitchAccount();
    ui.advance(0.29);
    EXPECT_TRUE(host->waitingTexts.empty());
    ui.advance(0.01);
    ASSERT_EQ(host->waitingTexts.size(), 1u);
    EXPECT_TRUE(host->waitingFullScreen.back());

    ui.advance(0.2);  // 0.5 s: the first step
    EXPECT_EQ(host->timerStops, 1);
    EXPECT_EQ(engine->isXmppStatus(), kXmppStatusDisconnected);
    EXPECT_TRUE(reSignIn().getSwitchAccountStatus());
    EXPECT_EQ(env.app().getUserSigninStatus(), "Quit_Signin");
    EXPECT_EQ(host->lockOperations, std::vector<int>{kGestureLockReset});
    // The user name outlives the first step and is emptied by the second, so between 0.5 s and 1.5
    // s the account is only half signed out.
    EXPECT_EQ(env.defaults().string(kUserNameKey), "0086" + std::string(testing::kMobile));
    EXPECT_EQ(host->entries, 0);

    ui.advance(1.0);  // 1.5 s: the second step and the start path
    EXPECT_EQ(env.defaults().string(kUserNameKey), "");
    EXPECT_FALSE(reSignIn().getSwitchAccountStatus());
    EXPECT_EQ(counts.messageResets, 1);
    EXPECT_EQ(phoneChanges, 1);
    EXPECT_FALSE(host->waiting);
    EXPECT_EQ(host->entries, 1);
    // The status moves from "Quit_Signin" to "NO" once the start path has run and found nobody
    // signed in.
    EXPECT_EQ(env.app().getUserSigninStatus(), "NO");
}

TEST_F(ReSignInTest, TheFirstStepClearsTheAccountAndResetsTheSwitches) {
    // Starts from values that differ from the defaults, so the checks below can't pass on
    // untouched settings: "23:00#07:00" must come back as "22:00#08:00".
    env.defaults().set("User_Not_Disturb_Time", "23:00#07:00");
    env.defaults().set("Controll_Binding_ID", "B-1");
    env.app().setLastTime(std::string("20260101120000"));
    reSignIn().reSignInStep1();

    auto& d = env.defaults();
    EXPECT_EQ(env.app().getUserPassword().value_or(""), "");
    EXPECT_EQ(env.app().getUserMobile(), "");
    EXPECT_EQ(services->countryCode().getUserCountryCode(), "");
    EXPECT_EQ(d.string(kUserEnterSynTimeKey), "0");
    EXPECT_EQ(d.string(kGestureLockStatusKey), "NO");
    EXPECT_EQ(d.string(kGestureLockDisplayModeKey), "Auto");
    EXPECT_EQ(d.string("User_Not_Disturb_Time"), "22:00#08:00");
    EXPECT_EQ(d.string("CloudSync_Switch"), "CloudSync_Yes");
    EXPECT_EQ(d.string("Is_Account_First_Used"), "YES");
    EXPECT_EQ(d.object("User_OauthPlatformInfo"), foundation::Json::array());
    // This entry is removed altogether, while the settings above are written back with a default
    // value.
    EXPECT_EQ(d.object("Controll_Binding_ID"), std::nullopt);
    EXPECT_EQ(counts.contactResets, 1);
    // The servers' session of the account goes with it.
    EXPECT_EQ(counts.sessionForgets, 1);
    // A user with a synchronised directory keeps the contacts file.
    EXPECT_EQ(counts.contactRemovals, 0);
    // Without the flag the pattern stays.
    EXPECT_FALSE(d.string(patternKey()).empty());
}

TEST_F(ReSignInTest, NothingOfTheAccountsRoleOrModeReachesTheNextSignIn) {
    MySingleton& app = env.app();
    app.setIsCustomerCity(std::string("0"));
    app.setIsAddBusiness(std::string("1"));
    app.setIsLeader(std::string("1"));
    app.setExpertUserRoleIsAdmin(std::string("1"));
    app.setUserCityId(std::string("020"));
    app.setUserProvince(std::string("44"));
    reSignIn().reSignInStep1();

    EXPECT_EQ(app.isCustomerCity(), "");
    EXPECT_EQ(app.isAddBusiness(), "");
    EXPECT_EQ(app.isLeader(), "");
    EXPECT_EQ(app.getExpertUserRoleIsAdmin().value_or(""), "");
    EXPECT_EQ(app.userCityId(), "");
    EXPECT_EQ(app.userProvince(), "");
    // The getters alone would not show a value left in the stored defaults, which the next start
    // could read back, so the stored keys are checked too.
    for (const char* key : {kVoktUserIsCustomerCityKey, kVoktUserIsAddBusinessKey,
                            kExpertUserRoleIsAdminKey, kExpertUserCityIdKey})
        EXPECT_EQ(env.defaults().string(key), "") << key;
}

TEST_F(ReSignInTest, AForgottenPatternIsDiscardedSoTheNextSignInAsksForANewOne) {
    reSignIn().reSignInForSwitchAccount(std::string(kDiscardGesturePattern));
    ui.advance(2);
    // Discarding leaves an empty text under the key instead of removing the entry, and the lock
    // must read that as no pattern rather than as a damaged one.
    EXPECT_EQ(env.defaults().object(patternKey()), foundation::Json(""));
    // Signing out cleared the mobile number that selects the pattern, so it is set again to look
    // up the same user's entry.
    env.app().setUserMobile(testing::kMobile);
    EXPECT_EQ(services->gestureLock().getMobileNumberPrivatePassWord(), std::nullopt);
    EXPECT_FALSE(services->gestureLock().isStoredPatternUnreadable());
}

TEST_F(ReSignInTest, ADirectoryNeverSynchronisedLosesItsContactsFile) {
    // A last time of "0" marks a directory that was never synchronised; with a real time stamp, as
    // in the first-step test, the file stays.
    env.app().setLastTime(std::string("0"));
    reSignIn().reSignInStep1();
    EXPECT_EQ(counts.contactRemovals, 1);
}

TEST_F(ReSignInTest, AScreenPresentedOverTheFirstTabIsDismissedFirst) {
    auto window = ui.showWindow(std::make_shared<ui::ViewController>());
    auto* root = window->rootViewController();
    root->presentViewController(std::make_shared<ui::ViewController>(), false);
    ASSERT_NE(root->presentedViewController(), nullptr);
    host->firstTabTop = root;
    reSignIn().reSignInForSwitchAccount();
    ui.advance(0.3);
    // The clock now stands at 1.3 s, after the first step at 0.5 s but before the second at 1.5 s,
    // so the screen is gone before the start path runs.
    ui.advance(1);
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(ReSignInTest, AMobileChangeSignsOutWithoutTellingTheScreens) {
    reSignIn().changeMobileSwitchAccountByNewMobile("13900000000", "+86");
    EXPECT_TRUE(host->waiting);
    // The waiting view shows at once, but the first step comes at 3 s and the start path has run
    // by 7 s, far slower than a log-off.
    ui.advance(2.9);
    EXPECT_EQ(host->timerStops, 0);
    ui.advance(0.1);
    EXPECT_EQ(host->timerStops, 1);
    ui.advance(4);
    EXPECT_EQ(env.defaults().string(kUserNameKey), "");
    EXPECT_EQ(host->entries, 1);
    EXPECT_EQ(phoneChanges, 0);
}

// Signed out because the account signed in on another terminal: the same
// log-off, and on the sign-in screen it leaves, an alert says why.
TEST_F(ReSignInTest, ASignInElsewhereSignsOutAndSaysWhy) {
    auto prompts = std::make_shared<RecordingUserPrompts>();
    env.app().setUserPrompts(prompts);
    reSignIn().reSignInForOtherTerminal();
    ui.advance(1.5);
    EXPECT_EQ(env.app().getUserSigninStatus(), "NO");
    EXPECT_EQ(host->entries, 1);
    // At 1.5 s the start path has run but the alert is still to come; it follows within 0.1 s, so
    // that it appears over the sign-in screen.
    EXPECT_TRUE(prompts->alerts().empty());
    ui.advance(0.1);
    ASSERT_EQ(prompts->alerts().size(), 1u);
    EXPECT_EQ(prompts->alerts()[0].title, "温馨提示");
    EXPECT_EQ(prompts->alerts()[0].message, kSignedInElsewhereMessage);
    EXPECT_EQ(prompts->alerts()[0].cancelButton, "确定");
}

TEST_F(ReSignInTest, ARefusedMessagingPasswordAsksTheUserFirst) {
    auto prompts = std::make_shared<RecordingUserPrompts>();
    env.app().setUserPrompts(prompts);
    reSignIn().reSignInForXmppPasswordError();
    // Timers stop at once, before the user is asked; the alert follows at 4 s.
    EXPECT_EQ(host->timerStops, 1);
    ui.advance(3.9);
    EXPECT_TRUE(prompts->alerts().empty());
    ui.advance(0.1);
    // Another refused attempt while the user has not answered asks nothing more.
    reSignIn().reSignInForXmppPasswordError();
    // Reaches 9 s, past the 8 s at which the second refusal's own alert would have come, so a
    // single alert proves that refusal was dropped.
    ui.advance(5);
    ASSERT_EQ(prompts->alerts().size(), 1u);
    EXPECT_EQ(prompts->alerts()[0].tag, kXmppPasswordErrorAlertTag);
    EXPECT_EQ(prompts->alerts()[0].message,
              "本地Kerul密码验证发生错误，为了您帐号安全，需要您重新登录。");
    // Without an answer nothing proceeds, however long it takes; the tap below starts the
    // sign-out, with its first step done by 3 s and the start path by 7 s.
    ui.advance(60);
    EXPECT_EQ(host->entries, 0);

    prompts->tap(0);
    ui.advance(3);
    EXPECT_EQ(env.app().getUserSigninStatus(), "Quit_Signin");
    EXPECT_EQ(host->entries, 0);
    ui.advance(4);
    EXPECT_EQ(host->entries, 1);
    EXPECT_FALSE(host->waiting);
    // Over: the next refusal is told again.
    reSignIn().reSignInForXmppPasswordError();
    ui.advance(4);
    EXPECT_EQ(prompts->alerts().size(), 2u);
}

TEST_F(ReSignInTest, StepsOfAGoneServicesObjectDoNotRun) {
    reSignIn().reSignInForSwitchAccount();
    // The steps are already waiting on the clock when their object goes; the unchanged user name
    // and the missing start path show that they were dropped.
    services.reset();
    env.app().setSignIn(nullptr);
    ui.advance(2);
    EXPECT_EQ(host->entries, 0);
    EXPECT_EQ(env.defaults().string(kUserNameKey), "0086" + std::string(testing::kMobile));
}

}  // namespace
}  // namespace account
