#include "app/MadeFolders.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/testing/AppTestEnvironment.h"
#include "platform/foundation/testing/ExitRace.h"

namespace {

// A cache clean on a work queue makes its folders through the known list;
// it may still run while the process exits.
TEST(MadeFolders, OutliveTheProcessExit) {
    AppTestEnvironment env;
    const std::string folder = (std::filesystem::path(env.documents()) / "made").string();
    foundation::testing::expectUsableWhileExiting(
        [folder] { (void)madefolders::ensure(folder); },
        [folder] {
            madefolders::forgetAll();
            (void)madefolders::ensure(folder);
        });
}

}  // namespace
