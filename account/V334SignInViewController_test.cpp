/*
 * Drives the sign-in screen with taps, typed keys and scripted server answers, then checks what it
 * sent, showed and stored. A common fixture shows the screen in a window as the root of its
 * navigation controller, and parameterised fixtures built on it run tables of refusals and
 * failures. A sign-in goes in two steps: the test answers the recorded request with a status, and
 * on "0" the screen asks for a token, which the test answers next. The token therefore can't be
 * answered before a successful sign-in. The microblog tests add a recording share package and join
 * the same path once the binding answer names a number.
 */
#include "account/V334SignInViewController.h"

#include <gtest/gtest.h>

#include "ui/controls/ScreenWaitingView.h"

#include <algorithm>

#include "account/AccountKeys.h"
#include "account/testing/AccountTest.h"
#include "app/services/SharePackage.h"
#include "platform/ui/testing/ShownActionSheet.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"

namespace account {
namespace {

using foundation::Json;

// Holds the window, the navigation controller and the screen for each test. The server, host,
// defaults and notification centre used beside them come from AccountTest, so each test starts
// from what that base sets up.
class SignInScreenTest : public testing::AccountTest {
  protected:
    SignInScreenTest() {
        // No routes are passed, so this screen has no registration or recovery to open; tests that
        // need registration call withRegistration first.
        nav = V334SignInViewController::makeSignInNavigation(context());
        screen = std::static_pointer_cast<V334SignInViewController>(nav->viewControllers().front());
        window = ui.showWindow(nav);
        ui.advance(0);
    }

    // The tap gives the field the focus that the shared keyboard writes to. The text goes in as
    // one insertion, so tests about single keys insert them one by one instead.
    void type(ui::TextField& field, const std::string& text) {
        ui::testing::tap(field);
        ui::Keyboard::shared().insertText(text);
    }
    void fillPasscodeForm(const std::string& number, const std::string& password) {
        type(*screen->TDMobileText(), number);
        type(*screen->TDPasscodeText(), password);
    }
    // Signs in with the one-time-password form up to the server's answer.
    void signInWithPasscodeForm() {
        fillPasscodeForm(testing::kMobile, "123456");
        // The keyboard goes down before the button under it is tapped.
        screen->view()->endEditing(true);
        ui::testing::tap(*screen->td_login_btn());
        // Callers signing in more than once must empty server->signIns first, since exactly one
        // request is expected. A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_EQ(server->signIns.size(), 1u);
    }

    // The screen again, with a registration screen the app gives: the
    // routes it opens are kept in `opened`.
    void withRegistration(std::vector<SignInRoutes::Registration>& opened) {
        SignInRoutes routes;
        // The route keeps a reference to the caller's vector, so the vector must live for as long
        // as the screen may open registration.
        routes.makeRegister = [&opened](const SignInRoutes::Registration& r) {
            opened.push_back(r);
            return std::make_shared<ui::ViewController>();
        };
        // Builds a new screen in place of the constructor's one, so view pointers taken from
        // screen before this call must not be used afterwards.
        nav = V334SignInViewController::makeSignInNavigation(context(), routes);
        screen = std::static_pointer_cast<V334SignInViewController>(nav->viewControllers().front());
        window->setRootViewController(nav);
        ui.advance(0);
    }

    // Owns the screen together with the screen pointer below and the window's root, which matters
    // to the test that needs the screen destroyed.
    std::shared_ptr<ui::NavigationController> nav;
    // The sign-in's waiting view (over the form) or the window's.
    bool waiting() const { return host->waiting || controls::screenWaiting(*screen); }

