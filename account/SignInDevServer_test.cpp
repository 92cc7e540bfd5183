// The sign-in screen against the devserver in-process: a password sign-in
// and a one-time-password sign-in, each from the typed number to the start
// path, through the app's own server client.

#include <gtest/gtest.h>

#include "account/V334SignInViewController.h"
#include "account/testing/AccountTest.h"
#include "net/ServiceAddresses.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Keyboard.h"
#include "tools/devserver/DevServer.h"

namespace account {
namespace {

class SignInAgainstDevServer : public testing::AccountTest {
  protected:
    SignInAgainstDevServer() {
        foundation::RunLoop::main();
        devserver::Config config;
        config.stateDir = env.root().path() / "devserver";
        config.seedDir = APP_SOURCE_DIR "/tools/devserver/seed";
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

    // The devserver's one-time password is the number's last six digits.
    screen->TDPasscodeText()->setText("000001");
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
    EXPECT_EQ(lastAlert()->message(), "no account for this number");
    EXPECT_FALSE(screen->getPwdBtn()->isHidden());
}

}  // namespace
}  // namespace account
