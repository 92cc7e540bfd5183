// The sign-in screen against the devserver in-process: a password sign-in
// and a one-time-password sign-in, each from the typed number to the start
// path, through the app's own server client; the server's failure text as
// the screen shows it.

#include <gtest/gtest.h>
#include <httplib.h>

#include <regex>

#include "account/V334SignInViewController.h"
#include "account/testing/AccountTest.h"
#include "net/ServiceAddresses.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Keyboard.h"
#include "tools/devserver/DevServer.h"

namespace account {
namespace {

// The devserver's control routes (the SMS log) answer only with this.
constexpr const char* kAdminSecret = "sign-in-test-secret";

class SignInAgainstDevServer : public testing::AccountTest {
  protected:
    SignInAgainstDevServer() {
        foundation::RunLoop::main();
        devserver::Config config;
        config.stateDir = env.root().path() / "devserver";
        config.seedDir = APP_SOURCE_DIR "/tools/devserver/seed";
        config.adminSecret = kAdminSecret;
        devserver_ = std::make_unique<devserver::DevServer>(config);
        auto started = devserver_->start();
        EXPECT_TRUE(started.isOk()) << started.message();

        JsonRpcMethods::Options options;
        options.addresses =
            net::ServiceAddresses::forSingleBase(devserver_->baseUrl(), "conference.kovara.local");
        options.notificationCenter = &center;
        client_ = JsonRpcMethods::create(env.app(), std::move(options));

        AccountContext c = context();
        c.server = AccountServer::jsonRpc(client_);
        nav_ = V334SignInViewController::makeSignInNavigation(c);
        screen = std::static_pointer_cast<V334SignInViewController>(nav_->viewControllers()[0]);
        window_ = ui.showWindow(nav_);
        ui.advance(0);
    }
    ~SignInAgainstDevServer() override {
        nav_.reset();
        screen.reset();
        window_.reset();
        client_.reset();
        devserver_->stop();
    }

    bool runUntil(const std::function<bool()>& done) {
        return foundation::RunLoop::main().runUntil(done, std::chrono::seconds(20));
    }
    bool entered() { return host->entries > 0; }
    // The one-time password in the newest text the server sent to `mobile`.
    std::string oneTimePassword(const std::string& mobile) {
        httplib::Client client("127.0.0.1", devserver_->port());
        auto res =
            client.Get("/_control/sms?mobile=" + mobile, {{"X-Kovara-Secret", kAdminSecret}});
        if (!res)
            return {};
        auto texts = foundation::Json::parse(res->body, nullptr, false);
        if (!texts.is_object() || !texts.contains("messages") || texts["messages"].empty())
            return {};
        std::smatch match;
        const std::string text = texts["messages"].back().value("text", "");
        return std::regex_search(text, match, std::regex("动态密码是([0-9]{6})")) ? match[1].str()
                                                                               : "";
    }

    std::shared_ptr<V334SignInViewController> screen;

  private:
    std::unique_ptr<devserver::DevServer> devserver_;
    std::shared_ptr<JsonRpcMethods> client_;
    std::shared_ptr<ui::NavigationController> nav_;
    std::shared_ptr<ui::Window> window_;
};

TEST_F(SignInAgainstDevServer, APasswordSignsInAndEntersTheApp) {
    screen->showForm(1);
    screen->sivcNumTextField()->setText(testing::kMobile);
    screen->sivcPwdTextField()->setText("123456");
    screen->onClickSignInBtn();
    ASSERT_TRUE(runUntil([this] { return entered() || lastAlert(); }));
    ASSERT_EQ(lastAlert(), nullptr) << lastAlert()->message();
    EXPECT_EQ(env.defaults().string(kUserNameKey), testing::kMobile);
    EXPECT_EQ(env.app().getUserMobile(), testing::kMobile);
    EXPECT_EQ(env.app().getUserPassword(), "123456");
    EXPECT_FALSE(env.defaults().string(kJsonTokenKey).empty());
    EXPECT_EQ(env.defaults().string(kUserDBIsInitKey), "YES");
    EXPECT_FALSE(host->waiting);
}

TEST_F(SignInAgainstDevServer, AWrongPasswordIsTold) {
    screen->showForm(1);
    screen->sivcNumTextField()->setText(testing::kMobile);
    screen->sivcPwdTextField()->setText("654321");
    screen->onClickSignInBtn();
    ASSERT_TRUE(runUntil([] { return lastAlert() != nullptr; }));
    EXPECT_EQ(lastAlert()->message(), "您输入的密码不正确，请重新输入。");
    EXPECT_FALSE(entered());
}

TEST_F(SignInAgainstDevServer, AOneTimePasswordSignsInOnce) {
    screen->TDMobileText()->setText(testing::kMobile);
    screen->TDGetPasscodeAction();
    ASSERT_TRUE(runUntil([] { return lastAlert() != nullptr; }));
    EXPECT_EQ(lastAlert()->message(), "您的动态密码已经发送到您的手机上,请注意查收");
    EXPECT_TRUE(screen->getPwdBtn()->isHidden());
    tapAlert(0);

    // The one-time password comes by SMS, as it would to the phone.
    const std::string password = oneTimePassword(testing::kMobile);
    ASSERT_EQ(password.size(), 6u);
    screen->TDPasscodeText()->setText(password);
    screen->TDLogin();
    ASSERT_TRUE(runUntil([this] { return entered() || lastAlert(); }));
    ASSERT_EQ(lastAlert(), nullptr) << lastAlert()->message();

    // Used once, it signs in no more.
    screen->TDLogin();
    ASSERT_TRUE(runUntil([] { return lastAlert() != nullptr; }));
    EXPECT_EQ(lastAlert()->message(), "您输入的密码不正确，请重新输入。");
    EXPECT_EQ(host->entries, 1);
}

TEST_F(SignInAgainstDevServer, AnUnknownNumberGetsNoOneTimePassword) {
    screen->TDMobileText()->setText("19900000000");
    screen->TDGetPasscodeAction();
    ASSERT_TRUE(runUntil([] { return lastAlert() != nullptr; }));
    // The server's own text, in the language its users read.
    EXPECT_EQ(lastAlert()->message(), "该手机号码尚未注册");
    EXPECT_FALSE(screen->getPwdBtn()->isHidden());
}

}  // namespace
}  // namespace account
