#pragma once
// A snapshot comparison as a test assertion, for EXPECT_TRUE: the view laid
// out, drawn and compared with "<test data>/snapshots/<name>.png"; on a
// mismatch the message says why.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/render/testing/Snapshot.h"
#include "platform/ui/View.h"

namespace render::testing {

inline ::testing::AssertionResult snapshotMatches(ui::View& view,
                                                  const std::filesystem::path& testData,
                                                  const std::string& name, double scale = 0) {
    view.layoutIfNeeded();
    const auto status = matchesSnapshot(view, testData / "snapshots" / (name + ".png"), scale);
    if (status)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << status.message();
}

}  // namespace render::testing
