#pragma once
// Base of the snapshot tests: the controls' test environment with the app's
// one font installed before any control is built, since the controls lay
// themselves out from measured text.

#include <gtest/gtest.h>

#include "platform/render/PangoTextMeasurer.h"
#include "platform/render/testing/Snapshot.h"
#include "ui/controls/testing/ControlsTestEnvironment.h"

namespace controls::testing {

class SnapshotTest : public ::testing::Test {
  protected:
    // Draws `view` and compares it with testdata/snapshots/<name>.png.
    ::testing::AssertionResult matches(ui::View& view, const std::string& name) {
        auto status = render::testing::matchesSnapshot(view, snapshotPath(name));
        if (status) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << status.message();
    }

    ControlsTestEnvironment env_;
    ui::ScopedTextMeasurer font_{render::PangoTextMeasurer::create().value()};
};

}  // namespace controls::testing