    std::shared_ptr<V334SignInViewController> screen;
    std::shared_ptr<ui::Window> window;
};

// Form 0 is the starting form, with "+86" as the dialling code before anything is picked. Sign-in
// is disabled because both fields are still empty.
TEST_F(SignInScreenTest, OpensOnTheOneTimePasswordFormWithSignInDisabled) {
    EXPECT_EQ(screen->signInCountryCode(), "+86");
    EXPECT_EQ(screen->sivcCountryCodeBtn()->currentTitle(), "+86");
    EXPECT_FALSE(screen->TDLoginView()->isHidden());
    EXPECT_TRUE(screen->passwordFormView()->isHidden());
    EXPECT_FALSE(screen->td_login_btn()->isUserInteractionEnabled());
    // Without the screens they open, registration and recovery are not offered.
    EXPECT_TRUE(screen->RegisterBtn()->isHidden());
    EXPECT_TRUE(screen->PwdBtn()->isHidden());
}

// Ten digits leave the focus on the number; the eleventh moves it to the password, so the "9"
// inserted next lands there without a tap. That one character enables the button, and deleting it
// leaves the password empty and disables the button again.
TEST_F(SignInScreenTest, BothFieldsFilledEnableSignInAndTheEleventhDigitMovesOn) {
    type(*screen->TDMobileText(), "1380000000");
    EXPECT_TRUE(screen->TDMobileText()->isFirstResponder());
    ui::Keyboard::shared().insertText("1");
    EXPECT_TRUE(screen->TDPasscodeText()->isFirstResponder());
    EXPECT_FALSE(screen->td_login_btn()->isUserInteractionEnabled());
    ui::Keyboard::shared().insertText("9");
    EXPECT_TRUE(screen->td_login_btn()->isUserInteractionEnabled());
    ui::Keyboard::shared().deleteBackward();
    EXPECT_FALSE(screen->td_login_btn()->isUserInteractionEnabled());
}

// One refused input of the one-time-password form and the exact alert text it must give.
struct RefusalCase {
    std::string number;
    std::string password;
    std::string message;
};

class SignInValidationTest : public SignInScreenTest,
                             public ::testing::WithParamInterface<RefusalCase> {};

// Goes through the return key, a second way into the sign-in, so the field checks can't rest on
// the button's state.
TEST_P(SignInValidationTest, RefusesBeforeAskingTheServer) {
    screen->TDMobileText()->setText(GetParam().number);
    screen->TDPasscodeText()->setText(GetParam().password);
    // The return key signs in even while the button is disabled.
    screen->shouldReturn(*screen->TDPasscodeText());
    ASSERT_NE(lastAlert(), nullptr);
    EXPECT_EQ(lastAlert()->message(), GetParam().message);
    EXPECT_EQ(lastAlert()->buttonTitleAtIndex(0), "确定");
    EXPECT_TRUE(server->signIns.empty());
    // The refusal comes before the host is asked to show any waiting, so there is none left to
    // take down.
    EXPECT_TRUE(host->waitingTexts.empty());
}

// Each row spoils one field and keeps the other good, so the message shows which check refused.
// "138 0000 0001" fails on its inner blanks and "1380000000a" on its letter.
INSTANTIATE_TEST_SUITE_P(
    Fields, SignInValidationTest,
    ::testing::Values(RefusalCase{"", "123456", "请填写您的手机号码!"},
                      RefusalCase{"138 0000 0001", "123456", "请填写正确的手机号码!"},
                      RefusalCase{"1380000000a", "123456", "请填写正确的手机号码!"},
                      RefusalCase{"13800000001", "", "请填写登录密码!"}));

TEST(SignInRulesTest, NumbersAreAcceptedAsOptionallySignedDigits) {
    // The rule is about the shape of the text, not its value: "-1" passes, and so do twenty nines,
    // a number too large for 64 bits. Blanks are accepted around the digits but, as "1 2" below
    // shows, not between them.
    for (const char* good :
         {"13800000001", " 13800000001 ", "+8613800000001", "-1", "99999999999999999999"})
        EXPECT_TRUE(V334SignInViewController::isPureInt(good)) << good;
    // A sign needs a digit after it, so "+" alone fails, and the full-width digits in the last
    // entry don't count as decimal digits.
    for (const char* bad : {"", "+", "1 2", "12a", "１２"})
        EXPECT_FALSE(V334SignInViewController::isPureInt(bad)) << bad;
}

// The heights are fixed values rather than one subtraction: 480 gives 350, which is 130 less,
// while 568 gives 430, which is 138 less. A height of 812 gets the same 350 as 480.
TEST(SignInRulesTest, TheFormFillsTheScreenBelowTheBar) {
    EXPECT_EQ(V334SignInViewController::footerHeightForScreenHeight(480), 350);
    EXPECT_EQ(V334SignInViewController::footerHeightForScreenHeight(568), 430);
    EXPECT_EQ(V334SignInViewController::footerHeightForScreenHeight(667), 510);
    EXPECT_EQ(V334SignInViewController::footerHeightForScreenHeight(736), 590);
    EXPECT_EQ(V334SignInViewController::footerHeightForScreenHeight(812), 350);
}

TEST_F(SignInScreenTest, SignsInAsTheCountryCodeFollowedByTheNumber) {
    signInWithPasscodeForm();
    // The dialling code "+86" is sent as "0086" in front of the eleven digits, making
    // "008613800000001"; the password goes as typed.
    EXPECT_EQ(server->signIns[0],
              (Json{{"141_username", "008613800000001"}, {"141_password", "123456"}}));
    // The form waits; the bar stays, with the way out.
    EXPECT_TRUE(controls::screenWaiting(*screen));
    // The screen's own waiting is used and the host's is not, which is what keeps the bar with
    // "取消" within reach.
    EXPECT_TRUE(host->waitingTexts.empty());
    ASSERT_NE(screen->navigationItem().rightBarButtonItem(), nullptr);
    EXPECT_EQ(screen->navigationItem().rightBarButtonItem()->title(), "取消");
    // The time stamp is emptied when the sign-in starts, before any answer has come.
    EXPECT_EQ(env.defaults().object(kUserTimeStampKey), Json(""));
}

// A server that stays silent never holds the user: "取消" gives the attempt
// up, and whatever the server answers for it later signs nobody in.
TEST_F(SignInScreenTest, CancelGivesASilentSignInUpAndItsLateAnswersChangeNothing) {
    // Starts from a signed-out status, so the checks below can't pass or fail on a status left
    // from before.
    env.app().setUserSigninStatus("Quit_Signin");
    // The attempt can be given up at two points: while the sign-in's answer is out, and after it
    // succeeded but before the token came. Each pass covers one of them.
    for (bool lateTokenOnly : {false, true}) {
        SCOPED_TRACE(lateTokenOnly ? "the token comes late" : "the sign-in comes late");
        server->signIns.clear();
        server->tokenMobiles.clear();
        signInWithPasscodeForm();
        // Repeats the helper's check because a failed ASSERT inside the helper would not stop this
        // test.
        ASSERT_EQ(server->signIns.size(), 1u);
        // Answering the sign-in before the cancel puts the token request on its way, so that the
        // token is what arrives late.
        if (lateTokenOnly)
            server->answerSignIn("0");
        ASSERT_NE(screen->navigationItem().rightBarButtonItem(), nullptr);
        // Triggers the "取消" item itself, so its wiring to cancelSignIn is covered as well as the
        // method.
        screen->navigationItem().rightBarButtonItem()->trigger();
        EXPECT_FALSE(waiting());
        EXPECT_EQ(screen->navigationItem().rightBarButtonItem(), nullptr);
        if (!lateTokenOnly) {
            // A success that arrives for the abandoned attempt must not go on to ask for a token.
            server->answerSignIn("0");
            EXPECT_TRUE(server->tokenMobiles.empty());
        } else {
            // Here the token request was already out, so the answer has to be dropped when it
            // arrives; the attempt count kept by the screen tells that it is an old one.
            server->tokenAnswer(std::string("T-1"), foundation::Status::ok());
        }
        EXPECT_EQ(host->entries, 0);
        EXPECT_NE(env.app().getUserSigninStatus(), "is_Already_Signin");
        EXPECT_EQ(lastAlert(), nullptr);
    }
    // The next attempt goes through.
    server->signIns.clear();
    server->tokenMobiles.clear();
    signInWithPasscodeForm();
    server->answerSignIn("0");
    server->tokenAnswer(std::string("T-2"), foundation::Status::ok());
    // Exactly one entry into the app: the two cancelled attempts added none, and giving up did not
    // block the sign-in that followed.
    EXPECT_EQ(host->entries, 1);
}

// Checks the state between the two answers as well as at the end. A sign-in answered "0" is not
// yet a signed-in user: the waiting stays and the app is not entered until a token arrives.
TEST_F(SignInScreenTest, ASuccessfulSignInFetchesTheTokenThenEntersTheApp) {
    signInUser();
    env.app().setUserSigninStatus("Quit_Signin");
    signInWithPasscodeForm();
    server->answerSignIn("0");
    // The token is asked for the bare number, although the sign-in itself was sent with "0086" in
    // front.
    EXPECT_EQ(server->tokenMobiles, std::vector<std::string>{testing::kMobile});
    EXPECT_TRUE(waiting());
    // The dialling code is stored on the sign-in's answer, without waiting for the token.
    EXPECT_EQ(services->countryCode().getUserCountryCode(), "0086");
    EXPECT_EQ(env.defaults().string(kIsServerPasswordKey), "NO");
    EXPECT_EQ(host->entries, 0);

    server->tokenAnswer(std::string("T-1"), foundation::Status::ok());
    EXPECT_FALSE(waiting());
    EXPECT_EQ(env.defaults().string(kUserDBIsInitKey), "YES");
    EXPECT_EQ(env.app().getUserSigninStatus(), "is_Already_Signin");
    // Compares the last recorded contacts call, so a further contacts call made after this one
    // would fail here.
    EXPECT_EQ(contacts->calls.back(), "initialUserDBArray");
    EXPECT_EQ(host->entries, 1);
}

// In the app the screen's centre is the default one, where the keyboard
// posts too: appearing must not drop the sign-in observer with the keyboard's.
TEST_F(SignInScreenTest, HearsItsSignInOnTheCentreTheKeyboardSharesWithIt) {
    // The scripted server posts its answers to the centre it was built with. Sharing the default
    // centre therefore takes a second server made for it, besides the changed context.
    AccountContext shared = context();
    shared.center = &foundation::NotificationCenter::defaultCenter();
    auto sharedServer = std::make_shared<testing::ScriptedServer>(*shared.center);
    shared.server = sharedServer;
    auto sharedNav = V334SignInViewController::makeSignInNavigation(shared);
    auto sharedScreen =
        std::static_pointer_cast<V334SignInViewController>(sharedNav->viewControllers().front());
    auto sharedWindow = ui.showWindow(sharedNav);
    ui.advance(0);

    type(*sharedScreen->TDMobileText(), testing::kMobile);
    type(*sharedScreen->TDPasscodeText(), "123456");
    // Typing raised the keyboard and this lowers it, so both kinds of keyboard notice have passed
    // through the shared centre before the sign-in's answer does.
    sharedScreen->view()->endEditing(true);
    ui::testing::tap(*sharedScreen->td_login_btn());
    ASSERT_EQ(sharedServer->signIns.size(), 1u);
    sharedServer->answerSignIn("0");
    EXPECT_EQ(sharedServer->tokenMobiles, std::vector<std::string>{testing::kMobile});
}

TEST_F(SignInScreenTest, TheTokenIsAskedForTheNumberThatSignedIn) {
    // A number left in the other form must not take the token.
    screen->TDMobileText()->setText("13900000009");
    screen->showForm(1);
    screen->sivcNumTextField()->setText("13800000002");
    screen->sivcPwdTextField()->setText("123456");
    screen->view()->endEditing(true);
    ui::testing::tap(*screen->SignInBtn());
    ASSERT_EQ(server->signIns.size(), 1u);
    // The user name comes from the form that is showing, even though the hidden one holds another
    // number.
    EXPECT_EQ(server->signIns[0]["141_username"], "008613800000002");
    server->answerSignIn("0");
    EXPECT_EQ(server->tokenMobiles, std::vector<std::string>{"13800000002"});
    // The password field is emptied as soon as the sign-in succeeds; the token has not been
    // answered at this point.
    EXPECT_EQ(screen->sivcPwdTextField()->text(), "");
}

// A token answer: no token and an empty token are kept apart, and failed says whether the request
// itself went wrong.
struct TokenCase {
    std::optional<std::string> token;
    bool failed;
    std::string message;
};

class TokenAnswerTest : public SignInScreenTest, public ::testing::WithParamInterface<TokenCase> {};

// The sign-in succeeds in each case, so the refusal comes from the token answer alone. The waiting
// must end, and neither the status nor the host may show an entry into the app.
TEST_P(TokenAnswerTest, WithoutATokenNobodyIsSignedIn) {
    signInWithPasscodeForm();
    server->answerSignIn("0");
    server->tokenAnswer(GetParam().token, GetParam().failed ? foundation::Status::error("down")
                                                            : foundation::Status::ok());
    ASSERT_NE(lastAlert(), nullptr);
    EXPECT_EQ(lastAlert()->message(), GetParam().message);
    EXPECT_FALSE(waiting());
    EXPECT_EQ(host->entries, 0);
    EXPECT_NE(env.app().getUserSigninStatus(), "is_Already_Signin");
}

// A failed request blames the network. A request that went through without a token, whether absent
// or empty, means the number has no permission.
INSTANTIATE_TEST_SUITE_P(Answers, TokenAnswerTest,
                         ::testing::Values(TokenCase{std::nullopt, true,
                                                     "获取Token失败，请检查网络设置"},
                                           TokenCase{std::nullopt, false, "您没有权限登录"},
                                           TokenCase{std::string(), false, "您没有权限登录"}));

// A refused sign-in: the server's status, the alert text, and the tag by which the screen
// recognises the alert when it is dismissed.
struct FailureCase {
    std::string status;
    std::string message;
    int tag;
};

class SignInFailureTest : public SignInScreenTest,
                          public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SignInFailureTest, EachFailureHasItsMessage) {
    signInWithPasscodeForm();
    server->answerSignIn(GetParam().status);
    EXPECT_FALSE(waiting());
    ASSERT_NE(lastAlert(), nullptr);
    EXPECT_EQ(lastAlert()->message(), GetParam().message);
    // The wrong-number alert needs its own tag, because its dismissal can lead to registration;
    // the other alerts carry 0.
    EXPECT_EQ(lastAlert()->tag(), GetParam().tag);
    EXPECT_TRUE(server->tokenMobiles.empty());
}

// Some statuses share a message: "2" and "5" blame the number, "3" and "12" the password, "1" and
// "Json_Reply_Error" the server. "4" gets a general text that names no cause.
INSTANTIATE_TEST_SUITE_P(
    Statuses, SignInFailureTest,
    ::testing::Values(
        FailureCase{"2", "您输入的手机号码不正确，请重新输入。", kWrongNumberAlertTag},
        FailureCase{"5", "您输入的手机号码不正确，请重新输入。", kWrongNumberAlertTag},
        FailureCase{"3", "您输入的密码不正确，请重新输入。", 0},
        FailureCase{"12", "您输入的密码不正确，请重新输入。", 0},
        FailureCase{"1", "服务器或网络异常,登录失败。请稍后再试，或联系系统管理人员。", 0},
        FailureCase{"Json_Request_Error", "登录失败，请检查网络设置，或联系系统管理人员。", 0},
        // An answer no one can read is the server's failure, not the network's.
        FailureCase{"Json_Reply_Error", "服务器或网络异常,登录失败。请稍后再试，或联系系统管理人员。", 0},
        FailureCase{"4", "登录失败，请稍后再试，或联系系统管理人员。", 0}));

// A sign-in that sent nothing, for want of a server it could trust with the
// password, says why, as the messaging sign-in does.
TEST_F(SignInScreenTest, ASignInThatSentNothingForWantOfASafeServerSaysWhy) {
    // All three cases send the same status, so the fault passed with it has to select the message.
    // The "network" row shows the text that plain request failures also get.
    const struct {
        const char* fault;
        const char* message;
    } cases[] = {
        {"certificate", "服务器的证书无法验证,账号和密码未发送,暂时无法登录。请联系管理员。"},
        {"insecure", "服务器没有提供加密连接,账号和密码未发送,暂时无法登录。请联系管理员。"},
        {"network", "登录失败，请检查网络设置，或联系系统管理人员。"},
    };
    std::size_t sent = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        fillPasscodeForm(testing::kMobile, "123456");
        screen->view()->endEditing(true);
        ui::testing::tap(*screen->td_login_btn());
        // The requests add up over the loop, so the expected count rises by one each time: 1, 2,
        // then 3.
        ASSERT_EQ(server->signIns.size(), ++sent);
        server->answerSignIn("Json_Request_Error", c.fault);
        ASSERT_NE(lastAlert(), nullptr);
        EXPECT_EQ(lastAlert()->message(), c.message);
        EXPECT_TRUE(server->tokenMobiles.empty());
        // Closes this case's alert so that the next pass can't read it as its own.
        lastAlert()->dismissWithClickedButtonIndex(0, false);
    }
}

