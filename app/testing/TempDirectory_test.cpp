#include "app/testing/TempDirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(TempDirectory, IsRemovedWithItsContentsWhenDestroyed) {
    fs::path made;
    {
        TempDirectory dir;
        made = dir.path();
        ASSERT_TRUE(fs::is_directory(made));
        fs::create_directories(made / "Documents" / "inner");
        std::ofstream(made / "Documents" / "inner" / "file") << "x";
    }
    EXPECT_FALSE(fs::exists(made));
}

// A benchmark keeps its world (and the world's folders) to the end of the
// process; the folders still go when the process exits.
TEST(TempDirectoryDeathTest, OneNeverDestroyedIsRemovedWhenTheProcessExits) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDirectory parent;
    const char* before = std::getenv("TMPDIR");
    const std::string previous = before ? before : "";
    setenv("TMPDIR", parent.str().c_str(), 1);
    EXPECT_EXIT(
        {
            auto* leaked = new TempDirectory;
            std::ofstream(leaked->path() / "world.db") << "rows";
            std::exit(fs::exists(leaked->path() / "world.db") ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    if (before)
        setenv("TMPDIR", previous.c_str(), 1);
    else
        unsetenv("TMPDIR");
    EXPECT_TRUE(fs::is_empty(parent.path()));
}

}  // namespace
