// Reading a video while its download writes it: a read waits for bytes still
// to come and wakes on progress, failure or cancel; a file renamed into place
// reads on; the pictures of a fast-start MP4 come before the file is whole,
// the same pictures as from the finished file, never more than the pump's
// bound ahead. A read past the written bytes fetches its block by range
// (bounded), so a video whose index is at its end opens early; the sound is
// decoded in the same pass as the pictures.

#include "platform/video/GrowingFile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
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

// The file server's answers to range requests, from the whole file.
class WholeFileRanges final : public RangeReader {
  public:
    explicit WholeFileRanges(std::string whole) : whole_(std::move(whole)) {}

    foundation::Result<std::string> read(std::uint64_t offset, std::size_t length) override {
        std::unique_lock lock(mutex_);
        ++requests;
        changed_.wait(lock, [&] { return !stalls || cancelled; });
        if (cancelled)
            return foundation::Status::error("cancelled");
        if (fails)
            return foundation::Status::error("HTTP 500");
        if (offset >= whole_.size())
            return std::string();
        return whole_.substr(static_cast<std::size_t>(offset), length);
    }
    void cancel() override {
        std::lock_guard lock(mutex_);
        cancelled = true;
        changed_.notify_all();
    }

    std::atomic<int> requests = 0;
    bool fails = false;
    bool stalls = false;
    bool cancelled = false;

