#pragma once
// The whole app in-process on the test stack, signed in as a demo account
// the way a user does it: the password form, the directory download
// skipped, a gesture pattern set, then the tab bar with the messaging
// session connected. For programs that have the app to themselves.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "account/DownloadContactsViewController.h"
#include "account/GestureLockSetViewController.h"
#include "account/V334SignInViewController.h"
#include "account/WelcomeViewController.h"
#include "app/MySingleton.h"
#include "messaging/session/XMPPDelegate.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/AlertWindow.h"
#include "platform/ui/NavigationController.h"
#include "shell/AppDelegate.h"
#include "shell/AppWiring.h"
#include "shell/VeskoMain.h"
#include "store/contacts/DirectoryFirstImport.h"
#include "tests/integration/StackFixture.h"
#include "tests/integration/TestUsers.h"

namespace integration {

// Launches the app with its documents in `root` and signs `mobile` in
// (password "123456"); null, with a test failure, when a step did not come.
inline std::shared_ptr<AppDelegate> launchSignedIn(const std::filesystem::path& root,
                                                   const std::string& mobile) {
    using foundation::RunLoop;
    RunLoop::main().bindToCurrentThread();
    foundation::files::setRootDirectory(root);
    foundation::UserDefaults::resetStandard();
    std::ifstream in(std::filesystem::path(stack().stateDir) / "stack.env");
    std::stringstream env;
    env << in.rdbuf();
    shell::AppConfiguration config;
    config.headless = true;
    EXPECT_TRUE(shell::applyStackEnv(env.str(), config).isOk());
    config.documentsRoot = root.string();
    EXPECT_TRUE(shell::preparePlatform(config, shell::resourcesFolder()).isOk());
    MySingleton& services = MySingleton::instance();
    shell::installNeighbours(services, config);
    services.userDefaults().set(account::kHaveScrollKey, services.getCurrAppVersion());
    auto delegate = AppDelegate::create();
    delegate->didFinishLaunchingWithOptions();

    auto top = [&]() -> ui::ViewController* {
        ui::ViewController* screen = delegate->window()->rootViewController();
        if (auto* nav = dynamic_cast<ui::NavigationController*>(screen))
            screen = nav->topViewController();
        return screen;
    };
    account::V334SignInViewController* signIn = nullptr;
    if (!waitUntil([&] {
            return (signIn = dynamic_cast<account::V334SignInViewController*>(top())) != nullptr;
        })) {
        ADD_FAILURE() << "no sign-in screen";
        return nullptr;
    }
    signIn->showForm(1);
    signIn->sivcNumTextField()->setText(mobile);
    signIn->sivcPwdTextField()->setText("123456");
    signIn->onClickSignInBtn();
    // A first sign-in may offer the directory download, then the pattern.
    if (!waitUntil([&] {
            if (auto* download = dynamic_cast<account::DownloadContactsViewController*>(top())) {
                download->onClickRightBar();
                RunLoop::main().runUntilIdle();
                for (const auto& overlay : ui::AlertWindow::shared().overlays())
                    if (auto* alert = dynamic_cast<ui::AlertView*>(overlay.get());
                        alert && alert->tag() == contacts::kAlertSkip && alert->isVisible())
                        alert->clickButton(1);
            }
            return dynamic_cast<account::GestureLockSetViewController*>(top()) != nullptr;
        })) {
        ADD_FAILURE() << "no gesture pattern screen";
        return nullptr;
    }
    auto* lock = dynamic_cast<account::GestureLockSetViewController*>(top());
    lock->gestureLockViewDidEndWithPasscode(*lock->lockView(), "0,1,2,5");
    lock->gestureLockViewDidEndWithPasscode(*lock->lockView(), "0,1,2,5");
    if (!waitUntil([&] {
            return delegate->window()->rootViewController() == delegate->MainTabBarController();
        })) {
        ADD_FAILURE() << "no tab bar";
        return nullptr;
    }
    auto engine = messaging::XMPPDelegate::instance();
    if (!waitUntil([&] { return engine->isXmppStatus() == kXmppStatusConnected; })) {
        ADD_FAILURE() << "messaging not connected";
        return nullptr;
    }
    return delegate;
}

}  // namespace integration