TEST_F(SignInScreenTest, ANoticeOfAnotherScreensSignInIsIgnored) {
    // The screen has started no sign-in, so the "3" that would otherwise bring up the
    // wrong-password alert must be passed over.
    server->answerSignIn("3");
    EXPECT_EQ(lastAlert(), nullptr);
    EXPECT_TRUE(server->tokenMobiles.empty());
}

// Ten digits are refused before any request, with an alert that has a title as well as its
// message.
TEST_F(SignInScreenTest, TheOneTimePasswordNeedsElevenDigits) {
    screen->TDMobileText()->setText("1380000000");
    ui::testing::tap(*screen->getPwdBtn());
    ASSERT_NE(lastAlert(), nullptr);
    EXPECT_EQ(lastAlert()->title(), "温馨提示");
    EXPECT_EQ(lastAlert()->message(), "无效的手机号码，请检查后再试!");
    EXPECT_TRUE(server->passcodeMobiles.empty());
}

TEST_F(SignInScreenTest, ASentPasswordStartsTheCountdownInsteadOfTheButton) {
    screen->TDMobileText()->setText(testing::kMobile);
    ui::testing::tap(*screen->getPwdBtn());
    ASSERT_EQ(server->passcodeMobiles, std::vector<std::string>{testing::kMobile});
    // The answer callback exists once the screen has asked for a password, so it can be called
    // only after the tap. Both the transport and the reply's status "0" have to be good for the
    // countdown to start.
    server->passcodeAnswer(Json{{"status", "0"}, {"desc", "ok"}}, foundation::Status::ok());
    EXPECT_EQ(lastAlert()->message(), "您的动态密码已经发送到您的手机上,请注意查收");
    EXPECT_TRUE(screen->getPwdBtn()->isHidden());
    EXPECT_FALSE(screen->timeView()->isHidden());
    // The label shows the full kPasscodeCountdownSeconds at once, before the first second has
    // passed.
    EXPECT_EQ(screen->timeLabel()->text(), "60");
    // How it counts down: Countdowns_test.cpp.
}

