// The password change against a scripted server: the checks made on the
// phone, the character filter, the result statuses, and one session renewal
// per submission.

#include "account/ModifyPasswordController.h"

#include <gtest/gtest.h>

#include "account/testing/AccountTest.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/ui/NavigationController.h"

namespace account {
namespace {

using foundation::Json;

class ModifyPasswordTest : public testing::AccountTest {
  protected:
    ModifyPasswordTest() {
        signInUser();
        env.app().setUserPassword("old-pw1");
        screen = std::make_shared<ModifyPasswordController>(context());
        nav = std::make_shared<ui::NavigationController>(screen);
        window = ui.showWindow(nav);
        ui.advance(1);
    }
    void submit(const std::string& old, const std::string& fresh, const std::string& confirm) {
        screen->field(kOldPasswordFieldTag)->setText(old);
        screen->field(kNewPasswordFieldTag)->setText(fresh);
        screen->field(kConfirmPasswordFieldTag)->setText(confirm);
        screen->ModifyPasswordbuttonAction();
    }

    std::shared_ptr<ModifyPasswordController> screen;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<ui::Window> window;
};

TEST_F(ModifyPasswordTest, ChecksOnThePhoneComeFirstInOrder) {
    struct Case {
        const char* old;
        const char* fresh;
        const char* confirm;
        const char* message;
    } cases[] = {
        {"", "abcdef", "abcdef", "旧密码输入错误，请确认后重新输入！"},
        {"other", "abcdef", "abcdef", "旧密码输入错误，请确认后重新输入！"},
        {"old-pw1", "", "", "请输入新密码"},
        {"old-pw1", "abcdef", "", "请输入确认密码"},
        {"old-pw1", "abcde", "abcde", "新密码长度不对，请重新输入!(6~20位)"},
        {"old-pw1", "a23456789012345678901", "a23456789012345678901",
         "新密码长度不对，请重新输入!(6~20位)"},
        {"old-pw1", "abcdef", "abcdeg", "确认密码与新密码不同，请重新输入"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        submit(c.old, c.fresh, c.confirm);
        ASSERT_NE(lastAlert(), nullptr);
        EXPECT_EQ(lastAlert()->message(), c.message);
        tapAlert(0);
    }
    EXPECT_TRUE(server->updatePwdCalls.empty());
    EXPECT_EQ(screen->getRegisterCode(), testing::kMobile);
}

TEST_F(ModifyPasswordTest, NewPasswordFieldsTakeLettersDigitsAndUnderscoreOnly) {
    EXPECT_TRUE(ModifyPasswordController::isAllowedPasswordInput(kNewPasswordFieldTag, "aZ9_"));
    EXPECT_TRUE(ModifyPasswordController::isAllowedPasswordInput(kConfirmPasswordFieldTag, ""));
    EXPECT_FALSE(ModifyPasswordController::isAllowedPasswordInput(kNewPasswordFieldTag, "a b"));
    EXPECT_FALSE(ModifyPasswordController::isAllowedPasswordInput(kConfirmPasswordFieldTag, "-"));
    EXPECT_TRUE(ModifyPasswordController::isAllowedPasswordInput(kOldPasswordFieldTag, "- "));
}

TEST_F(ModifyPasswordTest, SuccessStoresThePasswordAndDropsTheMessagingConnection) {
    submit("old-pw1", "new_pw2", "new_pw2");
    ASSERT_EQ(server->updatePwdCalls.size(), 1u);
    EXPECT_EQ(server->updatePwdCalls[0], (std::vector<std::string>{"old-pw1", "new_pw2"}));
    EXPECT_TRUE(host->waiting);
    int logouts = 0;
    center.addObserver(this, kDoSipLogoutNotification,
                       [&](const foundation::Notification&) { ++logouts; });
    engine->setIsXmppStatus(kXmppStatusConnected);
    server->answer(kJsonContactUpdatePwdNotice, Json::array({"0", "new_pw2"}));
    EXPECT_FALSE(host->waiting);
    EXPECT_EQ(env.app().getUserPassword(), "new_pw2");
    EXPECT_EQ(engine->isXmppStatus(), kXmppStatusDisconnected);
    EXPECT_EQ(logouts, 1);
    EXPECT_EQ(lastAlert()->message(), "您的新密码为:new_pw2,请牢记新密码并使用新密码进行登录.");
    center.removeObserver(this);

    // The alert comes in fully, takes the tap on its button and goes away,
    // leaving the screen open.
    ui.advance(1);
    auto* alert = lastAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->tag(), kPasswordChangedAlertTag);
    EXPECT_FALSE(ui::Animator::isAnimating(*alert));
    EXPECT_DOUBLE_EQ(alert->presentation().alpha, 1.0);
    auto* alertWindow = ui::AlertWindow::shared().window();
    ASSERT_NE(alertWindow, nullptr);
    const ui::Point ok = alert->buttonAt(0)->convertPoint(alert->buttonAt(0)->bounds().center(),
                                                          alertWindow);
    EXPECT_EQ(alertWindow->hitTest(ok), alert->buttonAt(0));
    tapAlert(0);
    EXPECT_EQ(lastAlert(), nullptr);
    EXPECT_EQ(nav->topViewController(), screen.get());
}

// An expired session is renewed once and the change sent again; a server
// that answers "expired" again ends the submission instead of looping.
TEST_F(ModifyPasswordTest, ExpiredSessionIsRenewedOncePerSubmission) {
    submit("old-pw1", "new_pw2", "new_pw2");
    server->answer(kJsonContactUpdatePwdNotice, Json::array({"2", "new_pw2"}));
    ASSERT_EQ(server->sessionRenewals, std::vector<std::string>{kUpdatePwdSessionIDNotice});
    EXPECT_TRUE(host->waiting);
    server->answer(kUpdatePwdSessionIDNotice, Json::array({"1"}));
    ASSERT_EQ(server->updatePwdCalls.size(), 2u);
    EXPECT_EQ(server->updatePwdCalls[1], (std::vector<std::string>{"old-pw1", "new_pw2"}));
    server->answer(kJsonContactUpdatePwdNotice, Json::array({"2", "new_pw2"}));
    EXPECT_EQ(server->sessionRenewals.size(), 1u);
    EXPECT_FALSE(host->waiting);
    EXPECT_EQ(lastAlert()->message(), "操作失败!ErrorCode:2");
    tapAlert(0);

    // A failed renewal, or one answered with nothing usable, ends the wait.
    submit("old-pw1", "new_pw2", "new_pw2");
    server->answer(kJsonContactUpdatePwdNotice, Json::array({"2", "new_pw2"}));
    EXPECT_EQ(server->sessionRenewals.size(), 2u);
    server->answer(kUpdatePwdSessionIDNotice, Json::array());
    EXPECT_FALSE(host->waiting);
    EXPECT_EQ(server->updatePwdCalls.size(), 3u);
}

TEST_F(ModifyPasswordTest, RefusalsShowTheirTexts) {
    struct Case {
        const char* status;
        const char* message;
    } cases[] = {
        {"1", "请确认输入的旧密码是否正确，并重新更改."},
        {"3", "原密码错误."},
        {"4", "新密码不合法."},
        {"Json_NetWork_Error", "Network error, please try again later!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        submit("old-pw1", "new_pw2", "new_pw2");
        server->answer(kJsonContactUpdatePwdNotice, Json::array({c.status, "new_pw2"}));
        EXPECT_FALSE(host->waiting);
        EXPECT_EQ(lastAlert()->message(), c.message);
        tapAlert(0);
    }
    EXPECT_EQ(env.app().getUserPassword(), "old-pw1");
}

// With the app's own string table every text of the screen is Chinese: no
// field shows its key.
TEST_F(ModifyPasswordTest, TheAppsStringTableGivesEveryTextItsChineseWords) {
    auto& strings = foundation::LocalizedStrings::shared();
    ASSERT_TRUE(strings
                    .loadTable("zh", std::filesystem::path(APP_TEST_DATA_DIR) / ".." / ".." /
                                         "shell" / "resources" / "strings" / "zh.json")
                    .isOk());
    auto fresh = std::make_shared<ModifyPasswordController>(context());
    auto freshNav = std::make_shared<ui::NavigationController>(fresh);
    auto freshWindow = ui.showWindow(freshNav);
    ui.advance(1);
    const std::vector<std::string> shown = {
        fresh->title(), fresh->field(kOldPasswordFieldTag)->placeholder(),
        fresh->field(kNewPasswordFieldTag)->placeholder(),
        fresh->field(kConfirmPasswordFieldTag)->placeholder()};
    (void)strings.loadTableFromJson("zh", "{}");
    EXPECT_EQ(shown, (std::vector<std::string>{"修改密码", "旧密码", "新密码", "确认密码"}));
}

}  // namespace
}  // namespace account
