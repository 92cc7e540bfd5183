// Sign-in with a microblog account as a person does it, in the app wired as
// the process entry wires it, against the local stack: "其他方式登录", the
// platform's sheet, the authorisation page of the share package (the
// stack's stand-in authorising service), then the operator's binding query.
// An account bound to no number binds one through registration's code step
// and signs in as it; from then on, and for an account the seed binds, the
// microblog account signs in as its number (authorised again after each
// log-off, which forgets the authorised platforms).
//
// The app is wired once for the program, so the cases run in order.

#include <gtest/gtest.h>
#include <httplib.h>

#include "account/AccountKeys.h"
#include "account/AccountServices.h"
#include "account/GestureLockSetViewController.h"
#include "account/SetNicknameViewController.h"
#include "account/V334RegisterViewController.h"
#include "account/V334SignInViewController.h"
#include "account/VerifyCodeViewController.h"
#include "account/WelcomeViewController.h"
#include "app/MySingleton.h"
#include "app/services/StandInSharePackage.h"
#include "net/JsonRpcMethods.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/AlertWindow.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/TextField.h"
#include "platform/ui/testing/ShownActionSheet.h"
#include "platform/ui/testing/ShownAlert.h"
#include "shell/AppDelegate.h"
#include "tests/integration/AppOnStack.h"
#include "tests/integration/SignInFlow.h"
#include "tests/integration/SmsLog.h"
#include "tests/integration/StackControl.h"
#include "tests/integration/StackFixture.h"

namespace integration {
namespace {

using foundation::RunLoop;

const std::string kBoundNumber = "13971230032";
const std::string kDemo = "13800000001";

AppOnStack& app() {
    return AppOnStack::shared([](MySingleton& services) {
        services.userDefaults().set(account::kHaveScrollKey, services.getCurrAppVersion());
    });
}

template <class Screen>
Screen* waitForScreen() {
    Screen* screen = nullptr;
    waitUntil([&] { return (screen = dynamic_cast<Screen*>(topScreen(app().delegate()))); });
    return screen;
}

using ui::testing::shownAlert;

// What the stack heard lately, for a failure's message.
std::string journal() {
    httplib::Client control = controlClient();
    auto res = control.Get("/_control/requests");
    if (!res)
        return "no journal";
    std::string out;
    auto requests = foundation::Json::parse(res->body, nullptr, false);
    if (requests.is_object() && requests.contains("requests"))
        requests = requests["requests"];
    if (!requests.is_array())
        return res->body.substr(0, 2000);
    for (const auto& r : requests)
        out += "\n" + r.value("path", "") + " " + std::to_string(r.value("status", 0)) + " " +
               r.value("body", "").substr(0, 120);
    return out;
}

::testing::AssertionResult answerAlert(int tag, int button) {
    ui::AlertView* alert = nullptr;
    if (!waitUntil([&] { return (alert = shownAlert()) && alert->tag() == tag; })) {
        return ::testing::AssertionFailure()
               << "no alert " << tag << "; showing: " << (alert ? alert->message() : "nothing");
    }
    alert->clickButton(button);
    RunLoop::main().runUntilIdle();
    return ::testing::AssertionSuccess();
}

// Signs out to the sign-in screen, the alerts left on screen dismissed.
account::V334SignInViewController* signedOut() {
    // Signed in, or half-way through registration: the account switch.
    if (!dynamic_cast<account::V334SignInViewController*>(topScreen(app().delegate())))
        account::AccountServices::of(app().services())->reSignIn().reSignInForSwitchAccount();
    for (int i = 0; i < 10 && shownAlert(); ++i) {
        auto* alert = shownAlert();
        alert->clickButton(alert->cancelButtonIndex() >= 0 ? alert->cancelButtonIndex() : 0);
        waitUntil([&] { return shownAlert() != alert; });
    }
    return waitForScreen<account::V334SignInViewController>();
}

// Taps "其他方式登录" and the platform's button of the sheet.
void pickPlatform(account::V334SignInViewController& signIn, const std::string& title) {
    signIn.otherBtn()->sendActions(ui::ControlEvent::TouchUpInside);
    ui::ActionSheet* sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (sheet = ui::testing::shownActionSheet()) != nullptr; }));
    ASSERT_TRUE(ui::testing::clickActionSheetButton(*sheet, title));
    RunLoop::main().runUntilIdle();
}