// A reply and the state of the transport, set separately so that a missing reply can be tested
// with and without a network error.
struct PasscodeCase {
    Json reply;
    bool transportError;
    std::string message;
};

class PasscodeAnswerTest : public SignInScreenTest,
                           public ::testing::WithParamInterface<PasscodeCase> {};

TEST_P(PasscodeAnswerTest, FailedRequestsLeaveTheButton) {
    screen->TDMobileText()->setText(testing::kMobile);
    screen->TDGetPasscodeAction();
    server->passcodeAnswer(GetParam().reply, GetParam().transportError
                                                 ? foundation::Status::error("offline")
                                                 : foundation::Status::ok());
    ASSERT_NE(lastAlert(), nullptr);
    EXPECT_EQ(lastAlert()->message(), GetParam().message);
    // The button staying visible lets the person ask again at once; no countdown replaces it after
    // a failure.
    EXPECT_FALSE(screen->getPwdBtn()->isHidden());
}

// With no reply, the transport decides between the network text and the busy text. With status
// "2", the server's desc is shown as it stands, and where it can't be read as text the alert still
// appears, with an empty message.
INSTANTIATE_TEST_SUITE_P(
    Answers, PasscodeAnswerTest,
    ::testing::Values(PasscodeCase{nullptr, true, "网络错误，请检查"},
                      PasscodeCase{nullptr, false, "当前服务器繁忙，请稍后再试！"},
                      PasscodeCase{Json{{"status", "2"}, {"desc", "该手机号码尚未注册"}},
                                   false, "该手机号码尚未注册"},
                      // Only a text is the server's words: a number reads as no desc.
                      PasscodeCase{Json{{"status", "2"}, {"desc", 15}}, false, ""},
                      PasscodeCase{Json{{"status", "2"}}, false, ""}));

