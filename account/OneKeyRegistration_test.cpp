// One-key registration on both screens that offer it, against a scripted
// server and a recording composer on the virtual clock: the number alert,
// the text, the 30 s wait and the polls 5 s apart, the sign-in and each
// screen's way on, and every failure the user is told about.

#include <gtest/gtest.h>

#include "account/AccountKeys.h"
#include "account/OneKeyRegistration.h"
#include "account/SetNicknameViewController.h"
#include "account/V334RegisterViewController.h"
#include "account/VerifyCodeViewController.h"
#include "account/testing/AccountTest.h"
#include "app/MySingletonSettings.h"
#include "net/NetError.h"
#include "platform/http/HttpError.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/NavigationController.h"

namespace account {
namespace {

using foundation::Json;
using foundation::Status;

// The number the scripted server names in step 1. The tests expect it back both as AKeyMobile and
// as the composer's only recipient.
const char* const kGatewayNumber = "10690000";

// Requests do not answer themselves: the server keeps each one's reply function in a list, and a
// test calls it when it wants the reply to arrive. Together with the virtual clock this lets a
// test look at the state between a request and its answer.
class OneKeyRegistrationTest : public testing::AccountTest {
  protected:
    OneKeyRegistrationTest() {
        // A plain screen lies at the root, so the screens under test are pushed on top of it and
        // can be popped again.
        nav = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
        window = ui.showWindow(nav);
        env.app().setMessageComposer(composer);
        ui.advance(0);
    }
    ~OneKeyRegistrationTest() override {
        // The kept answers hold the procedure, which holds the server.
        server->oneKeyNumberAnswers.clear();
        server->oneKeyAccountAnswers.clear();
    }

    // The registration screen after the server said the region gets no code.
    std::shared_ptr<V334RegisterViewController> openRegisterAtRegionRefusal() {
        auto screen = std::make_shared<V334RegisterViewController>(context());
        screen->CountryCodeString = "+86";
        screen->CountryNameString = "China";
        screen->PhoneNumString = "13912345678";
        screen->ProcessType = "Register_SignIn";
        nav->pushViewController(screen, false);
        ui.advance(1);
        // The button raises an alert asking whether the number is right; the code is requested
        // only once that is confirmed. The answer "4" then brings the region alert, and accepting
        // it starts step 1, so on return one number request is waiting to be answered.
        screen->navigationItem().rightBarButtonItem()->trigger();
        tapAlert(1);  // the number is right
        server->answer(kJsonSendVerifyCodeNotice, {{"json_notice_status", "4"}});
        EXPECT_EQ(lastAlert() ? lastAlert()->tag() : 0, kRegisterNoSmsRegionAlertTag);
        tapAlert(1);  // "OK": register by text message
        return screen;
    }

    void answerNumber(const Json& reply, Status error = Status::ok()) {
        // An answered function stays in its list, so the list's size counts all requests made so
        // far, not the open ones, and back() is the latest. A failed ASSERT leaves only this
        // helper; the calling test runs on.
        ASSERT_FALSE(server->oneKeyNumberAnswers.empty());
        server->oneKeyNumberAnswers.back()(reply, error);
        ui.advance(0);
    }
    void answerAccount(const Json& reply, Status error = Status::ok()) {
        ASSERT_FALSE(server->oneKeyAccountAnswers.empty());
        server->oneKeyAccountAnswers.back()(reply, error);
        ui.advance(0);
    }
    // From the number alert to a text that went out.
    void sendTheText() {
        // Ends with the clock standing at the moment the text went out, so a caller's advance(30)
        // lands exactly on the first query.
        answerNumber({{"status", "0"}, {"mobile", kGatewayNumber}});
        ASSERT_NE(lastAlert(), nullptr);
        EXPECT_EQ(lastAlert()->tag(), kOneKeyNumberAlertTag);
        EXPECT_EQ(lastAlert()->message(), "为保证注册成功，请不要修改短信内容。");
        tapAlert(0);
        ASSERT_TRUE(composer->finish(MessageComposeResult::Sent));
    }
    // Empty when no alert is up, so a missing alert fails the comparison instead of dereferencing
    // null.
    std::string lastAlertMessage() { return lastAlert() ? lastAlert()->message() : std::string(); }

