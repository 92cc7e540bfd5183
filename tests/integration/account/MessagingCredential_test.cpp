// A messaging password the messaging server refuses, in the app wired as the
// process entry wires it, against the local stack: instead of a silent
// "disconnected" the app says so and leads to the sign-in, whose sign-in
// stores fresh credentials and brings messaging back.

#include <gtest/gtest.h>

#include <typeinfo>

#include "account/GestureLockViewController.h"
#include "account/MySingletonReSignIn.h"
#include "account/V334SignInViewController.h"
#include "app/MySingleton.h"
#include "messaging/session/XMPPDelegate.h"
#include "platform/foundation/TemporaryDirectory.h"
#include "platform/ui/Animator.h"
#include "platform/ui/testing/ShownAlert.h"
#include "tests/integration/SignInFlow.h"
#include "tests/integration/SignInOnStack.h"

namespace integration {
namespace {

using ui::testing::shownAlert;

TEST(MessagingCredential, ARefusedPasswordIsToldAndLeadsToTheSignIn) {
    foundation::testing::TemporaryDirectory root;
    auto delegate = launchSignedIn(root.path(), "13800000002");
    ASSERT_TRUE(delegate);
    MySingleton& services = MySingleton::instance();
    auto engine = messaging::XMPPDelegate::instance();

    // A credential the messaging server does not take, as a password
    // change that stored a bad one would leave it.
    services.setIMPassword(services.AESBase64EncryptStr("not-the-password", kIMPasswordKeyText));
    engine->disconnectXMPP();
    engine->xmppInit();

    ui::AlertView* alert = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        alert = shownAlert();
        return alert && alert->tag() == account::kXmppPasswordErrorAlertTag;
    })) << "showing: "
        << (shownAlert() ? shownAlert()->message() : "no alert");
    EXPECT_EQ(alert->message(), "本地Kerul密码验证发生错误，为了您帐号安全，需要您重新登录。");
    EXPECT_EQ(engine->isXmppStatus(), kXmppStatusDisconnected);
    alert->clickButton(0);

    // Signed out to the sign-in screen; signing in stores fresh credentials
    // and messaging comes back with them.
    account::V334SignInViewController* signIn = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        return (signIn = dynamic_cast<account::V334SignInViewController*>(topScreen(*delegate))) !=
               nullptr;
    }));
    EXPECT_EQ(engine->isXmppStatus(), kXmppStatusDisconnected);
    signIn->showForm(1);
    signIn->sivcNumTextField()->setText("13800000002");
    signIn->sivcPwdTextField()->setText("123456");
    signIn->onClickSignInBtn();
    // The same account keeps its gesture pattern: drawn once asked for.
    bool drawn = false;
    EXPECT_TRUE(waitUntil([&] {
        if (auto* lock = dynamic_cast<account::GestureLockViewController*>(topScreen(*delegate));
            lock && !drawn && ui::Animator::runningCount() == 0) {
            lock->gestureLockViewDidEndWithPasscode(*lock->lockView(), "0,1,2,5");
            drawn = true;
        }
        return engine->isXmppStatus() == kXmppStatusConnected;
    })) << "showing: "
        << (shownAlert() ? shownAlert()->message() : "no alert") << " on "
        << (topScreen(*delegate) ? typeid(*topScreen(*delegate)).name() : "no screen") << " status "
        << services.getUserSigninStatus().value_or("none");
}

}  // namespace
}  // namespace integration
