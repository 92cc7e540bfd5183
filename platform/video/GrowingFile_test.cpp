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
#include <iterator>
#include <thread>

#include "platform/foundation/TemporaryDirectory.h"
#include "platform/video/FramePump.h"
#include "platform/video/Video.h"
#include "platform/video/VideoFrameReader.h"
#include "platform/video/testing/TestClips.h"

namespace video {
namespace {

using namespace std::chrono_literals;

std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Appends bytes to the partial file the way a download does.
struct Download {
    std::filesystem::path partial;
    std::shared_ptr<GrowingFile> file = std::make_shared<GrowingFile>(partial);
    std::string whole;
    std::size_t written = 0;

    void writeUpTo(std::size_t end) {
        std::ofstream out(partial, std::ios::binary | std::ios::app);
        out.write(whole.data() + written, static_cast<std::streamsize>(end - written));
        out.close();
        written = end;
        file->grew(written, whole.size());
    }
};

class GrowingFileTest : public ::testing::Test {
  protected:
    // A fast-start MP4 (the index before the pictures), as the phones send.
    std::filesystem::path fastStartClip(double seconds = 2.0) {
        const auto source = dir.path() / "source.mov";
        EXPECT_TRUE(testing::writeClip(source.string(), {320, 240, seconds, 15, 0, true}));
        const auto clip = dir.path() / "clip.mp4";
        EXPECT_TRUE(exportMp4(source.string(), clip.string()));
        return clip;
    }
    Download download(const std::filesystem::path& clip) {
        Download d{dir.path() / "download.part"};
        d.whole = readAll(clip);
        return d;
    }
    foundation::testing::TemporaryDirectory dir;
};

TEST_F(GrowingFileTest, AReadWaitsForTheBytesAndWakesOnEachWayTheDownloadEnds) {
    struct Case {
        const char* name;
        std::function<void(Download&)> then;
        long expected;
    };
    const std::vector<Case> cases = {
        {"more bytes", [](Download& d) { d.writeUpTo(8); }, 4},
        {"failed", [](Download& d) { d.file->failed("HTTP 500"); }, -1},
        {"cancelled", [](Download& d) { d.file->cancel(); }, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir.path() / "download.part");
        Download d{dir.path() / "download.part"};
        d.whole = "0123456789";
        d.writeUpTo(4);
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
    Download d{dir.path() / "download.part"};
    d.whole = std::string(1000, 'x') + "tail";
    d.writeUpTo(500);
    char buffer[2000];
    ASSERT_EQ(d.file->read(0, buffer, 100), 100);  // opened while partial
    d.writeUpTo(d.whole.size());
    const auto placed = dir.path() / "video_1.mp4";
    std::filesystem::rename(d.partial, placed);
    d.file->finished(placed);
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
    Download d = download(clip);
    d.writeUpTo(d.whole.size() / 2);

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
        d.writeUpTo(d.whole.size());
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
        Download d = download(clip);
        d.writeUpTo(200);  // not even the index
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
    std::filesystem::remove(dir.path() / "download.part");
    Download d = download(clip);
    d.writeUpTo(d.whole.size() / 3);
    auto pump = std::make_unique<FramePump>(d.file, 160, 120, 2);
    std::this_thread::sleep_for(20ms);
    pump.reset();  // returns although a read waits for bytes that never come
    SUCCEED();
}

}  // namespace
}  // namespace video
