#pragma once
// The app ended and started again on the same documents, as a user does
// after the window was killed: the start's gesture lock drawn, then the tab
// bar with its messaging session connected.

#include <chrono>
#include <memory>

#include "account/GestureLockViewController.h"
#include "app/MySingleton.h"
#include "app/neighbours/MessagingEngine.h"
#include "messaging/session/XMPPDelegate.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Animator.h"
#include "shell/AppDelegate.h"
#include "shell/VeskoMain.h"
#include "tests/integration/SignInFlow.h"
#include "tests/integration/StackFixture.h"

namespace integration {

// Null when the app did not come back to its tab bar within a minute.
inline std::shared_ptr<AppDelegate> startAgain(std::shared_ptr<AppDelegate> before) {
    shell::quitApp(*before, MySingleton::instance());
    before.reset();
    foundation::RunLoop::main().runUntilIdle();
    auto delegate = AppDelegate::create();
    delegate->didFinishLaunchingWithOptions();
    const bool up = waitUntil(
        [&] {
            if (auto* lock =
                    dynamic_cast<account::GestureLockViewController*>(topScreen(*delegate));
                lock && ui::Animator::runningCount() == 0)
                lock->gestureLockViewDidEndWithPasscode(*lock->lockView(), "0,1,2,5");
            auto engine = messaging::XMPPDelegate::instance();
            return delegate->window()->rootViewController() == delegate->MainTabBarController() &&
                   engine && engine->isXmppStatus() == kXmppStatusConnected;
        },
        std::chrono::seconds(60));
    return up ? delegate : nullptr;
}

}  // namespace integration
