// Probing, first frames and the MP4 export over clips made on the spot.

#include "platform/video/Video.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <thread>

#include "platform/foundation/OwnFiles.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TemporaryDirectory.h"
#include "platform/video/VideoFrameReader.h"
#include "platform/video/testing/TestClips.h"

namespace video {
namespace {

// A file that cannot be opened gives an empty string, not an error, so the searches through the
// result then find nothing and the assertions on them fail.
std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class VideoTest : public ::testing::Test {
  protected:
    // Checks with EXPECT rather than ASSERT, since an ASSERT can only return from a function
    // without a value. A clip that could not be written therefore marks the test failed, but the
    // path still comes back. The extension in `name` picks the container, and a name used twice in
    // one test overwrites the earlier clip.
    std::filesystem::path clip(const std::string& name, const testing::ClipSpec& spec) {
        const auto path = dir.path() / name;
        const auto written = testing::writeClip(path.string(), spec);
        EXPECT_TRUE(written) << written.message();
        return path;
    }
    foundation::testing::TemporaryDirectory dir;
};

TEST_F(VideoTest, ExportMakesAFastStartMp4OfMediumSizeKeepingRotationAndSound) {
    // The values are width, height, seconds, frames a second, rotation and sound, in the order of
    // ClipSpec.
    const auto source = clip("IMG_0001.MOV", {1280, 720, 1.0, 30, 90, true});
    const auto target = dir.path() / "Video-out.mp4";
    const auto status = exportMp4(source.string(), target.string());
    ASSERT_TRUE(status) << status.message();

    auto info = probe(target.string());
    ASSERT_TRUE(info) << info.status().message();
    EXPECT_EQ(info->videoCodec, "mpeg4");
    EXPECT_EQ(info->audioCodec, "aac");
    EXPECT_NE(info->container.find("mp4"), std::string::npos);
    // The size is that of the stored picture, before turning: 1280x720 halves to 640x360, and the
    // 90 degrees stay a note beside it. An export that turned the pixels themselves would give
    // 360x640 and rotation 0.
    EXPECT_EQ(info->width, 640);
    EXPECT_EQ(info->height, 360);
    EXPECT_EQ(info->rotation, 90);
    EXPECT_NEAR(info->duration, 1.0, 0.1);
    // The index comes before the media data, so a download plays at once.
    const std::string bytes = readAll(target);
    const auto moov = bytes.find("moov");
    const auto mdat = bytes.find("mdat");
    ASSERT_NE(moov, std::string::npos);
    ASSERT_NE(mdat, std::string::npos);
    EXPECT_LT(moov, mdat);
}

// The expected sizes agree with a 640x480 box, turned on its side for portrait clips, that shrinks
// and does not enlarge. For 642x482 the height is the tighter limit: 642 * 480 / 482 is 639.3,
// which becomes the even number 638, as 4:2:0 pictures halve both sides for colour.
TEST_F(VideoTest, ExportSizes) {
    struct Case {
        int w, h;
        int ow, oh;
    };
    for (const Case& c : {Case{320, 240, 320, 240}, Case{1920, 1080, 640, 360}, Case{720, 1280, 360, 640},
                          Case{642, 482, 638, 480}}) {
        const auto source = clip("in.mp4", {c.w, c.h, 0.2, 10, 0, false});
        // Both names are the same on every pass, so from the second case on the export has to
        // replace a file that is already there.
        const auto target = dir.path() / "out.mp4";
        ASSERT_TRUE(exportMp4(source.string(), target.string()));
        auto info = probe(target.string());
        ASSERT_TRUE(info);
        EXPECT_EQ(info->width, c.ow) << c.w << "x" << c.h;
        EXPECT_EQ(info->height, c.oh) << c.w << "x" << c.h;
        EXPECT_FALSE(info->hasAudio);
    }
}

// A turned clip swaps its sides, so 320x240 comes out as 240x320. The large one shrinks by
// 800/1920, which takes 1080 to 450; the small ones keep their size.
TEST_F(VideoTest, FirstFrameIsUprightRedAndFitsTheBox) {
    struct Case {
        testing::ClipSpec spec;
        int w, h;
    };
    for (const Case& c : {Case{{320, 240, 0.3, 10, 0, false}, 320, 240},
                          Case{{320, 240, 0.3, 10, 90, false}, 240, 320},
                          Case{{1920, 1080, 0.2, 10, 0, false}, 800, 450}}) {
        const auto source = clip("c.mov", c.spec);
        auto image = firstFrame(source.string());
        ASSERT_TRUE(image) << image.status().message();
        EXPECT_EQ(image->pixelWidth(), c.w);
        EXPECT_EQ(image->pixelHeight(), c.h);
        // The clip's top half (its upright right half when turned) is red.
        const int x = c.spec.rotation == 90 ? c.w * 3 / 4 : c.w / 2;
        // The point lies in the middle of the red half, far from the edge where compression mixes
        // colours: (160, 60) in the 320x240 picture, (180, 160) in the 240x320 one.
        const int y = c.spec.rotation == 90 ? c.h / 2 : c.h / 4;
        const std::uint32_t p = image->pixel(x, y);
        // The bounds are loose because the colour has been through a lossy encoder and a
        // conversion from YUV, so exact 255 and 0 cannot be expected.
        EXPECT_GT(media::redOf(p), 200) << std::hex << p;
        EXPECT_LT(media::greenOf(p), 60) << std::hex << p;
        EXPECT_EQ(media::alphaOf(p), 255);
    }
}

TEST_F(VideoTest, WhatIsNoVideoFailsAndLeavesNoFile) {
    // The name promises a video and the content is plain text, so the answer has to come from the
    // bytes and not from the extension.
    const auto text = dir.path() / "notes.mp4";
    std::ofstream(text) << "this is not a video";
    const auto target = dir.path() / "out.mp4";
    EXPECT_FALSE(exportMp4(text.string(), target.string()));
    // A failed export must not leave a partial target behind that a caller could take for a
    // finished one.
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_FALSE(firstFrame(text.string()));
    EXPECT_FALSE(probe((dir.path() / "missing.mov").string()));
    // A sound file holds no picture.
    const auto sound = dir.path() / "tone.m4a";
    std::filesystem::copy_file(clip("tone.mp4", {64, 64, 0.2, 10, 0, true}), sound);
    const auto wrong = dir.path() / "into" / "missing-folder" / "out.mp4";
    EXPECT_FALSE(exportMp4(sound.string(), wrong.string()));
}

// Addresses a reply could name: libav opens none of them, whether the app's
// own folders are set (the app) or not (a tool).
TEST_F(VideoTest, HostileAddressesOpenNothing) {
    // A real, playable clip: the addresses that wrap its path cannot fail merely because the file
    // is missing, and the same clip must still open when named plainly.
    const auto own = clip("own.mp4", {64, 48, 0.2, 10, 0, false});
    // A concat list among the app's own files names a clip outside them.
    const auto outside = clip("outside.mp4", {64, 48, 0.2, 10, 0, false});
    const auto list = dir.path() / "list.mp4";
    std::ofstream(list) << "ffconcat version 1.0\nfile 'outside.mp4'\n";
    const std::string hostile[] = {
        "file:///etc/passwd",
        "/etc/passwd",
        "/dev/zero",
        "concat:" + own.string() + "|" + own.string(),
        "subfile,,start,0,end,100,,:" + own.string(),
        "pipe:0",
        "data:video/mp4;base64,AAAA",
        "own.mp4",  // relative: wherever the program happens to run
        "ftp://example.com/a.mp4",
        "http://" ,
        "http://host/a b.mp4",
        list.string(),
    };
    for (bool ownFoldersSet : {false, true}) {
        // An empty list stands for folders that are not set. The setting is shared by the whole
        // program, so it outlasts this loop and the test.
        foundation::files::setOwnFolders(ownFoldersSet ? std::vector{dir.path()}
                                                       : std::vector<std::filesystem::path>{});
        for (const std::string& address : hostile) {
            // The failures of all passes come from the same few lines; the trace says which
            // address and which setting was in force.
            SCOPED_TRACE(address + (ownFoldersSet ? " (own folders set)" : ""));
            EXPECT_FALSE(probe(address));
            EXPECT_FALSE(firstFrame(address));
            EXPECT_FALSE(VideoFrameReader::open(address, 64, 64));
        }
        // The app's own file plays, by path and by address.
        EXPECT_TRUE(probe(own.string()));
        EXPECT_TRUE(probe("file://" + own.string()));
    }
    // Outside the own folders nothing local opens, not even a real clip.
    foundation::files::setOwnFolders({dir.path() / "cache"});
    EXPECT_FALSE(probe(own.string()));
    // Puts the shared setting back, or later tests in the same process could not open their clips.
    // The checks above are EXPECTs, so a failing one does not skip this line.
    foundation::files::setOwnFolders({});
}

TEST_F(VideoTest, TheExporterWorksOffTheAskingThreadAndAnswersOnTheReplyQueue) {
    const auto source = clip("c.mov", {320, 240, 0.5, 15, 0, true});
    const auto target = dir.path() / "Video-1.mp4";
    VideoExporter exporter;
    std::thread::id worker;
    // Queued ahead of the export to note which thread serves the queue; `worker` is read only
    // after the export's answer has come.
    exporter.queue()->async([&] { worker = std::this_thread::get_id(); });
    std::optional<foundation::Status> result;
    // The callback writes to a local by reference, so the test has to wait for the answer before
    // it leaves this scope.
    exporter.exportMp4(source.string(), target.string(), [&](foundation::Status s) { result = s; });
    EXPECT_FALSE(result) << "the call returns before the export ends";
    // The answer is delivered while the main run loop turns, hence the wait here. An ASSERT,
    // because the next line dereferences `result`.
    ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(*result) << result->message();
    EXPECT_NE(worker, std::this_thread::get_id());
    EXPECT_TRUE(std::filesystem::exists(target));

    std::optional<foundation::Result<media::Image>> still;
    // Reads the file the export just made, so it can only be asked for after that export has
    // ended.
    exporter.firstFrame(target.string(), [&](foundation::Result<media::Image> r) { still = r; });
    ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return still.has_value(); }));
    ASSERT_TRUE(*still);
    EXPECT_EQ((*still)->pixelWidth(), 320);
}