  private:
    std::string whole_;
    std::mutex mutex_;
    std::condition_variable changed_;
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

TEST_F(GrowingFileTest, AReadPastTheWrittenBytesFetchesItsBlockByRangeAndTheBlocksStayBounded) {
    const std::size_t block = GrowingFile::kRangeBlockBytes;
    std::string text(block * (GrowingFile::kRangeCacheBlocks + 4) + 100, '\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>('a' + i % 26);
    DownloadInProgress d = letters(text);
    d.arriveUpTo(1000);
    auto ranges = std::make_shared<WholeFileRanges>(text);
    d.file->setRangeReader(ranges);
    char buffer[64] = {};

    // Far ahead: at once, from one request for its block.
    const std::uint64_t far = text.size() - 60;  // in the last block, of 100 bytes
    ASSERT_EQ(d.file->read(far, buffer, 10), 10);
    EXPECT_EQ(std::string(buffer, 10), text.substr(far, 10));
    EXPECT_EQ(d.file->read(far + 10, buffer, 64), 50) << "up to the block's end, the file's";
    EXPECT_EQ(d.file->read(text.size(), buffer, 10), 0) << "past the end";
    EXPECT_EQ(ranges->requests, 1);

    // Every block once: no more than the bound is kept.
    for (std::uint64_t at = 2 * block; at < text.size(); at += block)
        ASSERT_EQ(d.file->read(at, buffer, 8), 8);
    EXPECT_LE(d.file->rangeCacheBytes(), GrowingFile::kRangeCacheBlocks * block);
    EXPECT_GE(d.file->rangeCacheBytes(), (GrowingFile::kRangeCacheBlocks - 1) * block);

    // Where the download stands, the read still waits for it.
    const int before = ranges->requests;
    auto pending = std::async(std::launch::async, [&] { return d.file->read(1000, buffer, 4); });
    EXPECT_EQ(pending.wait_for(50ms), std::future_status::timeout);
    d.arriveUpTo(1004);
    ASSERT_EQ(pending.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(pending.get(), 4);
    EXPECT_EQ(ranges->requests, before);
}

TEST_F(GrowingFileTest, WhenTheServerWillNotTellTheReadWaitsAndCancelEndsARangeInFlight) {
    DownloadInProgress d = letters(std::string(100000, 'x') + "tail");
    d.arriveUpTo(10);
    auto ranges = std::make_shared<WholeFileRanges>(d.whole);
    ranges->fails = true;
    d.file->setRangeReader(ranges);
    char buffer[8] = {};
    auto pending = std::async(std::launch::async, [&] { return d.file->read(100000, buffer, 4); });
    EXPECT_EQ(pending.wait_for(50ms), std::future_status::timeout) << "waits for the download instead";
    d.arriveUpTo(d.whole.size());
    ASSERT_EQ(pending.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(pending.get(), 4);
    EXPECT_EQ(std::string(buffer, 4), "tail");
    EXPECT_EQ(ranges->requests, 1) << "a failed server is not asked again";

    DownloadInProgress stalled = letters(std::string(100000, 'y'));
    stalled.arriveUpTo(10);
    auto slow = std::make_shared<WholeFileRanges>(stalled.whole);
    slow->stalls = true;
    stalled.file->setRangeReader(slow);
    auto waiting = std::async(std::launch::async, [&] { return stalled.file->read(90000, buffer, 4); });
    EXPECT_EQ(waiting.wait_for(50ms), std::future_status::timeout);
    stalled.file->cancel();
    ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(waiting.get(), -1);
    EXPECT_TRUE(slow->cancelled);
}

// The MP4 muxer's own layout, without "fast start": the pictures first, the
// index after them.
TEST_F(GrowingFileTest, AVideoWithItsIndexAtTheEndPlaysBeforeItIsWholeByReadingItsTail) {
    const auto clip = dir.path() / "tail.mp4";
    // Small enough that libav would read through to the index, not seek.
    ASSERT_TRUE(testing::writeClip(clip.string(), {160, 120, 2.0, 10, 0, true}));
    DownloadInProgress d = download(clip);
    ASSERT_GT(d.whole.find("moov"), d.whole.find("mdat")) << "the index is at the end";
    ASSERT_LT(d.whole.size(), 100'000u);

    // Without range reads the index is out of reach until the end.
    d.arriveUpTo(d.whole.size() / 2);
    {
        FramePump blind(d.file, 160, 120, 4);
        std::this_thread::sleep_for(200ms);
        EXPECT_FALSE(blind.nextTime());
    }
    DownloadInProgress again = download(clip);
    again.arriveUpTo(again.whole.size() / 2);
    auto ranges = std::make_shared<WholeFileRanges>(again.whole);
    again.file->setRangeReader(ranges);
    FramePump pump(again.file, 160, 120, 4, /*withSound=*/true);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!pump.isFull() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(pump.nextTime()) << pump.error().value_or("");
    EXPECT_FALSE(again.file->isComplete());
    EXPECT_GE(ranges->requests, 1);
    EXPECT_LE(again.file->rangeCacheBytes(), GrowingFile::kRangeCacheBlocks * GrowingFile::kRangeBlockBytes);
    EXPECT_TRUE(pump.hasSound());
    EXPECT_GT(pump.soundBuffered(), 0.0) << "the sound comes in the same pass";
}

TEST_F(GrowingFileTest, TheSoundIsDecodedBesideThePicturesAndAllOfItArrives) {
    const auto clip = fastStartClip(2.0);
    DownloadInProgress d = download(clip);
    d.arriveUpTo(d.whole.size() / 2);
    FramePump pump(d.file, 160, 120, 4, /*withSound=*/true);
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (pump.soundBuffered() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    double seconds = 0;
    double expectedStart = 0;
    auto collect = [&] {
        for (const auto& chunk : pump.takeSound()) {
            EXPECT_EQ(chunk.sampleRate, 44100);
            EXPECT_EQ(chunk.channels, 2);
            EXPECT_NEAR(chunk.seconds, expectedStart, 0.03) << "chunks follow one another";
            expectedStart = chunk.seconds + chunk.durationSeconds();
            seconds += chunk.durationSeconds();
        }
    };
    collect();
    EXPECT_GT(seconds, 0.0) << "sound before the file is whole";
    EXPECT_FALSE(d.file->isComplete());
    d.arriveUpTo(d.whole.size());
    d.file->finished(d.partial);
    while (!pump.isDrained() && std::chrono::steady_clock::now() < deadline) {
        pump.take();
        collect();
        std::this_thread::sleep_for(1ms);
    }
    collect();
    EXPECT_NEAR(seconds, 2.0, 0.1);
}

}  // namespace
}  // namespace video
