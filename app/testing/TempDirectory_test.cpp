#include "app/testing/TempDirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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

// Every folder made under `dir`, at any depth.
std::vector<std::string> madeFoldersIn(const fs::path& dir) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.path().filename().string().rfind("kovara-app-", 0) == 0)
            found.push_back(entry.path().string());
    return found;
}

// A benchmark keeps its world (and the world's folders) to the end of the
// process, and a settings write queued for a test's folder may make it again
// after the test: such folders still go when the process exits. The child
// process runs this test again from its start, so every folder here is made
// under a plain folder of its own, not under one that would go anyway.
TEST(TempDirectoryDeathTest, FoldersLeftBehindAreRemovedWhenTheProcessExits) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string pattern = (fs::temp_directory_path() / "exit-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path outer = pattern;
    const char* before = std::getenv("TMPDIR");
    const std::string previous = before ? before : "";
    setenv("TMPDIR", outer.c_str(), 1);
    EXPECT_EXIT(
        {
            auto* leaked = new TempDirectory;
            std::ofstream(leaked->path() / "world.db") << "rows";
            fs::path late;
            {
                TempDirectory test;
                late = test.path();
            }
            fs::create_directories(late / "Documents" / "Vesko-SynInfoPlist");
            std::exit(fs::exists(leaked->path() / "world.db") ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    if (before)
        setenv("TMPDIR", previous.c_str(), 1);
    else
        unsetenv("TMPDIR");
    EXPECT_EQ(madeFoldersIn(outer), std::vector<std::string>{});
    std::error_code ec;
    fs::remove_all(outer, ec);
}

}  // namespace