TEST_F(VideoTest, TheFrameReaderGivesEveryPictureInOrderWithItsTime) {
    const auto source = clip("c.mp4", {320, 240, 1.0, 10, 0, false});
    // The width decides the scale: 160/320 is one half, so 320x240 becomes 160x120 in the square
    // box.
    auto reader = VideoFrameReader::open(source.string(), 160, 160);
    ASSERT_TRUE(reader) << reader.status().message();
    EXPECT_NEAR((*reader)->frameRate(), 10, 0.01);
    std::vector<double> times;
    while (auto frame = (*reader)->next()) {
        EXPECT_EQ(frame->image.pixelWidth(), 160);
        EXPECT_EQ(frame->image.pixelHeight(), 120);
        times.push_back(frame->seconds);
    }
    // Debian's MPEG-4 decoder keeps back the last picture of this ten-frame
    // clip at the end of the stream (every packet is read and sent, the flush
    // answers end of stream), so nine or ten pictures come out.
    ASSERT_GE(times.size(), 9u);
    ASSERT_LE(times.size(), 10u);
    EXPECT_DOUBLE_EQ(times.front(), 0);
    // Ten frames a second put picture n at n/10 seconds: the last is at 0.9 when ten come out and
    // at 0.8 when nine do.
    EXPECT_NEAR(times.back(), 0.1 * static_cast<double>(times.size() - 1), 1e-6);
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
    // Asking again after the end keeps answering with nothing.
    EXPECT_FALSE((*reader)->next());
}

}  // namespace
}  // namespace video
