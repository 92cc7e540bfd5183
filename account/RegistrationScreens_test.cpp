// The registration screen and the verification-code step against a scripted
// server: the number rules, the send-code answers, the countdown, and what a
// registration or recovery answer leads to.

#include <gtest/gtest.h>

#include "account/AccountKeys.h"
#include "account/DownloadContactsViewController.h"
#include "account/ForgotPasswordViewController.h"
#include "account/PhoneNumberStep.h"
#include "account/SetNicknameViewController.h"
#include "account/V334RegisterViewController.h"
#include "account/VerifyCodeViewController.h"
#include "account/testing/AccountTest.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "ui/controls/ScreenWaitingView.h"

namespace account {
namespace {

using foundation::Json;

// Ten and twelve digits bracket the length required under "+86", and "+44" stands for a code
// without a rule of its own.
TEST(PhoneNumberStepTest, NumberRulesByDiallingCode) {
    struct Case {
        const char* code;
        const char* number;
        bool refused;
        // Compared only for numbers that are accepted; the refused rows leave it empty.
        const char* checked;
    } cases[] = {
        {"+86", "1391234567", true, ""},       {"+86", "139123456789", true, ""},
        {"+86", "13912345678", false, "13912345678"},
        {"+86", "abcdefghijk", false, "abcdefghijk"},  // length only, as on the phone
        {"+254", "0712345678", false, "712345678"},     {"+44", "7", false, "7"},
    };
    for (const auto& c : cases) {
        // Names the row in a failure message, since all rows share the same expectations.
        SCOPED_TRACE(std::string(c.code) + " " + c.number);
        EXPECT_EQ(phoneNumberRefusal(c.code, c.number).has_value(), c.refused);
        if (!c.refused)
            EXPECT_EQ(checkedPhoneNumber(c.code, c.number), c.checked);
    }
    // Pins both sides of the limit. The 21-character text is dropped whole in favour of the old
    // one, not cut to 20.
    EXPECT_EQ(limitPhoneNumberText(std::string(21, '1'), "123"), "123");
    EXPECT_EQ(limitPhoneNumberText(std::string(20, '1'), "123"), std::string(20, '1'));
    EXPECT_EQ(confirmationMessage("+254", "712345678"), "我们将发送验证码短信到这个号码:\n+254 712345678");
}

// Puts a navigation stack in a window for each test and drives the screens as a user would: fill a
// field, run its edit handler, press the bar button, tap an alert. The scripted server and the
// alerts are reached through the base class.
class RegistrationScreensTest : public testing::AccountTest {
  protected:
    RegistrationScreensTest() {
        // A plain screen at the bottom gives the tests something to return to; a stack of one
        // means the user is back at the start.
        auto root = std::make_shared<ui::ViewController>();
        nav = std::make_shared<ui::NavigationController>(root);
        window = ui.showWindow(nav);
        ui.advance(0);
    }

    // The country and the process type are set before the push, so they are in place once the
    // screen appears.
    std::shared_ptr<V334RegisterViewController> openRegister(const std::string& code = "+86") {
        auto screen = std::make_shared<V334RegisterViewController>(context());
        screen->CountryCodeString = code;
        screen->CountryNameString = "China";
        screen->ProcessType = "Register_SignIn";
        nav->pushViewController(screen, false);
        ui.advance(1);
        return screen;
    }
    // `mode` decides which request a submitted code is sent with, so one helper serves
    // registration, binding and recovery.
    std::shared_ptr<VerifyCodeViewController> openVerify(const std::string& mode) {
        auto screen = std::make_shared<VerifyCodeViewController>(context());
        screen->vcvcCountryCodeString = "+86";
        // Both number fields get the same text, as nothing is dropped from a number under "+86".
        screen->vcvcPhoneNmuString = screen->vcvcPhoneNmuChecked = "13912345678";
        screen->ProcessType = mode;
        nav->pushViewController(screen, false);
        ui.advance(0);
        return screen;
    }
    void submitCode(VerifyCodeViewController& screen, const std::string& code) {
        screen.vcvcCodeTextField()->setText(code);
        // Called by hand because the text was set from code and not typed.
        screen.codeTextFieldEditingChanged();
        screen.navigationItem().rightBarButtonItem()->trigger();
    }