TEST_F(SignInScreenTest, APassCodeAnswerAfterTheScreenWentDoesNothing) {
    screen->TDMobileText()->setText(testing::kMobile);
    screen->TDGetPasscodeAction();
    // Copied first, so the answer can still be delivered once the screen has been let go.
    auto answer = server->passcodeAnswer;
    // The window, the navigation controller and the fixture's pointer each keep the screen alive.
    // All three must let go, or the answer would reach a living screen and the test would prove
    // nothing.
    window->setRootViewController(nullptr);
    nav.reset();
    screen.reset();
    // A status of "0" would bring up the alert that the password was sent, so seeing no alert
    // shows that the callback found no screen.
    answer(Json{{"status", "0"}}, foundation::Status::ok());
    EXPECT_EQ(lastAlert(), nullptr);
}

// "+44" becomes "0044" in the user name and, after success, in the stored country code. The number
// has ten digits, so eleven is not demanded of it here.
TEST_F(SignInScreenTest, APickedCountryChangesTheUserName) {
    screen->selectCountryCode("+44", "英国");
    EXPECT_EQ(screen->sivcCountryCodeBtn()->currentTitle(), "+44");
    EXPECT_EQ(screen->signInCountryName(), "英国");
    screen->showForm(1);
    screen->sivcNumTextField()->setText("7700900123");
    screen->sivcPwdTextField()->setText("pw");
    screen->onClickSignInBtn();
    EXPECT_EQ(server->signIns.back()["141_username"], "00447700900123");
    server->answerSignIn("0");
    EXPECT_EQ(services->countryCode().getUserCountryCode(), "0044");
}

