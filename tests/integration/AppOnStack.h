#pragma once
// The whole app in-process against the test stack, as `vesko --stack` runs
// it headless: a private root folder, the process wiring, one application
// delegate for the test program.

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include <gtest/gtest.h>

#include "app/MySingleton.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TemporaryDirectory.h"
#include "platform/foundation/UserDefaults.h"
#include "shell/AppDelegate.h"
#include "shell/AppWiring.h"
#include "shell/VeskoMain.h"
#include "tests/integration/StackFixture.h"

namespace integration {

// The stack's stack.env as the app reads it with --stack.
inline shell::AppConfiguration stackConfiguration() {
    std::ifstream in(std::filesystem::path(stack().stateDir) / "stack.env");
    std::stringstream text;
    text << in.rdbuf();
    shell::AppConfiguration config;
    config.headless = true;
    EXPECT_TRUE(shell::applyStackEnv(text.str(), config).isOk());
    return config;
}

class AppOnStack {
  public:
    // `beforeLaunch` runs once, after the wiring and before the delegate
    // launches (to set defaults the launch reads).
    static AppOnStack& shared(const std::function<void(MySingleton&)>& beforeLaunch = {}) {
        static AppOnStack app(beforeLaunch);
        return app;
    }

    AppDelegate& delegate() { return *delegate_; }
    MySingleton& services() { return MySingleton::instance(); }

  private:
    explicit AppOnStack(const std::function<void(MySingleton&)>& beforeLaunch) {
        foundation::RunLoop::main().bindToCurrentThread();
        foundation::files::setRootDirectory(root_.path());
        foundation::UserDefaults::resetStandard();
        shell::AppConfiguration config = stackConfiguration();
        config.documentsRoot = root_.path().string();
        EXPECT_TRUE(shell::preparePlatform(config, shell::resourcesFolder()).isOk());
        shell::installNeighbours(MySingleton::instance(), config);
        if (beforeLaunch)
            beforeLaunch(MySingleton::instance());
        delegate_ = AppDelegate::create();
        delegate_->didFinishLaunchingWithOptions();
    }

    foundation::testing::TemporaryDirectory root_;
    std::shared_ptr<AppDelegate> delegate_;
};

}  // namespace integration
