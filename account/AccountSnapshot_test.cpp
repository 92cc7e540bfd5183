// The welcome page, the sign-in screen and the gesture-lock screens drawn
// with the app's font and compared with the reference pictures in
// testdata/snapshots (UPDATE_SNAPSHOTS=1 rewrites them).

#include <gtest/gtest.h>

#include "account/GestureLockSetViewController.h"
#include "account/GestureLockViewController.h"
#include "account/V334SignInViewController.h"
#include "account/WelcomeViewController.h"
#include "account/testing/AccountTest.h"
#include "app/services/StandInSharePackage.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/render/PangoTextMeasurer.h"
#include "platform/render/testing/SnapshotAssertion.h"
#include "platform/ui/AlertWindow.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/testing/ShownActionSheet.h"

namespace account {
namespace {

class AccountSnapshots : public testing::AccountTest {
  protected:
    AccountSnapshots() : font_(render::PangoTextMeasurer::create().value()) {
        // The app's table translates the English keys of these screens.
        EXPECT_TRUE(foundation::LocalizedStrings::shared()
                        .loadTableFromJson("zh", R"({"Dorva": "Kerul", "Log in": "登录",
                                                    "Sign up": "注册",
                                                    "Forget password": "忘记密码"})")
                        .isOk());
    }
    ~AccountSnapshots() override {
        EXPECT_TRUE(foundation::LocalizedStrings::shared().loadTableFromJson("zh", "{}").isOk());
    }

    ::testing::AssertionResult matches(const std::string& name) {
        return render::testing::snapshotMatches(*window, APP_TEST_DATA_DIR, name);
    }

    ui::ScopedTextMeasurer font_;
    std::shared_ptr<ui::Window> window;
};

TEST_F(AccountSnapshots, TheFirstGuidePageOfANewVersion) {
    auto nav = WelcomeViewController::makeWelcomeNavigation(context());
    window = ui.showWindow(nav);
    ui.advance(1);
    EXPECT_TRUE(matches("welcome_guide_first_page"));
}

TEST_F(AccountSnapshots, TheWelcomePicture) {
    env.defaults().set(kHaveScrollKey, env.app().getCurrAppVersion());
    window = ui.showWindow(WelcomeViewController::makeWelcomeNavigation(context()));
    ui.advance(1);
    EXPECT_TRUE(matches("welcome_picture"));
}

TEST_F(AccountSnapshots, TheSignInScreenWithANumberTyped) {
    auto nav = V334SignInViewController::makeSignInNavigation(context());
    auto screen = std::static_pointer_cast<V334SignInViewController>(nav->viewControllers()[0]);
    window = ui.showWindow(nav);
    ui.advance(1);
    screen->TDMobileText()->setText(testing::kMobile);
    screen->TDPasscodeText()->setText("123456");
    screen->numTextFieldEditingChanged();
    screen->view()->endEditing(true);
    ui.advance(1);
    EXPECT_TRUE(matches("sign_in_passcode_form"));

    screen->showForm(1);
    ui.advance(1);
    EXPECT_TRUE(matches("sign_in_password_form"));
}

TEST_F(AccountSnapshots, TheCountdownAfterAOneTimePasswordWasSent) {
    auto nav = V334SignInViewController::makeSignInNavigation(context());
    auto screen = std::static_pointer_cast<V334SignInViewController>(nav->viewControllers()[0]);
    window = ui.showWindow(nav);
    ui.advance(1);
    screen->TDMobileText()->setText(testing::kMobile);
    screen->configTime();
    ui.advance(13);
    EXPECT_TRUE(matches("sign_in_countdown"));
}

TEST_F(AccountSnapshots, TheMicroblogSheetAndTheAuthorisationPage) {
    auto nav = V334SignInViewController::makeSignInNavigation(context());
    auto screen = std::static_pointer_cast<V334SignInViewController>(nav->viewControllers()[0]);
    window = ui.showWindow(nav);
    // The authorising service refuses the password typed.
    auto share = std::make_shared<StandInSharePackage>(
        [&nav]() -> ui::ViewController* { return nav.get(); },
        [](const std::string&, const foundation::Json&,
           std::function<void(foundation::Result<foundation::Json>)> done) {
            done(foundation::Json{{"code", 401}, {"message", "帐号或密码错误"}});
        });
    env.app().setSharePackage(share);
    ui.advance(1);
    screen->onClickOtherBtn();
    ui.advance(1);
    // Sheets show in the alert window, over the screen.
    ASSERT_NE(ui::AlertWindow::shared().window(), nullptr);
    EXPECT_TRUE(render::testing::snapshotMatches(*ui::AlertWindow::shared().window(),
                                                 APP_TEST_DATA_DIR, "sign_in_microblog_sheet"));

    ui::ActionSheet* sheet = ui::testing::shownActionSheet();
    ASSERT_NE(sheet, nullptr);
    sheet->clickButton(0);
    ui.advance(1);
    ASSERT_NE(share->sheet(), nullptr);
    share->accountField()->setText("zhangwei@weibo.demo");
    share->passwordField()->setText("654321");
    share->submitAuthorisation();
    ui.advance(1);
    EXPECT_TRUE(matches("microblog_authorisation_refused"));
}

TEST_F(AccountSnapshots, TheLockScreenWhileAPatternIsDrawn) {
    signInUser();
    auto screen = std::make_shared<GestureLockViewController>(context());
    window = ui.showWindow(screen);
    ui.advance(1);
    const auto& lock = *screen->lockView();
    ui::testing::touchDown(lock, lock.nodeFrame(0).center());
    ui::testing::touchMove(lock, lock.nodeFrame(1).center());
    ui::testing::touchMove(lock, lock.nodeFrame(4).center());
    ui::testing::touchMove(lock, lock.nodeFrame(8).center());
    ui::testing::touchMove(lock, {lock.nodeFrame(5).midX(), lock.nodeFrame(8).maxY() + 30});
    EXPECT_TRUE(matches("gesture_lock_drawing"));
    ui::testing::touchUp(lock, lock.nodeFrame(8).center());
    EXPECT_TRUE(matches("gesture_lock_wrong_pattern"));
}

TEST_F(AccountSnapshots, TheSettingScreenAskingForTheFirstDrawing) {
    signInUser();
    window = ui.showWindow(std::make_shared<GestureLockSetViewController>(context()));
    ui.advance(1);
    EXPECT_TRUE(matches("gesture_lock_set"));
}

}  // namespace
}  // namespace account
