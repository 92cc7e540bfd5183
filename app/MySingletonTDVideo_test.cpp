// The singleton's video operations: names of their own, answers on the reply
// queue, and no answer but "nothing" for a missing source or folder.

#include "app/MySingletonTDVideo.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/testing/AppTestEnvironment.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TemporaryDirectory.h"
#include "platform/video/testing/TestClips.h"

namespace {

TEST(TDVideo, ReservedNamesNeverRepeat) {
    foundation::testing::TemporaryDirectory dir;
    const std::string folder = (dir.path() / "videos").string();
    EXPECT_EQ(MySingletonTDVideo::reserveUniqueFileName(folder, "Video-x", ".mp4"), "Video-x.mp4");
    // The first call left an empty Video-x.mp4 behind, which is enough to take the name though no
    // video was written.
    EXPECT_EQ(MySingletonTDVideo::reserveUniqueFileName(folder, "Video-x", ".mp4"), "Video-x-2.mp4");
    EXPECT_EQ(MySingletonTDVideo::reserveUniqueFileName(folder, "Video-x", ".mp4"), "Video-x-3.mp4");
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(folder) / "Video-x-2.mp4"));
    // No folder can be created under /proc, so the open fails and the name is empty.
    EXPECT_EQ(MySingletonTDVideo::reserveUniqueFileName("/proc/no-such/folder", "a", ".mp4"), "");
}

TEST(TDVideo, ExportAnswersWithTheNameOrNothing) {
    AppTestEnvironment env;
    foundation::testing::TemporaryDirectory dir;
    struct Case {
        std::string source;
        std::string folder;
        bool named;
    };
    const std::string clip = (dir.path() / "IMG_1.MOV").string();
    ASSERT_TRUE(video::testing::writeClip(clip, {160, 120, 0.3, 10, 0, true}));
    for (const Case& c : {Case{"", dir.path().string(), false}, Case{clip, "", false},
                          Case{"file://" + clip, (dir.path() / "out").string(), true},
                          Case{(dir.path() / "missing.mov").string(), (dir.path() / "none").string(), false}}) {
        int calls = 0;
        std::optional<std::string> name;
        env.app().encodeVideoBySourceURL(c.source, c.folder, [&](const std::optional<std::string>& n) {
            ++calls;
            name = n;
        });
        // The export answers through the main queue, so the main loop has to run here before the
        // result can be checked.
        ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return calls > 0; })) << c.source;
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(name.has_value(), c.named) << c.source << " -> " << c.folder;
        if (name) {
            // Only the ends of the name are compared, since the middle is the current time. A
            // merely reserved file has size 0, so a larger one shows that the export wrote to it.
            EXPECT_TRUE(name->starts_with("Video-"));
            EXPECT_TRUE(name->ends_with(".mp4"));
            EXPECT_GT(std::filesystem::file_size(std::filesystem::path(c.folder) / *name), 0u);
        } else if (c.folder.ends_with("none")) {
            // A failed export leaves no file behind.
            EXPECT_TRUE(std::filesystem::is_empty(c.folder)) << c.folder;
        }
    }
}

}  // namespace
