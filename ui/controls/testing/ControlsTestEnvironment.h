#pragma once
// What a test of the shared controls runs in: the toolkit's test
// environment (virtual clock, fixed-metrics text, 320 x 568 screen), the
// stand-in pictures of testdata/resources, and a visible window whose root
// view hosts the control under test. Snapshot tests swap the fixed metrics
// for the app's one font so that they draw real text.

#include <filesystem>
#include <memory>

#include "platform/media/ImageResources.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/TouchSynthesizer.h"
#include "platform/ui/testing/UiTestEnvironment.h"

namespace controls::testing {

inline std::filesystem::path resourcesFolder() {
    return std::filesystem::path(APP_SOURCE_DIR) / "ui/controls/testdata/resources";
}

inline std::filesystem::path snapshotPath(const std::string& name) {
    return std::filesystem::path(APP_SOURCE_DIR) / "ui/controls/testdata/snapshots" /
           (name + ".png");
}

class ControlsTestEnvironment {
  public:
    explicit ControlsTestEnvironment(ui::Size screen = {320, 568}) : ui_(screen) {
        auto& resources = media::ImageResources::shared();
        previousFolder_ = resources.folder();
        previousScale_ = resources.screenScale();
        resources.reset(resourcesFolder(), 2);
        root_ = std::make_shared<ui::ViewController>();
        window_ = ui_.showWindow(root_);
    }
    ~ControlsTestEnvironment() {
        window_.reset();
        root_.reset();
        media::ImageResources::shared().reset(previousFolder_, previousScale_);
    }
    ControlsTestEnvironment(const ControlsTestEnvironment&) = delete;
    ControlsTestEnvironment& operator=(const ControlsTestEnvironment&) = delete;

    ui::testing::UiTestEnvironment& ui() { return ui_; }
    void advance(double seconds) { ui_.advance(seconds); }
    ui::Window& window() { return *window_; }
    ui::ViewController& root() { return *root_; }
    // The root view, filling the window.
    ui::View& host() { return *root_->view(); }

  private:
    ui::testing::UiTestEnvironment ui_;
    std::filesystem::path previousFolder_;
    double previousScale_ = 2;
    std::shared_ptr<ui::ViewController> root_;
    std::shared_ptr<ui::Window> window_;
};

}  // namespace controls::testing
