/*
 * Checks which addresses checkMediaSource lets through and that decodeAudioFile keeps to the app's
 * own folders. The list of own folders is shared by the whole process, so each test sets it first
 * and empties it at the end.
 */
#include "platform/av/MediaSource.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/av/AudioDecoder.h"
#include "platform/foundation/OwnFiles.h"
#include "platform/foundation/TemporaryDirectory.h"

namespace av {
namespace {

TEST(MediaSourceTest, OnlyWebAddressesAndTheAppsOwnFilesReachLibav) {
    foundation::testing::TemporaryDirectory dir;
    const auto own = dir.path() / "clip.caf";
    std::ofstream(own) << "caff";
    foundation::files::setOwnFolders({dir.path()});
    struct Case {
        std::string address;
        bool allowed;
        bool local;
    };
    // The third column matters only for allowed addresses, as refused ones leave the loop before
    // it is read. The concat and subfile cases name the app's own file on purpose: the wrapper
    // alone must be enough to refuse them.
    const Case cases[] = {
        {"http://files.test/dfs/download/M00/00/01/a.mp4", true, false},
        {"HTTPS://files.test:9110/dfs/download/M00/a.caf", true, false},
        {own.string(), true, true},
        {"file://" + own.string(), true, true},
        {"file:///etc/passwd", false, false},
        {"/etc/passwd", false, false},
        {"concat:" + own.string() + "|" + own.string(), false, false},
        {"subfile,,start,0,end,10,,:" + own.string(), false, false},
        {"pipe:0", false, false},
        {"data:audio/x-caf;base64,Y2FmZg==", false, false},
        {"ftp://files.test/a.caf", false, false},
        {"rtmp://files.test/live", false, false},
        {"http://", false, false},
        {"http://user@evil.test/a.mp4", false, false},
        {"http://files.test/a b.mp4", false, false},
        {"http://files.test/a\r\n.mp4", false, false},
        {"clip.caf", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        auto source = checkMediaSource(c.address);
        ASSERT_EQ(source.isOk(), c.allowed);
        if (!source)
            continue;
        EXPECT_EQ(source->local, c.local);
        EXPECT_STREQ(source->protocols, c.local ? "file" : "http,https,tls,tcp");
        if (c.local)
            EXPECT_EQ(source->url, own.string());
    }
    foundation::files::setOwnFolders({});
}

TEST(MediaSourceTest, SoundFilesAreReadOnlyFromTheAppsOwnFolders) {
    foundation::testing::TemporaryDirectory dir;
    // The own folder is a subfolder, so tone.caf beside it lies outside although both share a
    // parent.
    foundation::files::setOwnFolders({dir.path() / "own"});
    const auto outside = dir.path() / "tone.caf";
    std::ofstream(outside) << "caff";
    auto decoded = decodeAudioFile(outside);
    ASSERT_FALSE(decoded);
    // Four bytes of "caff" would not decode either, so the message is checked to prove that the
    // refusal came from the file's location.
    EXPECT_NE(decoded.status().message().find("not a sound file of the app's"), std::string::npos);
    EXPECT_FALSE(decodeAudioFile("/dev/zero"));
    foundation::files::setOwnFolders({});
}

}  // namespace
}  // namespace av