// Types the microblog account into the authorisation page and authorises.
void authorise(const std::string& name, const std::string& password) {
    auto share = std::dynamic_pointer_cast<StandInSharePackage>(app().services().sharePackage());
    ASSERT_NE(share, nullptr);
    ASSERT_TRUE(waitUntil([&] { return share->sheet() != nullptr; }));
    share->accountField()->setText(name);
    share->passwordField()->setText(password);
    share->submitAuthorisation();
}

TEST(MicroblogSignIn, AnUnboundAccountBindsANumberAndSignsInAsIt) {
    auto* signIn = signedOut();
    ASSERT_NE(signIn, nullptr);
    pickPlatform(*signIn, "腾讯微博登录");
    authorise("guest@t.qq.demo", "123456");
    ASSERT_TRUE(answerAlert(account::kUnboundAccountAlertTag, 1));

    auto* registration = waitForScreen<account::V334RegisterViewController>();
    ASSERT_NE(registration, nullptr);
    EXPECT_EQ(registration->ProcessType, account::kBindingSignInProcess);
    registration->rvcNumTextField()->setText(kBoundNumber);
    registration->rvcNumTextField()->sendActions(ui::ControlEvent::EditingChanged);
    registration->navigationItem().rightBarButtonItem()->trigger();
    ASSERT_TRUE(answerAlert(account::kRegisterConfirmAlertTag, 1));

    auto* verify = waitForScreen<account::VerifyCodeViewController>();
    ASSERT_NE(verify, nullptr);
    const std::string code = smsText(kBoundNumber, "验证码是([0-9]{4})");
    ASSERT_EQ(code.size(), 4u);
    verify->vcvcCodeTextField()->setText(code);
    verify->codeTextFieldEditingChanged();
    verify->navigationItem().rightBarButtonItem()->trigger();

    ASSERT_TRUE(waitUntil([] {
        return dynamic_cast<account::SetNicknameViewController*>(topScreen(app().delegate()));
    })) << "showing: " << (shownAlert() ? shownAlert()->message() : "no alert");
    EXPECT_EQ(app().services().getUserMobile(), kBoundNumber);
    EXPECT_EQ(app().services().userDefaults().string(account::kIsServerPasswordKey), "YES");
}

TEST(MicroblogSignIn, TheNewlyBoundAccountThenSignsInAsItsNumber) {
    auto* signIn = signedOut();
    ASSERT_NE(signIn, nullptr);
    // The log-off forgot the authorised platforms: the page asks again.
    pickPlatform(*signIn, "腾讯微博登录");
    authorise("guest@t.qq.demo", "123456");
    ASSERT_TRUE(waitUntil([] {
        return app().services().getUserSigninStatus() == "is_Already_Signin";
    })) << "showing: " << (shownAlert() ? shownAlert()->message() : "no alert") << journal();
    EXPECT_EQ(app().services().getUserMobile(), kBoundNumber);
}

TEST(MicroblogSignIn, ASeedBoundAccountSignsInAsItsNumber) {
    auto* signIn = signedOut();
    ASSERT_NE(signIn, nullptr);
    pickPlatform(*signIn, "新浪微博登录");
    // A wrong password keeps the page up with the service's word.
    authorise("zhangwei@weibo.demo", "654321");
    auto share = std::dynamic_pointer_cast<StandInSharePackage>(app().services().sharePackage());
    ASSERT_TRUE(waitUntil([&] { return share->authorisationStatus()->text() == "帐号或密码错误"; }));
    authorise("zhangwei@weibo.demo", "123456");
    ASSERT_TRUE(waitUntil([] {
        return dynamic_cast<account::GestureLockSetViewController*>(topScreen(app().delegate()));
    })) << "showing: " << (shownAlert() ? shownAlert()->message() : "no alert") << journal();
    EXPECT_EQ(app().services().getUserMobile(), kDemo);
    EXPECT_FALSE(app().services().userDefaults().string(kJsonTokenKey).empty())
        << "the token of the number the server answered";
}

}  // namespace
}  // namespace integration