// The screen stays for the next sign-in and its password form keeps the
// number that signed in last. Typed key by key, the next number replaces a
// kept one, and the field never holds more digits than a number has.
TEST_F(SignInScreenTest, TheNextNumberTypedReplacesTheKeptOneAndStopsAtANumbersLength) {
    // Each row gives the dialling code, the text already in the field, the keys typed and the text
    // expected. Under "+86" the field stops at eleven digits: "1380" and nine more keys make
    // thirteen, of which the last two are refused. Under "+44" it takes twenty of the twenty-two
    // typed.
    const struct {
        const char* code;
        const char* kept;
        const char* typed;
        const char* shown;
    } cases[] = {
        {"+86", "13800000002", "13800000003", "13800000003"},  // the last account's number
        {"+86", "", "1380000000399", "13800000003"},           // no twelfth digit
        {"+86", "1380", "000000399", "13800000003"},           // a beginning is typed on
        {"+44", "", "7700900123456789012345", "77009001234567890123"},
    };
    screen->showForm(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " " + c.kept);
        // Set before the typing, because the number field reads the screen's current dialling code
        // to know its limit.
        screen->selectCountryCode(c.code, "");
        // Ends the editing of the row before, so that the tap below starts afresh on the kept
        // text; that is the moment when a complete number gives way to the next one.
        screen->view()->endEditing(true);
        screen->sivcNumTextField()->setText(c.kept);
        ui::testing::tap(*screen->sivcNumTextField());
        // Keys arrive one at a time because replacing and stopping are decided on each key; the
        // type helper would insert the whole text at once.
        for (const char key : std::string(c.typed))
            ui::Keyboard::shared().insertText(std::string(1, key));
        EXPECT_EQ(screen->sivcNumTextField()->text(), c.shown);
    }
    // Deleting always works, even from a number set longer than that.
    screen->view()->endEditing(true);
    screen->selectCountryCode("+86", "");
    screen->sivcNumTextField()->setText("1380000000312");
    ui::testing::tap(*screen->sivcNumTextField());
    // Puts the caret after the thirteenth digit. The deletion leaves twelve, still more than
    // eleven, and must be let through all the same.
    screen->sivcNumTextField()->setSelectedRange({13, 0});
    ui::Keyboard::shared().deleteBackward();
    EXPECT_EQ(screen->sivcNumTextField()->text(), "138000000031");
}

TEST_F(SignInScreenTest, ThePasswordFormsRefusalsUseItsOwnButton) {
    screen->showForm(1);
    screen->onClickSignInBtn();
    ASSERT_NE(lastAlert(), nullptr);
    EXPECT_EQ(lastAlert()->message(), "请填写您的手机号码!");
    // This form answers with "Yes" where the one-time-password form has "确定", so the button's
    // title is passed in for each form.
    EXPECT_EQ(lastAlert()->buttonTitleAtIndex(0), "Yes");
}

// The number arrives by two ways with different rules. The notice puts it into the field as it
// stands, even with ten digits, while appearing again takes it only at eleven.
TEST_F(SignInScreenTest, AHandedOverNumberFillsTheFormWhenItHasElevenDigits) {
    env.defaults().set(kCanOpenSystemIdKey, "1");
    env.defaults().set(kCanOpenPhoneNoKey, "1380000000");
    center.post(kCanOpenAskPageNotice);
    EXPECT_EQ(screen->TDMobileText()->text(), "1380000000");
    // Shown again, a ten-character number is not taken.
    window->setRootViewController(nullptr);
    // Taking the root away and setting it again makes the screen appear anew, which is when the
    // stored number is read; nav keeps the same screen alive in between.
    window->setRootViewController(nav);
    ui.advance(0);
    EXPECT_EQ(screen->TDMobileText()->text(), "");
    env.defaults().set(kCanOpenPhoneNoKey, "13800000005");
    window->setRootViewController(nullptr);
    window->setRootViewController(nav);
    ui.advance(0);
    EXPECT_EQ(screen->TDMobileText()->text(), "13800000005");
}

TEST_F(SignInScreenTest, TheKeyboardShortensTheFormsTable) {
    // Measured before the keyboard comes up, so the last check proves that the table gets its
    // exact height back.
    const double full = screen->listTableView()->frame().height();
    ui::testing::tap(*screen->TDMobileText());
    EXPECT_LT(screen->listTableView()->frame().height(), full);
    screen->view()->endEditing(true);
    EXPECT_EQ(screen->listTableView()->frame().height(), full);
}

// Follows the wrong-number answer into registration, which should open with what the person typed
// in the form that was showing.
TEST_F(SignInScreenTest, RegistrationOpensFromTheWrongNumberAlertWhenTheAppHasIt) {
    std::vector<SignInRoutes::Registration> opened;
    withRegistration(opened);
    EXPECT_FALSE(screen->RegisterBtn()->isHidden());
    screen->showForm(1);
    screen->sivcNumTextField()->setText("13900000000");
    screen->sivcPwdTextField()->setText("x");
    screen->onClickSignInBtn();
    server->answerSignIn("2");
    // The second button is there because the app gives a registration screen; tapAlert(1) relies
    // on that position.
    ASSERT_EQ(lastAlert()->numberOfButtons(), 2);
    tapAlert(1);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].phoneNumber, "13900000000");
    // Registration receives the dialling code as shown on the screen, "+86", not the "0086" that
    // goes into user names.
    EXPECT_EQ(opened[0].countryCode, "+86");
    EXPECT_EQ(opened[0].processType, "Register_SignIn");
    // Gives the transition time to finish before the stack is counted; the sign-in screen stays
    // underneath as the first of the two.
    ui.advance(1);
    EXPECT_EQ(nav->viewControllers().size(), 2u);
}

// ----- Microblog sign-in -----

class MicroblogSignInTest : public SignInScreenTest {
  protected:
    // Prepares a package that lists an id for each platform, and tests change the reply for their
    // own case. Handing it to the app after the screen was built is enough, since the screen asks
    // the app for the package at each use.
    MicroblogSignInTest() {
        share->accountsReply.code = 200;
        share->accountsReply.accounts = Json{{"sina", {{"usid", "2810000001"}}},
                                             {"tencent", {{"usid", "3920000002"}}}};
        env.app().setSharePackage(share);
    }
    // Opens the sheet and picks `title`.
    void pick(const std::string& title) {
        screen->otherBtn()->sendActions(ui::ControlEvent::TouchUpInside);
        ui::ActionSheet* sheet = ui::testing::shownActionSheet();
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(ui::testing::clickActionSheetButton(*sheet, title));
        // The accounts are requested from a block queued on the main queue after the
        // authorisation, so time has to move before the query can be seen.
        ui.advance(1);
    }
    // The binding query the screen sent last.
    Json lastQuery() {
        // Searches from the newest call back, so a test with several picks gets the latest query.
        // Null means that none was sent, which the failure test relies on.
        for (auto it = server->registrationCalls.rbegin(); it != server->registrationCalls.rend();
             ++it) {
            if (it->first == "JsonQueryBindingOtherAccount")
                return it->second;
        }
        return nullptr;
    }

