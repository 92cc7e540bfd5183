// The registration, verification-code, forgotten-password, nickname,
// personal and password-change screens drawn with the app's font and compared with the reference pictures
// in testdata/snapshots (UPDATE_SNAPSHOTS=1 rewrites them).

#include <gtest/gtest.h>

#include "account/ForgotPasswordViewController.h"
#include "account/MineViewController.h"
#include "account/ModifyPasswordController.h"
#include "account/SetNicknameViewController.h"
#include "account/V334RegisterViewController.h"
#include "account/V334SignInViewController.h"
#include "account/VerifyCodeViewController.h"
#include "account/testing/AccountSnapshotTest.h"
#include "platform/ui/NavigationController.h"

namespace account {
namespace {

// Adds nothing to the base fixture; it only gives these tests a suite name of their own.
class RegistrationSnapshots : public testing::AccountSnapshotTest {};

TEST_F(RegistrationSnapshots, SignInOffersRegistrationAndRecovery) {
    SignInRoutes routes;
    // The test follows neither route, so factories that return nullptr will do.
    routes.makeRegister = [](const SignInRoutes::Registration&) { return nullptr; };
    routes.makeForgotPassword = [] { return nullptr; };
    auto nav = V334SignInViewController::makeSignInNavigation(context(), routes);
    // The cast is unchecked: it holds because makeSignInNavigation puts the sign-in screen at the
    // bottom of the stack.
    auto screen = std::static_pointer_cast<V334SignInViewController>(nav->viewControllers()[0]);
    window = ui.showWindow(nav);
    ui.advance(1);
    screen->showForm(1);
    EXPECT_TRUE(matches("sign_in_with_registration"));
}

TEST_F(RegistrationSnapshots, TheRegistrationNumberForm) {
    auto screen = std::make_shared<V334RegisterViewController>(context());
    screen->CountryCodeString = "+86";
    screen->CountryNameString = "China";
    screen->PhoneNumString = "13912345678";
    show(screen);
    EXPECT_TRUE(matches("register_number"));
}

TEST_F(RegistrationSnapshots, TheCodeStepCountingDown) {
    auto screen = std::make_shared<VerifyCodeViewController>(context());
    screen->vcvcCountryCodeString = "+86";
    screen->vcvcPhoneNmuString = screen->vcvcPhoneNmuChecked = "13912345678";
    screen->ProcessType = kRegisterSignInProcess;
    show(screen);
    // The picture holds the countdown as it stands after this advance, so another amount would
    // need another reference picture.
    ui.advance(15);
    screen->vcvcCodeTextField()->setText("48");
    // Called by hand after setText, so that the handler finds the two digits already in the field.
    screen->codeTextFieldEditingChanged();
    EXPECT_TRUE(matches("verify_code_countdown"));
}

TEST_F(RegistrationSnapshots, TheForgottenPasswordForm) {
    show(std::make_shared<ForgotPasswordViewController>(context()));
    EXPECT_TRUE(matches("forgot_password"));
}

TEST_F(RegistrationSnapshots, TheNicknameStepFilledIn) {
    auto screen = std::make_shared<SetNicknameViewController>(context());
    screen->snvcPhoneNmuString = "13912345678";
    show(screen);
    // The fields exist only once show() has had the view loaded; before loadView the accessors
    // return null pointers.
    screen->cellView1TF()->setText("Jack");
    screen->cellView2TF()->setText("abcdef");
    screen->cellView3TF()->setText("abcdef");
    EXPECT_TRUE(matches("set_nickname"));
}

TEST_F(RegistrationSnapshots, ThePersonalPage) {
    signInUser();
    auto screen = std::make_shared<MineViewController>(context());
    // Wrapped in a navigation controller by hand instead of through show(); the fixture's member
    // keeps the window while the picture is taken.
    window = ui.showWindow(std::make_shared<ui::NavigationController>(screen));
    ui.advance(1);
    EXPECT_TRUE(matches("personal_page"));
}

// With the red-packet entitlement: the row with its envelope and its badge.
TEST_F(RegistrationSnapshots, ThePersonalPageWithRedPackets) {
    signInUser();
    // Set before the screen is built, together with the routes, so the page finds the entitlement
    // from its first layout on.
    env.app().setUserWelfareId("1");
    MineViewController::Routes routes;
    // A plain controller is enough, since the test never opens the row.
    routes.makeRedPackets = [] { return std::make_shared<ui::ViewController>(); };
    // The badge in the reference picture depends on this count, so the two change together.
    routes.unreadRedPackets = [] { return 2; };
    auto screen = std::make_shared<MineViewController>(context(), routes);
    window = ui.showWindow(std::make_shared<ui::NavigationController>(screen));
    ui.advance(1);
    EXPECT_TRUE(matches("personal_page_red_packets"));
}

TEST_F(RegistrationSnapshots, ThePasswordChange) {
    signInUser();
    auto screen = std::make_shared<ModifyPasswordController>(context());
    show(screen);
    // Only the old password is filled in, its field found by tag; the test leaves the rest of the
    // form untouched.
    screen->field(kOldPasswordFieldTag)->setText("123456");
    EXPECT_TRUE(matches("password_change"));
}

}  // namespace
}  // namespace account