    // Shared with the app, so a test can see what was presented and close the composer with the
    // result it chooses.
    std::shared_ptr<RecordingMessageComposer> composer =
        std::make_shared<RecordingMessageComposer>();
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<ui::Window> window;
};

// The whole successful run on the registration screen, checking the waiting view at each
// hand-over: up during step 1, down for the alert, up again from the sent text until the token has
// been answered.
TEST_F(OneKeyRegistrationTest, TextsTheDeviceIdentifierThenPollsAndSignsIn) {
    auto screen = openRegisterAtRegionRefusal();
    ASSERT_EQ(server->oneKeyNumberAnswers.size(), 1u);
    EXPECT_TRUE(host->waiting);
    answerNumber({{"status", "0"}, {"mobile", kGatewayNumber}});
    EXPECT_FALSE(host->waiting);
    EXPECT_EQ(screen->AKeyMobile(), kGatewayNumber);
    EXPECT_FALSE(composer->open());  // not before the alert is dismissed
    tapAlert(0);
    ASSERT_TRUE(composer->open());
    EXPECT_EQ(composer->open()->recipients, std::vector<std::string>{kGatewayNumber});
    // The text's body is the device identifier alone; the server finds the phone's account by it,
    // which is why the alert asks the user not to change the text.
    EXPECT_EQ(composer->open()->body, env.app().getDeviceOpenUDID());

    ASSERT_TRUE(composer->finish(MessageComposeResult::Sent));
    EXPECT_TRUE(host->waiting);
    // Stopping at 29.9 s and then adding 0.1 s catches a query that goes out early as well as one
    // that goes out late.
    ui.advance(29.9);
    EXPECT_TRUE(server->oneKeyAccountAnswers.empty());
    ui.advance(0.1);
    ASSERT_EQ(server->oneKeyAccountAnswers.size(), 1u);
    answerAccount({{"status", "1"}});
    EXPECT_EQ(screen->AKeyNum(), 1);
    // The same bracketing for the interval: the second query is due 35 s after the text, the first
    // wait of 30 s plus one interval of 5 s.
    ui.advance(4.9);
    EXPECT_EQ(server->oneKeyAccountAnswers.size(), 1u);
    ui.advance(0.1);
    ASSERT_EQ(server->oneKeyAccountAnswers.size(), 2u);
    // A stamp left from an earlier session. Without planting it, the check below that it is empty
    // would pass even if nothing cleared it.
    env.defaults().set(kUserTimeStampKey, "1700000000");
    // The server knows the phone by its text: its account's number need not
    // be the one typed, and the nickname step is that account's.
    answerAccount({{"status", "0"}, {"mobile", "13955550100"}, {"cc", "0086"}, {"password", "482913"}});
    ASSERT_EQ(server->signIns.size(), 1u);
    // The mobile does not start with "00", so the name is cc and mobile joined: "0086" and
    // "13955550100" give "008613955550100". The typed 13912345678 plays no part.
    EXPECT_EQ(server->signIns[0], (Json{{"141_username", "008613955550100"}, {"141_password", "482913"}}));
    EXPECT_EQ(env.defaults().string(kUserTimeStampKey), "");
    EXPECT_TRUE(host->waiting);  // until the sign-in answers

    env.app().setUserMobile("13955550100");  // what the sign-in stores
    server->answerSignIn("0");
    ui.advance(1);
    // The new session's token is fetched before the next step, as after
    // any sign-in: the app's first business calls carry it.
    EXPECT_TRUE(host->waiting);
    ASSERT_EQ(server->tokenMobiles, std::vector<std::string>{"13955550100"});
    server->tokenAnswer(std::string("T-1"), foundation::Status::ok());
    ui.advance(1);
    EXPECT_FALSE(host->waiting);
    // Marks that the password came from the server rather than from the user.
    EXPECT_EQ(env.defaults().string(kIsServerPasswordKey), "YES");
    auto* nickname = dynamic_cast<SetNicknameViewController*>(nav->topViewController());
    ASSERT_NE(nickname, nullptr);
    EXPECT_EQ(nickname->snvcPhoneNmuString, "13955550100");
}

TEST_F(OneKeyRegistrationTest, AServerThatNeverHasTheAccountGetsSixQueries) {
    openRegisterAtRegionRefusal();
    sendTheText();
    ui.advance(30);
    for (int i = 0; i < 6; ++i) {
        // Pass i finds i + 1 queries. The passes stand at 30, 35, 40, 45, 50 and 55 s after the
        // text, and each "1" sends the run on to the next one until the sixth.
        ASSERT_EQ(server->oneKeyAccountAnswers.size(), static_cast<std::size_t>(i + 1));
        EXPECT_TRUE(host->waiting);
        answerAccount({{"status", "1"}});
        ui.advance(5);
    }
    // Long enough for a dozen more polls, so a seventh query would show up in the count.
    ui.advance(60);
    EXPECT_EQ(server->oneKeyAccountAnswers.size(), 6u);
    EXPECT_FALSE(host->waiting);
    EXPECT_EQ(lastAlertMessage(), "操作失败!ErrorCode:006");
    EXPECT_TRUE(server->signIns.empty());
}

// Checks each reply twice: through userNameFromReply alone, then through a whole step 2, where the
// reply must end either in one sign-in or in one alert, never both.
TEST_F(OneKeyRegistrationTest, AccountRepliesAndTheUserNameTheySignInWith) {
    struct Case {
        const char* name;
        Json reply;
        const char* userName;  // null: reported, no sign-in
    } cases[] = {
        {"international mobile kept as is",
         {{"status", "0"}, {"mobile", "00447700900123"}, {"cc", "0086"}, {"password", "1"}},
         "00447700900123"},
        {"cc then mobile, nothing between",
         {{"status", "0"}, {"mobile", "13912345678"}, {"cc", "0086"}, {"password", "1"}},
         "008613912345678"},
        {"no cc", {{"status", "0"}, {"mobile", "13912345678"}, {"password", "1"}}, nullptr},
        {"cc not a text", {{"status", "0"}, {"mobile", "13912345678"}, {"cc", 86}, {"password", "1"}},
         nullptr},
        {"mobile not a text", {{"status", "0"}, {"mobile", 139}, {"cc", "0086"}, {"password", "1"}},
         nullptr},
        {"no password", {{"status", "0"}, {"mobile", "13912345678"}, {"cc", "0086"}}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto user = OneKeyRegistration::userNameFromReply(c.reply);
        // Nothing is asserted of the name in the other cases, because null here means "no
        // sign-in", not "no name": the "no password" reply holds both texts a name is made of and
        // still must be refused.
        if (c.userName) {
            EXPECT_EQ(user.value_or("-"), c.userName);
        }

        // The server and the alert window outlive a single case, so both are emptied to keep an
        // earlier case's sign-in or alert from satisfying this one.
        server->signIns.clear();
        ui::AlertWindow::shared().reset();
        // There is no screen behind this procedure, so it has to cope with a host that cannot be
        // locked. It must live in a shared_ptr because the class derives from
        // enable_shared_from_this.
        auto procedure = std::make_shared<OneKeyRegistration>(context(),
                                                              std::weak_ptr<OneKeyRegistrationHost>());
        // Called directly, step 2 sends its query at once; the 30 s wait belongs to the sent text.
        procedure->gotoAKeyRegisterWithGetInfo();
        answerAccount(c.reply);
        if (c.userName) {
            ASSERT_EQ(server->signIns.size(), 1u);
            EXPECT_EQ(server->signIns[0]["141_username"], c.userName);
            EXPECT_EQ(lastAlert(), nullptr);
        } else {
            EXPECT_TRUE(server->signIns.empty());
            // A "0" reply that cannot be used has its own code, 1011, whichever field is lacking.
            // Step 1's counterpart, a "0" without a mobile, is 1010.
            EXPECT_EQ(lastAlertMessage(), "操作失败!ErrorCode:1011");
            EXPECT_FALSE(host->waiting);
        }
    }
}

// The cases follow the order in which an answer can go wrong. A transport error blames the
// network; an unreadable or null reply blames the server; a readable reply with a status other
// than "0" shows that status, "(null)" when it has none; and an overlong status falls back to the
// server text.
TEST_F(OneKeyRegistrationTest, FailuresOfEitherStepAreShownAndEndTheRun) {
    struct Case {
        bool stepTwo;
        Json reply;
        Status error;
        const char* message;
    } cases[] = {
        {false, nullptr, http::makeError(http::Error::CannotConnect, "refused"),
         "连接失败，请检查你的网络设置。"},
        // An answer no one can read is the server's, not the network's.
        {false, nullptr, net::clientError("JSON nesting deeper than 64"),
         "当前服务器繁忙或网络异常,请稍后再试!"},
        {false, nullptr, Status::ok(), "当前服务器繁忙或网络异常,请稍后再试!"},
        {false, {{"status", "0"}}, Status::ok(), "操作失败!ErrorCode:1010"},
        {false, {{"status", "7"}}, Status::ok(), "操作失败!ErrorCode:7"},
        {false, {{"desc", "x"}}, Status::ok(), "操作失败!ErrorCode:(null)"},
        {true, nullptr, http::makeError(http::Error::TimedOut, "refused"),
         "连接失败，请检查你的网络设置。"},
        {true, nullptr, net::clientError("reply is not JSON"), "当前服务器繁忙或网络异常,请稍后再试!"},
        {true, nullptr, Status::ok(), "当前服务器繁忙或网络异常,请稍后再试!"},
        {true, {{"status", "3"}}, Status::ok(), "操作失败!ErrorCode:3"},
        // A status of 64 KiB is no code to show.
        {false, {{"status", std::string(64 * 1024, '7')}}, Status::ok(),
         "当前服务器繁忙或网络异常,请稍后再试!"},
        {true, {{"status", std::string(64 * 1024, '7')}}, Status::ok(),
         "当前服务器繁忙或网络异常,请稍后再试!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.stepTwo ? "step 2 " : "step 1 ") + c.message);
        ui::AlertWindow::shared().reset();
        auto procedure = std::make_shared<OneKeyRegistration>(context(),
                                                              std::weak_ptr<OneKeyRegistrationHost>());
        if (c.stepTwo) {
            // Step 2 normally finds the waiting view already up from the sent text. Called on its
            // own it needs one put up by hand, or the check that it was closed would prove
            // nothing.
            host->appWaitingStart("请稍候...", false);
            procedure->gotoAKeyRegisterWithGetInfo();
            answerAccount(c.reply, c.error);
        } else {
            procedure->gotoAKeyRegisterWithGetMobile();
            answerNumber(c.reply, c.error);
        }
        EXPECT_FALSE(host->waiting);
        ASSERT_NE(lastAlert(), nullptr);
        EXPECT_EQ(lastAlert()->message(), c.message);
        EXPECT_EQ(lastAlert()->buttonTitleAtIndex(0), "确定");
        // Dismissing an alert with the number's tag opens the composer, so a failure must not
        // carry it.
        EXPECT_NE(lastAlert()->tag(), kOneKeyNumberAlertTag);
        EXPECT_FALSE(composer->open());
    }
}

TEST_F(OneKeyRegistrationTest, ACancelledTextEndsQuietly) {
    openRegisterAtRegionRefusal();
    answerNumber({{"status", "0"}, {"mobile", kGatewayNumber}});
    tapAlert(0);
    ASSERT_TRUE(composer->finish(MessageComposeResult::Cancelled));
    // Well past the 30 s wait and all six polls, which would be over after 55 s, so a query
    // scheduled in spite of the cancel would have gone out.
    ui.advance(120);
    EXPECT_FALSE(host->waiting);
    EXPECT_TRUE(server->oneKeyAccountAnswers.empty());
    EXPECT_EQ(lastAlert(), nullptr);
}

TEST_F(OneKeyRegistrationTest, ADeviceThatCannotTextIsToldSoAndNoComposerOpens) {
    // Both reasons for being unable to text lead to the same message.
    for (int availability : {kMessageComposerNoService, kMessageComposerMissing}) {
        SCOPED_TRACE(availability);
        auto unable = std::make_shared<RecordingMessageComposer>(availability);
        env.app().setMessageComposer(unable);
        ui::AlertWindow::shared().reset();
        auto procedure = std::make_shared<OneKeyRegistration>(context(),
                                                              std::weak_ptr<OneKeyRegistrationHost>());
        procedure->gotoAKeyRegisterWithGetMobile();
        answerNumber({{"status", "0"}, {"mobile", kGatewayNumber}});
        // With no host there is no alert delegate to react to the dismissal, so the test makes the
        // call that the screen would make.
        procedure->presentComposer();
        ui.advance(1);
        EXPECT_FALSE(unable->open());
        EXPECT_EQ(lastAlertMessage(), "该设备没有短信功能!");
        EXPECT_FALSE(host->waiting);
    }
}

TEST_F(OneKeyRegistrationTest, RegisterScreenReportsAFailedSignIn) {
    openRegisterAtRegionRefusal();
    sendTheText();
    ui.advance(30);
    answerAccount({{"status", "0"}, {"mobile", "13912345678"}, {"cc", "0086"}, {"password", "1"}});
    // The account itself was given; it is the sign-in with it that fails, and its status "2" ends
    // up in the message.
    server->answerSignIn("2");
    ui.advance(1);
    EXPECT_FALSE(host->waiting);
    EXPECT_EQ(lastAlertMessage(), "操作失败!ErrorCode:2");
    // A sign-in that is not the one-key one is not this screen's to answer.
    ui::AlertWindow::shared().reset();
    // No new registration has run since, so this passes only if the screen stopped waiting for a
    // one-key result after the first answer.
    server->answerSignIn("3");
    ui.advance(1);
    EXPECT_EQ(lastAlert(), nullptr);
}

// The footer is for registering only: after the countdown it appears in Register_SignIn mode and
// stays hidden in Forgot_Pwd mode. Forgot_Pwd goes first and leaves the loop early, so the request
// counts of 1 further down belong to the other mode alone.
TEST_F(OneKeyRegistrationTest, VerificationStepOffersItAfterTheCountdownAndEndsOnTheNickname) {
    for (const char* mode : {"Forgot_Pwd", "Register_SignIn"}) {
        auto screen = std::make_shared<VerifyCodeViewController>(context());
        screen->vcvcCountryCodeString = "+86";
        screen->vcvcPhoneNmuString = screen->vcvcPhoneNmuChecked = "13912345678";
        screen->ProcessType = mode;
        nav->pushViewController(screen, false);
        // At 60 s the footer is still hidden in both modes; the 61st second decides.
        ui.advance(60);
        EXPECT_TRUE(screen->MyfooterView()->isHidden());
        ui.advance(1);
        EXPECT_EQ(screen->MyfooterView()->isHidden(), std::string(mode) == "Forgot_Pwd") << mode;
        if (std::string(mode) == "Forgot_Pwd") {
            // Takes the screen off again so that the next mode starts from the root.
            nav->popViewController(false);
            ui.advance(1);
            continue;
        }
        EXPECT_NE(screen->aKeyLabel()->text().find("需要您的手机向中心发送一条短信"), std::string::npos);
        screen->aKeyBtn()->sendActions(ui::ControlEvent::TouchUpInside);
        ASSERT_EQ(server->oneKeyNumberAnswers.size(), 1u);
        sendTheText();
        ui.advance(30);
        // The typed number's code never came; the account made is the phone's.
        answerAccount({{"status", "0"}, {"mobile", "13955550100"}, {"cc", "0086"}, {"password", "77"}});
        // Both are already set before the sign-in is answered: the screen gets ready when the
        // account arrives, since the result's handling depends on it.
        EXPECT_EQ(screen->vcvcAction(), "action_register");
        EXPECT_EQ(env.defaults().string(kIsServerPasswordKey), "YES");
        ASSERT_EQ(server->signIns.size(), 1u);
        EXPECT_EQ(server->signIns[0]["141_password"], "77");
        server->answerSignIn("0");
        ui.advance(1);
        ASSERT_EQ(server->tokenMobiles.size(), 1u);
        // A token that cannot be had does not strand the new account.
        server->tokenAnswer(std::nullopt, foundation::Status::error("down"));
        ui.advance(1);
        auto* nickname = dynamic_cast<SetNicknameViewController*>(nav->topViewController());
        ASSERT_NE(nickname, nullptr);
        // The number the server gave, not the 13912345678 this screen was opened with.
        EXPECT_EQ(nickname->snvcPhoneNmuString, "13955550100");
    }
}

}  // namespace
}  // namespace account
