#include "account/IMAuthSigninViewController.h"

#include <gtest/gtest.h>

#include "account/testing/AccountTest.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/NavigationController.h"

namespace account {
namespace {

class ReAuthTest : public testing::AccountTest {
  protected:
    ReAuthTest() {
        signInUser();
        services->countryCode().setUserCountryCode("0086");
        screen = std::make_shared<IMAuthSigninViewController>(context());
        screen->setMessageStr("您的密码已在其它设备上修改");
        window = ui.showWindow(std::make_shared<ui::ViewController>());
        window->rootViewController()->presentViewController(
            std::make_shared<ui::NavigationController>(screen), false);
        ui.advance(0);
    }
    bool presented() { return window->rootViewController()->presentedViewController(); }

    std::shared_ptr<IMAuthSigninViewController> screen;
    std::shared_ptr<ui::Window> window;
};

TEST_F(ReAuthTest, ShowsTheAccountAndTheReason) {
    EXPECT_EQ(screen->title(), "登陆验证");
    EXPECT_EQ(screen->mobileLabel()->text(), "Kerul账号:13800000001");
    EXPECT_EQ(screen->messageLabel()->text(), "您的密码已在其它设备上修改");
    EXPECT_EQ(screen->numberOfRows(*screen->asTableView(), 0), 2);
}

TEST_F(ReAuthTest, AnEmptyPasswordNeverReachesTheServer) {
    screen->onClickSignin();
    ASSERT_NE(lastAlert(), nullptr);
    EXPECT_EQ(lastAlert()->message(), "请填写登录密码!");
    EXPECT_TRUE(server->signIns.empty());
}

TEST_F(ReAuthTest, AnAcceptedPasswordReconnectsAndCloses) {
    screen->pwdTextField()->setText("123456");
    screen->onClickSignin();
    ASSERT_EQ(server->signIns.size(), 1u);
    EXPECT_EQ(server->signIns[0]["141_username"], "008613800000001");
    EXPECT_EQ(host->waitingTexts.back(), "登陆验证...");
    server->answerSignIn("0");
    EXPECT_FALSE(host->waiting);
    EXPECT_EQ(engine->connectCount, 1);
    EXPECT_EQ(env.defaults().string(kIsServerPasswordKey), "NO");
    ui.advance(1);
    EXPECT_FALSE(presented());
}

struct Case {
    std::string status;
    std::string message;
};

class ReAuthFailureTest : public ReAuthTest, public ::testing::WithParamInterface<Case> {};

TEST_P(ReAuthFailureTest, TheScreenStaysWithTheReason) {
    screen->pwdTextField()->setText("wrong");
    screen->onClickSignin();
    server->answerSignIn(GetParam().status);
    ASSERT_NE(lastAlert(), nullptr);
    EXPECT_EQ(lastAlert()->message(), GetParam().message);
    EXPECT_EQ(engine->connectCount, 0);
    ui.advance(1);
    EXPECT_TRUE(presented());
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, ReAuthFailureTest,
    ::testing::Values(Case{"Json_Request_Error", "连接失败，请检查你的网络设置。"},
                      Case{"Json_Reply_Error", "当前服务器繁忙或网络异常,请稍后再试!"},
                      Case{"1", "当前服务器繁忙或网络异常,请稍后再试!"}, Case{"2", "用户名不存在!"},
                      Case{"3", "密码错误!"}, Case{"12", "操作失败!"}));

TEST_F(ReAuthTest, SwitchingAccountsSignsOut) {
    screen->onClickOtherSignin();
    ASSERT_NE(lastAlert(), nullptr);
    EXPECT_EQ(lastAlert()->message(), "确定要使用其它账号进行登录吗?");
    tapAlert(0);
    EXPECT_TRUE(presented());
    screen->onClickOtherSignin();
    tapAlert(1);
    EXPECT_FALSE(presented());
    ui.advance(2);
    EXPECT_EQ(host->entries, 1);
    EXPECT_EQ(env.defaults().string(kUserNameKey), "");
}

}  // namespace
}  // namespace account