    // What the package was asked since the mark.
    std::vector<std::string> asked() const {
        auto all = share->requests();
        // The mark is held to the size of the list, so a list shorter than the mark gives an empty
        // result instead of a range past its end.
        return {all.begin() + static_cast<std::ptrdiff_t>(std::min(mark, all.size())), all.end()};
    }
    void setMark() { mark = share->requests().size(); }

    std::shared_ptr<RecordingSharePackage> share = std::make_shared<RecordingSharePackage>();
    std::size_t mark = 0;
};

TEST_F(MicroblogSignInTest, TheSheetOffersBothPlatformsAndNoDoesNothing) {
    EXPECT_EQ(screen->otherBtn()->currentTitle(), "其他方式登录");
    EXPECT_FALSE(screen->otherBtn()->isHidden());
    screen->otherBtn()->sendActions(ui::ControlEvent::TouchUpInside);
    ui::ActionSheet* sheet = ui::testing::shownActionSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->numberOfButtons(), 3);
    EXPECT_EQ(sheet->buttonTitleAtIndex(0), "新浪微博登录");
    EXPECT_EQ(sheet->buttonTitleAtIndex(1), "腾讯微博登录");
    // The cancel button comes after the two platforms, which leaves them the indexes 0 and 1 that
    // the screen tests for.
    EXPECT_EQ(sheet->cancelButtonIndex(), 2);
    sheet->clickButton(2);
    ui.advance(1);
    EXPECT_TRUE(asked().empty());
    // Cancelling leaves the platform type empty as well, since the screen records it after the
    // index has passed the check.
    EXPECT_TRUE(screen->signInPlatformType().empty());
}

TEST_F(MicroblogSignInTest, AnAuthorisedAccountIsAskedForItsBindingByItsUserId) {
    // The title to pick, then the platform type, the record and the binding query it must lead to.
    const struct {
        const char* title;
        const char* type;
        const char* record;
        Json query;
    } cases[] = {
        {"新浪微博登录", "sina", kPlatformSinaRecord, {{"145_opt", "0"}, {"145_account", "2810000001"}}},
        {"腾讯微博登录", "tencent", kPlatformTencentRecord,
         {{"145_opt", "1"}, {"145_account", "3920000002"}}},
    };
    for (const auto& c : cases) {
        // Marks where this pass begins, so the requests of the earlier platform are not counted
        // again.
        setMark();
        host->waitingTexts.clear();
        pick(c.title);
        EXPECT_EQ(screen->signInPlatformType(), c.type);
        // Authorising one platform does not cover the other: Tencent still gets its page although
        // Sina was authorised in the pass before.
        EXPECT_EQ(asked(), (std::vector<std::string>{std::string("authorise ") + c.type,
                                                     "accounts"}));
        const auto bound = env.app().getOauthPlatformInfo();
        EXPECT_NE(std::find(bound.begin(), bound.end(), c.record), bound.end());
        EXPECT_EQ(host->waitingTexts, (std::vector<std::string>{"正在授权...", "正在验证..."}));
        EXPECT_EQ(lastQuery(), c.query);
        EXPECT_EQ(screen->sina_usid(), "2810000001");
        EXPECT_EQ(screen->qq_usid(), "3920000002");
    }
    // Authorised and recorded: the page is not shown again.
    setMark();
    pick("新浪微博登录");
    // The first pass left both the app's record and the package's authorisation in place, so the
    // accounts are asked for directly.
    EXPECT_EQ(asked(), std::vector<std::string>{"accounts"});
}

// Runs the whole way from the binding answer to the entry into the app, with no form filled in:
// both number and password come from the server.
TEST_F(MicroblogSignInTest, ABoundAccountSignsInAsItsNumberAndTakesItsToken) {
    pick("新浪微博登录");
    server->answer(kJsonRequestOtherAccountNotice,
                   {{"json_notice_status", "0"},
                    {"json_notice_list", Json::array({"008613800000001"})},
                    {"json_notice_pwd", "123456"}});
    ASSERT_EQ(server->signIns.size(), 1u);
    EXPECT_EQ(server->signIns[0],
              (Json{{"141_username", "008613800000001"}, {"141_password", "123456"}}));
    EXPECT_TRUE(waiting());
    signInUser(testing::kMobile);  // what the sign-in call stores
    server->answerSignIn("0");
    // The server named the number with "0086" in front, yet the token is asked for the bare eleven
    // digits.
    EXPECT_EQ(server->tokenMobiles, std::vector<std::string>{testing::kMobile});
    server->tokenAnswer(std::string("T-1"), foundation::Status::ok());
    EXPECT_EQ(host->entries, 1);
    EXPECT_FALSE(waiting());
}

