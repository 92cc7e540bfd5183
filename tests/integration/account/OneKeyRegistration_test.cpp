// One-key registration as a person whose region gets no verification SMS
// does it, in the app wired as the process entry wires it, against the local
// stack: the server answers the code request for the seed's one-key number
// with "4", the register screen offers to register by text message, the
// composer stand-in texts the device identifier to the gateway number through
// the stack's SMS gateway, and the polls (the first answered "not yet") end
// signed in on the nickname screen.

#include <gtest/gtest.h>
#include <httplib.h>

#include "account/AccountKeys.h"
#include "account/OneKeyRegistration.h"
#include "account/SetNicknameViewController.h"
#include "account/TDInfoViewController.h"
#include "account/V334RegisterViewController.h"
#include "account/V334SignInViewController.h"
#include "account/WelcomeViewController.h"
#include "app/MySingleton.h"
#include "app/services/GatewayMessageComposer.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/AlertWindow.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "shell/AppDelegate.h"
#include "tests/integration/AppOnStack.h"
#include "tests/integration/StackControl.h"
#include "tests/integration/StackFixture.h"
#include "tests/integration/TestUsers.h"

namespace integration {
namespace {

using foundation::RunLoop;
using namespace std::chrono_literals;

// The number the stack's stack.env gives the desktop phone, and the seed's
// number whose region gets no verification SMS.
const std::string kPhoneNational = "13955550100";

template <class Screen>
Screen* top(AppDelegate& delegate) {
    ui::ViewController* root = delegate.window()->rootViewController();
    if (auto* nav = dynamic_cast<ui::NavigationController*>(root))
        root = nav->topViewController();
    return dynamic_cast<Screen*>(root);
}

template <class Screen>
Screen* waitForScreen(AppDelegate& delegate) {
    Screen* screen = nullptr;
    waitUntil([&] { return (screen = top<Screen>(delegate)) != nullptr; });
    return screen;
}

::testing::AssertionResult answerAlert(int tag, int button) {
    ui::AlertView* alert = nullptr;
    if (!waitUntil([&] {
            alert = nullptr;
            for (const auto& overlay : ui::AlertWindow::shared().overlays())
                if (auto* a = dynamic_cast<ui::AlertView*>(overlay.get()))
                    alert = a;
            return alert && alert->tag() == tag && alert->isVisible();
        })) {
        return ::testing::AssertionFailure()
               << "no alert " << tag << "; showing: " << (alert ? alert->message() : "nothing");
    }
    alert->clickButton(button);
    RunLoop::main().runUntilIdle();
    return ::testing::AssertionSuccess();
}

// Has the devserver answer the next request under `path` with `body`.
void cannedReply(const std::string& path, const std::string& body) {
    httplib::Client control = controlClient();
    auto res = control.Post("/_control/fail?path=" + path + "&status=200&times=1", body,
                            "application/json");
    ASSERT_TRUE(res && res->status == 200);
}

TEST(OneKeyRegistration, ThePhonesTextRegistersItAndThePollsSignIn) {
    AppOnStack& app = AppOnStack::shared([](MySingleton& services) {
        services.userDefaults().set(account::kHaveScrollKey, services.getCurrAppVersion());
    });
    AppDelegate& delegate = app.delegate();
    auto* signIn = waitForScreen<account::V334SignInViewController>(delegate);
    ASSERT_NE(signIn, nullptr);
    signIn->showForm(1);
    signIn->onClickRegisterBtn();
    auto* registration = waitForScreen<account::V334RegisterViewController>(delegate);
    ASSERT_NE(registration, nullptr);

    // The stack's seed puts this number in a region its SMS centre cannot reach.
    registration->rvcNumTextField()->setText(kPhoneNational);
    registration->rvcNumTextField()->sendActions(ui::ControlEvent::EditingChanged);
    registration->navigationItem().rightBarButtonItem()->trigger();
    ASSERT_TRUE(answerAlert(account::kRegisterConfirmAlertTag, 1));
    ASSERT_TRUE(answerAlert(account::kRegisterNoSmsRegionAlertTag, 1));
    ASSERT_TRUE(answerAlert(account::kOneKeyNumberAlertTag, 0));
    EXPECT_FALSE(registration->AKeyMobile().empty());

    auto composer =
        std::dynamic_pointer_cast<GatewayMessageComposer>(app.services().messageComposer());
    ASSERT_NE(composer, nullptr);
    ASSERT_TRUE(waitUntil([&] { return composer->sheet() != nullptr; }));

    // The delays run on a clock of the test's; the network on its own time.
    {
        foundation::ScopedVirtualClock clock;
        composer->send();
        ASSERT_TRUE(waitUntil([&] { return composer->sheet() == nullptr; }))
            << "the gateway took the text: " << composer->statusText();
        cannedReply("/plugins/contacts/apis", R"({"status":"1","desc":"尚未收到短信"})");
        clock->advance(29s);
        EXPECT_EQ(registration->AKeyNum(), 0);
        clock->advance(1s);
        ASSERT_TRUE(waitUntil([&] { return registration->AKeyNum() == 1; }))
            << "the first poll is answered not yet";
        clock->advance(5s);
        ASSERT_TRUE(waitUntil([&] { return top<account::SetNicknameViewController>(delegate); }));
    }
    auto* nickname = top<account::SetNicknameViewController>(delegate);
    ASSERT_NE(nickname, nullptr);
    EXPECT_EQ(nickname->snvcPhoneNmuString, kPhoneNational);
    EXPECT_TRUE(app.services().getUserMobile().ends_with(kPhoneNational))
        << "signed in as the new account: " << app.services().getUserMobile();
    EXPECT_EQ(app.services().userDefaults().string(account::kIsServerPasswordKey), "YES");
}

}  // namespace
}  // namespace integration

namespace integration {
namespace {

// The knowledge page comes from the stack through the app's own HTTP client;
// its link opens the next page in the same view.
TEST(KnowledgePage, LoadsFromTheStackAndFollowsALink) {
    AppOnStack::shared();
    auto page = std::make_shared<account::TDInfoViewController>(&MySingleton::instance());
    EXPECT_EQ(page->pageUrl(), stack().httpBase + "downloadapp/AppStoreFrontier/tips.html");
    auto nav = std::make_shared<ui::NavigationController>(page);
    page->view();  // loads the page
    WebPageView* web = page->infoWebView();
    ASSERT_NE(web, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !web->isLoading(); }));
    EXPECT_EQ(web->loadError(), "");
    EXPECT_EQ(web->page().title, "应知应会");
    ASSERT_FALSE(web->linkButtons().empty());
    web->linkButtons()[0]->sendActions(ui::ControlEvent::TouchUpInside);
    ASSERT_TRUE(waitUntil([&] { return !web->isLoading(); }));
    EXPECT_EQ(web->page().title, "信息安全须知");

    // The program's app goes before the process ends, so no screen outlives
    // the toolkit's animator.
    shell::quitApp(AppOnStack::shared().delegate(), AppOnStack::shared().services());
}

}  // namespace
}  // namespace integration