    std::shared_ptr<ui::NavigationController> nav;
    // Held here so that the window lives as long as the fixture.
    std::shared_ptr<ui::Window> window;
};

// Follows a registration from the empty field to the code step, checking at each stage what the
// user may press and what the server receives.
TEST_F(RegistrationScreensTest, ConfirmedNumberAsksForTheCodeWithThePureDiallingCode) {
    auto screen = openRegister();
    // The button starts disabled and opens up only after the edit handler has seen a number.
    EXPECT_FALSE(screen->navigationItem().rightBarButtonItem()->isEnabled());
    screen->rvcNumTextField()->setText("13912345678");
    screen->textFieldEditingChanged();
    ASSERT_TRUE(screen->navigationItem().rightBarButtonItem()->isEnabled());
    screen->navigationItem().rightBarButtonItem()->trigger();
    ASSERT_NE(lastAlert(), nullptr);
    EXPECT_EQ(lastAlert()->tag(), kRegisterConfirmAlertTag);
    // Button 1 is "OK"; "No" is the cancel button at 0.
    tapAlert(1);
    ASSERT_EQ(server->registrationCalls.size(), 1u);
    // The request carries "00" in place of the "+", joined to the number without a space: "+86"
    // and "13912345678" make "008613912345678".
    EXPECT_EQ(server->registrationCalls[0].second["142_mobile"], "008613912345678");
    // The wait covers the screen, not the bar: ‹ still leaves.
    EXPECT_TRUE(controls::screenWaiting(*screen));
    EXPECT_FALSE(host->waiting);

    server->answer(kJsonSendVerifyCodeNotice, {{"json_notice_status", "0"}});
    ui.advance(1);
    EXPECT_FALSE(controls::screenWaiting(*screen));
    auto verify = dynamic_cast<VerifyCodeViewController*>(nav->topViewController());
    ASSERT_NE(verify, nullptr);
    // The next screen shows the number in its display form again, with the plus and the space.
    EXPECT_EQ(verify->vcvcPhoneNumLabel()->text(), "+86 13912345678");
    EXPECT_EQ(verify->ProcessType, "Register_SignIn");
}

// A silent server does not hold the user: the screen is left at once, and
// the answer that comes later opens nothing.
TEST_F(RegistrationScreensTest, TheCodeRequestCanBeLeftWhileTheServerIsSilent) {
    // Remembered for comparison only; the navigation stack keeps this screen alive throughout the
    // test.
    auto root = nav->topViewController();
    auto screen = openRegister();
    screen->rvcNumTextField()->setText("13912345678");
    screen->textFieldEditingChanged();
    screen->navigationItem().rightBarButtonItem()->trigger();
    tapAlert(1);
    ASSERT_EQ(server->registrationCalls.size(), 1u);
    nav->popViewController(false);
    ui.advance(1);
    // Drops the test's own reference as well, so the test is not what keeps the screen alive when
    // the answer arrives.
    screen.reset();
    EXPECT_EQ(nav->topViewController(), root);
    server->answer(kJsonSendVerifyCodeNotice, {{"json_notice_status", "0"}});
    ui.advance(1);
    // The late answer must neither push the code step nor leave the app waiting.
    EXPECT_EQ(nav->topViewController(), root);
    EXPECT_FALSE(host->waiting);
}

// The first four rows have texts shared with the recovery screen; "9" has no shared text, so its
// message is the registration screen's own.
TEST_F(RegistrationScreensTest, SendCodeAnswersShowTheirTexts) {
    struct Case {
        const char* status;
        const char* message;
    } cases[] = {
        {"1", "当前服务器繁忙或网络异常,请稍后再试!"},
        {"2", "非法的手机号码!"},
        {"Json_Request_Error", "连接失败，请检查你的网络设置。"},
        {"Json_Reply_Error", "当前服务器繁忙或网络异常,请稍后再试!"},
        {"9", "操作失败!"},
    };
    auto screen = openRegister();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        // The answer is delivered without a request before it, which lets one screen run through
        // all the rows.
        server->answer(kJsonSendVerifyCodeNotice, {{"json_notice_status", c.status}});
        ASSERT_NE(lastAlert(), nullptr);
        EXPECT_EQ(lastAlert()->message(), c.message);
        // Dismisses the alert before the next row raises its own.
        tapAlert(0);
    }
    // "Already sent" leads on to the code step once read.
    server->answer(kJsonSendVerifyCodeNotice, {{"json_notice_status", "3"}});
    // The move to the code step hangs on this tap, unlike status "0", which goes there without an
    // alert.
    tapAlert(0);
    EXPECT_NE(dynamic_cast<VerifyCodeViewController*>(nav->topViewController()),
              nullptr);
}

TEST_F(RegistrationScreensTest, CodeFieldKeepsFourCharacters) {
    auto screen = openVerify("Register_SignIn");
    // The accepted "1234" goes in first, so that there is an earlier text to keep when a fifth
    // character arrives.
    screen->vcvcCodeTextField()->setText("1234");
    screen->codeTextFieldEditingChanged();
    screen->vcvcCodeTextField()->setText("12345");
    screen->codeTextFieldEditingChanged();
    EXPECT_EQ(screen->vcvcCodeTextField()->text(), "1234");
}

// Registration takes two steps after the code: the answer stores the issued password, and the
// sign-in follows once the alert is confirmed.
TEST_F(RegistrationScreensTest, AcceptedCodeStoresThePasswordAndSignsInWithIt) {
    auto screen = openVerify("Register_SignIn");
    submitCode(*screen, "4321");
    ASSERT_EQ(server->registrationCalls.size(), 1u);
    // Compares the whole object, so an extra field would fail the test just as a missing one
    // would.
    EXPECT_EQ(server->registrationCalls[0].second,
              Json({{"143_mobile", "008613912345678"}, {"143_verify_code", "4321"}}));
    server->answer(kJsonRegisterKerulNotice,
                   {{"json_notice_status", "0"}, {"json_notice_password", "556677"}});
    // Checked before the alert is tapped: the password is already stored while the user is still
    // reading.
    EXPECT_EQ(env.app().getUserPassword(), "556677");
    tapAlert(1);
    ASSERT_EQ(server->signIns.size(), 1u);
    EXPECT_EQ(server->signIns[0]["141_password"], "556677");
    // Signs in under the same "00" form of the number that was registered.
    EXPECT_EQ(server->signIns[0]["141_username"], "008613912345678");
    EXPECT_EQ(screen->vcvcAction(), "action_register");
}

TEST_F(RegistrationScreensTest, BindingModeBindsTheOtherAccountAndSignsInWithTheAnsweredPassword) {
    auto screen = openVerify(kBindingSignInProcess);
    // The account and the option travel unchanged into "146_account" and "146_opt" of the request
    // below.
    screen->BindingDic = Json{{kBindingAccountKey, "2810000099"}, {kBindingOptKey, "0"}};
    submitCode(*screen, "4321");
    ASSERT_EQ(server->registrationCalls.size(), 1u);
    EXPECT_EQ(server->registrationCalls[0].first, "JsonBindingOtherAccount");
    EXPECT_EQ(server->registrationCalls[0].second,
              Json({{"146_account", "2810000099"},
                    {"146_opt", "0"},
                    {"146_mobile", "008613912345678"},
                    {"146_ver_code", "4321"}}));
    // Binding delivers its password under "json_notice_pwd", while registration uses
    // "json_notice_password".
    server->answer(kJsonBindingOtherAccountNotice,
                   {{"json_notice_status", "0"}, {"json_notice_pwd", "778899"}});
    EXPECT_EQ(env.app().getUserPassword(), "778899");
    EXPECT_EQ(env.defaults().string(kIsServerPasswordKey), "YES");
    EXPECT_EQ(screen->vcvcAction(), "action_register");
    // No alert is tapped in between: binding signs in straight from the answer, whereas
    // registration waits for the user.
    ASSERT_EQ(server->signIns.size(), 1u);
    EXPECT_EQ(server->signIns[0],
              Json({{"141_username", "008613912345678"}, {"141_password", "778899"}}));
}

// The same digits mean other things than in the send-code answers: "2" is a wrong code here, not
// an invalid number, and "3" an expired one.
TEST_F(RegistrationScreensTest, BindingFailuresAreToldAndSignNothingIn) {
    const struct {
        Json notice;
        const char* message;
    } cases[] = {
        {{{"json_notice_status", "Json_Request_Error"}}, "连接失败，请检查你的网络设置。"},
        {{{"json_notice_status", "Json_Reply_Error"}}, "当前服务器繁忙或网络异常,请稍后再试!"},
        {{{"json_notice_status", "1"}}, "当前服务器繁忙或网络异常,请稍后再试!"},
        {{{"json_notice_status", "2"}}, "验证码错误!"},
        {{{"json_notice_status", "3"}}, "验证码已失效!"},
        {{{"json_notice_status", "9"}}, "操作失败!"},
        {{{"json_notice_status", "0"}}, "操作失败!"},  // no password to sign in with
    };
    for (const auto& c : cases) {
        // Each row gets a fresh screen, popped at the end of the loop so that screens do not pile
        // up.
        auto screen = openVerify(kBindingSignInProcess);
        submitCode(*screen, "4321");
        server->answer(kJsonBindingOtherAccountNotice, c.notice);
        ASSERT_NE(lastAlert(), nullptr) << c.notice.dump();
        EXPECT_EQ(lastAlert()->message(), c.message);
        // A failure has to lift the wait as well, or the user could not try again.
        EXPECT_FALSE(host->waiting);
        tapAlert(0);
        nav->popViewController(false);
    }
    // Checked once after the loop, since a sign-in caused by any of the rows would still be in the
    // list.
    EXPECT_TRUE(server->signIns.empty());
}

// A registration answer without the issued password must not sign in with
// whatever password was stored before.
TEST_F(RegistrationScreensTest, RegisteredAnswerWithoutPasswordDoesNotSignIn) {
    // The old password that a sign-in without a check would pick up.
    env.app().setUserPassword("someone-elses");
    auto screen = openVerify("Register_SignIn");
    submitCode(*screen, "4321");
    // The same status with a password, as in the next test, goes on to a sign-in; here the missing
    // password alone makes it fail.
    server->answer(kJsonRegisterKerulNotice, {{"json_notice_status", "5"}});
    ASSERT_NE(lastAlert(), nullptr);
    EXPECT_EQ(lastAlert()->message(), "操作失败!");
    tapAlert(0);
    EXPECT_TRUE(server->signIns.empty());
    // The failed answer must not overwrite or clear what was stored.
    EXPECT_EQ(env.app().getUserPassword(), "someone-elses");
}

// Every sign-in of the code step fetches the new session's token before it
// goes on, so the app's first business calls are not refused for want of one.
TEST_F(RegistrationScreensTest, ASignInAfterTheCodeFetchesTheTokenFirst) {
    const struct {
        int button;  // on the number-already-registered alert
        bool nicknameNext;  // else the directory download, for a new phone
    } cases[] = {{1, true}, {2, false}};
    for (const auto& c : cases) {
        auto screen = openVerify("Register_SignIn");
        submitCode(*screen, "4321");
        server->answer(kJsonRegisterKerulNotice,
                       {{"json_notice_status", "5"}, {"json_notice_password", "556677"}});
        tapAlert(c.button);
        env.app().setUserMobile("13912345678");  // what the sign-in stores
        // The recorder outlasts a single row, so the first row's request would otherwise still be
        // listed in the second.
        server->tokenMobiles.clear();
        server->answerSignIn("0");
        ui.advance(1);
        // The sign-in answer alone triggers the token request, made for the mobile stored just
        // before.
        ASSERT_EQ(server->tokenMobiles, std::vector<std::string>{"13912345678"}) << c.button;
        // Between the sign-in and the token the app keeps waiting and the code step stays on top,
        // so nothing can act without a token.
        EXPECT_TRUE(host->waiting);
        EXPECT_EQ(screen->navigationController()->topViewController(), screen.get());
        server->tokenAnswer(std::string("T-9"), foundation::Status::ok());
        ui.advance(1);
        EXPECT_FALSE(host->waiting);
        auto* top = screen->navigationController()->topViewController();
        // Together the two casts require exactly one of the screens: the nickname after button 1,
        // the download after button 2.
        EXPECT_EQ(dynamic_cast<SetNicknameViewController*>(top) != nullptr, c.nicknameNext);
        EXPECT_EQ(dynamic_cast<DownloadContactsViewController*>(top) != nullptr, !c.nicknameNext);
    }
}

// A sign-in answered "2" after a registration tells the user.
TEST_F(RegistrationScreensTest, SignInRefusedAfterRegistrationIsShown) {
    auto screen = openVerify("Register_SignIn");
    submitCode(*screen, "4321");
    server->answer(kJsonRegisterKerulNotice,
                   {{"json_notice_status", "0"}, {"json_notice_password", "556677"}});
    tapAlert(1);
    // The registration itself succeeded; only the sign-in that follows it is refused.
    server->answerSignIn("2");
    ASSERT_NE(lastAlert(), nullptr);
    // The message ends with the status, so an unexpected refusal can be told apart from others.
    EXPECT_EQ(lastAlert()->message(), "操作失败!ErrorCode:2");
    EXPECT_FALSE(host->waiting);
}

// Runs two answers on one screen: a failure that keeps the user at the code, then the success that
// ends the recovery.
TEST_F(RegistrationScreensTest, RecoveryAnswersAndTheWayBackToSignIn) {
    auto screen = openVerify(kForgotPwdProcess);
    submitCode(*screen, "1234");
    ASSERT_EQ(server->registrationCalls.size(), 1u);
    EXPECT_EQ(server->registrationCalls[0].first, "JsonForgotPassword");
    EXPECT_EQ(server->registrationCalls[0].second["148_username"], "008613912345678");
    server->answer(kJsonForgotPasswordNotice, {{"json_notice_status", "3"}});
    tapAlert(0);
    // After "3" the step stays open, so another code can be entered.
    EXPECT_EQ(nav->topViewController(), screen.get());
    server->answer(kJsonForgotPasswordNotice, {{"json_notice_status", "0"}});
    EXPECT_EQ(lastAlert()->message(), "密码已经发送到您的手机上，请妥善保管好您的密码!");
    tapAlert(0);
    // Only the root is left: reading the success message leaves the whole recovery and not just
    // this step.
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(RegistrationScreensTest, RecoveryScreenAsksForTheCodeAndShowsOtherStatusesWithTheirCode) {
    auto screen = std::make_shared<ForgotPasswordViewController>(context());
    nav->pushViewController(screen, false);
    ui.advance(1);
    // The test sets no country, so this is the screen's own default.
    EXPECT_EQ(screen->fpvcCodeLabel()->text(), "+86");
    EXPECT_FALSE(screen->navigationItem().rightBarButtonItem()->isEnabled());
    // Ten digits are enough to enable the button but not to pass the "+86" rule, so the refusal
    // comes at the press.
    screen->fpvcPhoneNumTextField()->setText("1391234567");
    screen->phoneNumTextFieldEditingChanged();
    screen->navigationItem().rightBarButtonItem()->trigger();
    EXPECT_EQ(lastAlert()->message(), "请填写正确的手机号码!");
    tapAlert(0);
    screen->fpvcPhoneNumTextField()->setText("13912345678");
    // No edit handler runs this time: the button is still enabled from before, and the number is
    // read from the field at the press, as the request below shows.
    screen->navigationItem().rightBarButtonItem()->trigger();
    tapAlert(1);
    ASSERT_EQ(server->registrationCalls.size(), 1u);
    EXPECT_EQ(server->registrationCalls[0].second["142_mobile"], "008613912345678");
    // Unlike registration, "4" means nothing special here.
    server->answer(kJsonSendVerifyCodeNotice, {{"json_notice_status", "4"}});
    // The status is part of the text here, while the registration screen answers its unknown "9"
    // without one.
    EXPECT_EQ(lastAlert()->message(), "操作失败!ErrorCode:4");
    tapAlert(0);
    server->answer(kJsonSendVerifyCodeNotice, {{"json_notice_status", "0"}});
    ui.advance(1);
    auto* verify = dynamic_cast<VerifyCodeViewController*>(nav->topViewController());
    ASSERT_NE(verify, nullptr);
    // The mode has to travel along, as it makes the code step send the recovery request instead of
    // a registration.
    EXPECT_EQ(verify->ProcessType, kForgotPwdProcess);
}

}  // namespace
}  // namespace account
