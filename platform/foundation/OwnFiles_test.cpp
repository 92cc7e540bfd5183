#include "platform/foundation/OwnFiles.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/foundation/TemporaryDirectory.h"

namespace foundation::files {
namespace {

namespace fs = std::filesystem;

TEST(OwnFilesTest, OnlyRegularFilesInsideTheOwnFoldersCount) {
    testing::TemporaryDirectory dir;
    const fs::path own = dir.path() / "own";
    const fs::path sibling = dir.path() / "own2";  // shares the folder's name as a prefix
    fs::create_directories(own / "Caches");
    fs::create_directories(sibling);
    std::ofstream(own / "Caches" / "clip.mp4") << "x";
    std::ofstream(sibling / "clip.mp4") << "x";
    std::ofstream(dir.path() / "outside.mp4") << "x";
    fs::create_symlink(dir.path() / "outside.mp4", own / "link.mp4");
    fs::create_symlink("/etc/passwd", own / "passwd");

    setOwnFolders({own});
    struct Case {
        std::string address;
        bool own;
    };
    const Case cases[] = {
        {(own / "Caches" / "clip.mp4").string(), true},
        {"file://" + (own / "Caches" / "clip.mp4").string(), true},
        {(own / "Caches" / ".." / "Caches" / "clip.mp4").string(), true},
        {(own / ".." / "outside.mp4").string(), false},
        {(sibling / "clip.mp4").string(), false},
        {(own / "link.mp4").string(), false},  // a link leading out
        {(own / "passwd").string(), false},
        {(own / "Caches").string(), false},  // a folder
        {"file:///etc/passwd", false},
        {"/dev/null", false},
        {"Caches/clip.mp4", false},  // relative
        {"file://" + (own / "Caches" / "clip.mp4\n").string(), false},
        {"http://files.test/dfs/download/M00/a.mp4", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(!ownFileAt(c.address).empty(), c.own);
    }

    // Without own folders (a test, a tool) any regular file counts, still no device.
    setOwnFolders({});
    EXPECT_FALSE(ownFileAt((dir.path() / "outside.mp4").string()).empty());
    EXPECT_TRUE(ownFileAt("/dev/null").empty());
}

}  // namespace
}  // namespace foundation::files
