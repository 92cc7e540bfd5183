#pragma once
// The fixture of the account screens' snapshot tests: the app's font, a
// screen shown pushed over a root as the sign-in navigation does, and the
// window compared with the reference pictures in testdata/snapshots
// (UPDATE_SNAPSHOTS=1 rewrites them).

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "account/testing/AccountTest.h"
#include "platform/render/PangoTextMeasurer.h"
#include "platform/render/testing/Snapshot.h"
#include "platform/ui/NavigationController.h"

namespace account::testing {

class AccountSnapshotTest : public AccountTest {
  protected:
    AccountSnapshotTest() : font_(render::PangoTextMeasurer::create().value()) {}

    ::testing::AssertionResult matches(const std::string& name) {
        window->endEditing(true);
        ui.advance(1);
        window->layoutIfNeeded();
        auto status = render::testing::matchesSnapshot(
            *window, std::filesystem::path(APP_TEST_DATA_DIR) / "snapshots" / (name + ".png"));
        if (status)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << status.message();
    }
    // Shows `screen` pushed over a root, as the sign-in navigation does.
    std::shared_ptr<ui::NavigationController> show(std::shared_ptr<ui::ViewController> screen) {
        auto nav = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
        nav->pushViewController(std::move(screen), false);
        window = ui.showWindow(nav);
        ui.advance(1);
        return nav;
    }

    ui::ScopedTextMeasurer font_;
    std::shared_ptr<ui::Window> window;
};

}  // namespace account::testing
