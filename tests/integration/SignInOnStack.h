#pragma once
// The whole app in-process on the test stack, signed in as a demo account
// the way a user does it: the password form, the directory download
// skipped, a gesture pattern set, then the tab bar with the messaging
// session connected. For programs that have the app to themselves.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "account/WelcomeViewController.h"
#include "app/MySingleton.h"
#include "messaging/session/XMPPDelegate.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "shell/AppDelegate.h"
#include "shell/AppWiring.h"
#include "shell/VeskoMain.h"
#include "tests/integration/AppOnStack.h"
#include "tests/integration/SignInFlow.h"
#include "tests/integration/StackFixture.h"
#include "tests/integration/TestUsers.h"

namespace integration {

// Launches the app with its documents in `root` and signs `mobile` in
// (password "123456"), with the enterprise directory when `syncDirectory`;
// null, with a test failure, when a step did not come.
inline std::shared_ptr<AppDelegate> launchSignedIn(const std::filesystem::path& root,
                                                   const std::string& mobile,
                                                   bool syncDirectory = false) {
    using foundation::RunLoop;
    RunLoop::main().bindToCurrentThread();
    foundation::files::setRootDirectory(root);
    foundation::UserDefaults::resetStandard();
    shell::AppConfiguration config = stackConfiguration();
    config.documentsRoot = root.string();
    EXPECT_TRUE(shell::preparePlatform(config, shell::resourcesFolder()).isOk());
    MySingleton& services = MySingleton::instance();
    shell::installNeighbours(services, config);
    services.userDefaults().set(account::kHaveScrollKey, services.getCurrAppVersion());
    auto delegate = AppDelegate::create();
    delegate->didFinishLaunchingWithOptions();

    signInThroughScreens(*delegate, mobile, "123456", syncDirectory);
    if (::testing::Test::HasFatalFailure())
        return nullptr;
    auto engine = messaging::XMPPDelegate::instance();
    if (!waitUntil([&] { return engine->isXmppStatus() == kXmppStatusConnected; })) {
        ADD_FAILURE() << "messaging not connected";
        return nullptr;
    }
    // The app's engine outlives the test. When the stack stops at the end of
    // the program the engine would try to reconnect on its own thread while
    // the process tears its statics down: stop it first.
    static const bool stoppedAtExit = [] {
        std::atexit([] {
            if (auto living = messaging::XMPPDelegate::instance())
                living->disconnectXMPP();
        });
        return true;
    }();
    (void)stoppedAtExit;
    return delegate;
}

}  // namespace integration