// The id asked about must come back in the registration's binding: for Tencent that is
// "3920000002" with option "1". The screen keeps it from the query, as the answer with status "2"
// does not repeat it.
TEST_F(MicroblogSignInTest, AnUnboundAccountIsOfferedRegistrationThatBindsIt) {
    std::vector<SignInRoutes::Registration> opened;
    withRegistration(opened);
    pick("腾讯微博登录");
    server->answer(kJsonRequestOtherAccountNotice, {{"json_notice_status", "2"}});
    EXPECT_FALSE(waiting());
    ASSERT_NE(lastAlert(), nullptr);
    EXPECT_EQ(lastAlert()->tag(), kUnboundAccountAlertTag);
    EXPECT_EQ(lastAlert()->message(), "该帐号还没有绑定手机号码，绑定后即可用它登录。");
    ASSERT_EQ(lastAlert()->numberOfButtons(), 2);
    tapAlert(1);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].processType, kBindingSignInProcess);
    EXPECT_EQ(opened[0].binding,
              (Json{{kBindingAccountKey, "3920000002"}, {kBindingOptKey, "1"}}));
    // Registration takes over from here; opening it sends no sign-in from this screen.
    EXPECT_TRUE(server->signIns.empty());
}

// Walks through the failures in the order they can happen: the authorisation page, the list of
// accounts, then the binding query. Alerts are closed between steps, so each check sees the alert
// of its own step.
TEST_F(MicroblogSignInTest, FailuresOnTheWayAreTold) {
    // The package cannot reach its service.
    share->authoriseCode = kShareNetworkErrorCode;
    pick("新浪微博登录");
    ASSERT_NE(lastAlert(), nullptr);
    EXPECT_EQ(lastAlert()->message(), "Network error, please try again later!");
    tapAlert(0);
    // The person left the page: nothing more.
    share->authoriseCode = -1;
    pick("新浪微博登录");
    EXPECT_EQ(lastAlert(), nullptr);
    // Neither the network error nor leaving the page got as far as asking for a binding.
    EXPECT_TRUE(lastQuery().is_null());

    share->authoriseCode = 200;
    // The page succeeds now and the accounts request fails, so the waiting that began with it has
    // to be taken down.
    share->accountsReply.code = 401;
    pick("新浪微博登录");
    ASSERT_NE(lastAlert(), nullptr);
    EXPECT_EQ(lastAlert()->message(), "当前服务器繁忙或网络异常,请稍后再试!");
    EXPECT_FALSE(waiting());
    tapAlert(0);

    share->accountsReply.code = 200;
    for (const auto& [status, message] :
         std::vector<std::pair<std::string, std::string>>{
             {"Json_Request_Error", "连接失败，请检查你的网络设置。"},
             {"Json_Reply_Error", "当前服务器繁忙或网络异常,请稍后再试!"},
             {"1", "当前服务器繁忙或网络异常,请稍后再试!"},
             // Bound, but the number and password are missing: a broken answer,
             // never the offer to bind another number.
             {"0", "当前服务器繁忙或网络异常,请稍后再试!"}}) {
        // Picks again for each status, because one query accepts one answer and a second answer
        // would be ignored.
        pick("新浪微博登录");
        server->answer(kJsonRequestOtherAccountNotice, {{"json_notice_status", status}});
        ASSERT_NE(lastAlert(), nullptr) << status;
        EXPECT_EQ(lastAlert()->message(), message);
        EXPECT_FALSE(waiting());
        tapAlert(0);
    }
    // An answer nobody asked for is not this screen's.
    server->answer(kJsonRequestOtherAccountNotice, {{"json_notice_status", "1"}});
    // The last answer in the loop ended the query, so this further one is dropped and no alert
    // appears.
    EXPECT_EQ(lastAlert(), nullptr);
}

TEST_F(MicroblogSignInTest, AnAccountWithoutUserIdIsQueriedAsZerosAndCannotBeBound) {
    std::vector<SignInRoutes::Registration> opened;
    withRegistration(opened);
    // With no platform listed, the id reads as empty and the query carries "0000" in its place.
    share->accountsReply.accounts = Json::object();
    pick("新浪微博登录");
    EXPECT_EQ(lastQuery(), (Json{{"145_opt", "0"}, {"145_account", "0000"}}));
    server->answer(kJsonRequestOtherAccountNotice, {{"json_notice_status", "2"}});
    ASSERT_NE(lastAlert(), nullptr);
    // Registration is available here, so the missing second button is due to the "0000" id alone:
    // there is no account to bind.
    EXPECT_EQ(lastAlert()->numberOfButtons(), 1);
}

// In the app the screen's centre is the default one: the authorisation page
// covering the screen must not take the binding answer's observer with the
// keyboard's.
TEST_F(MicroblogSignInTest, TheBindingAnswerIsHeardAfterThePageCoveredTheScreen) {
    AccountContext shared = context();
    shared.center = &foundation::NotificationCenter::defaultCenter();
    auto sharedServer = std::make_shared<testing::ScriptedServer>(*shared.center);
    shared.server = sharedServer;
    // Replaces the fixture's screen with one on the default centre, so that pick acts on it.
    // Answers must then come from sharedServer, which posts to the same centre.
    nav = V334SignInViewController::makeSignInNavigation(shared);
    screen = std::static_pointer_cast<V334SignInViewController>(nav->viewControllers().front());
    window->setRootViewController(nav);
    ui.advance(0);
    pick("新浪微博登录");
    // Called by hand after the query has gone out, so the screen counts as covered when the answer
    // arrives and must still sign in.
    screen->viewWillDisappear(false);
    sharedServer->answer(kJsonRequestOtherAccountNotice,
                         {{"json_notice_status", "0"},
                          {"json_notice_list", Json::array({"008613800000001"})},
                          {"json_notice_pwd", "123456"}});
    ASSERT_EQ(sharedServer->signIns.size(), 1u);
    EXPECT_EQ(sharedServer->signIns[0]["141_username"], "008613800000001");
}

}  // namespace
}  // namespace account
