// Reading a video while its download writes it: a read waits for bytes still
// to come and wakes on progress, failure or cancel; a file renamed into place
// reads on; the pictures of a fast-start MP4 come before the file is whole,
// the same pictures as from the finished file, never more than the pump's
// bound ahead.

#include "platform/video/GrowingFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include "platform/foundation/TemporaryDirectory.h"
#include "platform/video/FramePump.h"
#include "platform/video/Video.h"
#include "platform/video/VideoFrameReader.h"
#include "platform/video/testing/DownloadInProgress.h"

namespace video {
namespace {

using namespace std::chrono_literals;

using testing::DownloadInProgress;

class GrowingFileTest : public ::testing::Test {
  protected:
    // A fast-start MP4 (the index before the pictures), as the phones send.
    std::filesystem::path fastStartClip(double seconds = 2.0) {
        const auto clip = dir.path() / "clip.mp4";
        EXPECT_TRUE(testing::writeFastStartClip(clip, {320, 240, seconds, 15, 0, true}));
        return clip;
    }
    DownloadInProgress download(const std::filesystem::path& clip) {
        std::filesystem::remove(dir.path() / "download.part");
        return DownloadInProgress(dir.path() / "download.part", clip);
    }
    // A download of a few letters.
    DownloadInProgress letters(const std::string& text) {
        const auto source = dir.path() / "letters.txt";
        std::ofstream(source, std::ios::binary) << text;
        return download(source);
    }
    foundation::testing::TemporaryDirectory dir;
};

TEST_F(GrowingFileTest, AReadWaitsForTheBytesAndWakesOnEachWayTheDownloadEnds) {
    struct Case {
        const char* name;
        std::function<void(DownloadInProgress&)> then;
        long expected;
    };
    const std::vector<Case> cases = {
        {"more bytes", [](DownloadInProgress& d) { d.arriveUpTo(8); }, 4},
        {"failed", [](DownloadInProgress& d) { d.file->failed("HTTP 500"); }, -1},
        {"cancelled", [](DownloadInProgress& d) { d.file->cancel(); }, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DownloadInProgress d = letters("0123456789");
        d.arriveUpTo(4);
        char buffer[16] = {};
        EXPECT_EQ(d.file->read(0, buffer, 4), 4);
        EXPECT_FALSE(d.file->isAvailable(4));
        auto pending = std::async(std::launch::async, [&] { return d.file->read(4, buffer, 4); });
        EXPECT_EQ(pending.wait_for(50ms), std::future_status::timeout) << "waits for the bytes";
        c.then(d);
        ASSERT_EQ(pending.wait_for(5s), std::future_status::ready);
        EXPECT_EQ(pending.get(), c.expected);
    }
}

TEST_F(GrowingFileTest, TheFileRenamedIntoPlaceReadsOnToItsEnd) {
    DownloadInProgress d = letters(std::string(1000, 'x') + "tail");
    d.arriveUpTo(500);
    char buffer[2000];
    ASSERT_EQ(d.file->read(0, buffer, 100), 100);  // opened while partial
    const auto placed = dir.path() / "video_1.mp4";
    d.complete(placed);
    EXPECT_EQ(d.file->read(1000, buffer, sizeof buffer), 4);
    EXPECT_EQ(std::string(buffer, 4), "tail");
    EXPECT_EQ(d.file->read(1004, buffer, sizeof buffer), 0);

    // Finished before the first read: the file in its place.
    GrowingFile late(dir.path() / "gone.part");
    late.finished(placed);
    EXPECT_EQ(late.read(0, buffer, 4), 4);
    EXPECT_EQ(late.totalSize(), d.whole.size());
}

TEST_F(GrowingFileTest, PicturesComeBeforeTheFileIsWholeAndMatchTheFinishedFile) {
    const auto clip = fastStartClip(2.0);
    DownloadInProgress d = download(clip);
    d.arriveUpTo(d.whole.size() / 2);

    FramePump pump(d.file, 160, 120, 4);
    // The first half holds the index and the first pictures.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!pump.isFull() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(pump.nextTime()) << pump.error().value_or("");
    EXPECT_FALSE(pump.readingEnded());
    EXPECT_LE(pump.buffered(), 4) << "never more than the bound ahead";

    // Taking them as the player does, while the rest arrives.
    std::vector<double> times;
    std::thread rest([&] {
        std::this_thread::sleep_for(20ms);
        d.arriveUpTo(d.whole.size());
        d.file->finished(d.partial);
    });
    while (!pump.isDrained() && std::chrono::steady_clock::now() < deadline + 10s) {
        if (auto frame = pump.take()) {
            EXPECT_FALSE(frame->image.isNull());
            times.push_back(frame->seconds);
        } else {
            std::this_thread::sleep_for(1ms);
        }
        EXPECT_LE(pump.buffered(), 4);
    }
    rest.join();

    auto reader = VideoFrameReader::open(clip.string(), 160, 120);
    ASSERT_TRUE(reader);
    std::vector<double> expected;
    while (auto frame = (*reader)->next())
        expected.push_back(frame->seconds);
    EXPECT_EQ(times, expected);
    EXPECT_FALSE(pump.error());
}

TEST_F(GrowingFileTest, AFailedDownloadEndsThePumpAndClosingItWhileWaitingReturns) {
    const auto clip = fastStartClip(1.0);
    {
        DownloadInProgress d = download(clip);
        d.arriveUpTo(200);  // not even the index
        FramePump pump(d.file, 160, 120);
        std::this_thread::sleep_for(20ms);
        EXPECT_FALSE(pump.nextTime());
        d.file->failed("HTTP 404");
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (!pump.readingEnded() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(2ms);
        EXPECT_TRUE(pump.isDrained());
        EXPECT_TRUE(pump.error());
    }
    DownloadInProgress d = download(clip);
    d.arriveUpTo(d.whole.size() / 3);
    auto pump = std::make_unique<FramePump>(d.file, 160, 120, 2);
    std::this_thread::sleep_for(20ms);
    pump.reset();  // returns although a read waits for bytes that never come
    SUCCEED();
}

}  // namespace
}  // namespace video
