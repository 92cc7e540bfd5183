// The picture download-and-cache service against the stack's devserver: a
// picture uploaded through the file proxy comes back once for two views that
// ask together, lands in the disk cache, and a missing address is tried
// again before it fails.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "platform/foundation/TemporaryDirectory.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/ImageDownloadCache.h"
#include "platform/media/SampleMedia.h"
#include "tests/integration/StackFixture.h"
#include "tests/integration/media/FileProxyUpload.h"

namespace {

// The real fetcher, counted.
class CountingFetcher : public media::ImageFetcher {
  public:
    std::atomic<int> fetches{0};
    std::function<void()> fetch(const std::string& url, Progress progress, Done done) override {
        ++fetches;
        return inner_->fetch(url, std::move(progress), std::move(done));
    }

  private:
    std::shared_ptr<media::ImageFetcher> inner_ = media::httpImageFetcher();
};

class PictureDownload : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!integration::stack().hasDevserver()) GTEST_SKIP() << "devserver not built";
        base_ = integration::stack().httpBase;
    }

    std::string uploadPicture() {
        return integration::uploadToFileProxy(
            base_, *media::jpegRepresentation(media::samplePicture(640, 480, 9), 0.85), "photo.jpg");
    }

    // Waits until `n` completions came.
    void waitFor(int n) {
        std::unique_lock lock(mutex_);
        done_.wait_for(lock, std::chrono::seconds(30), [&] { return results_ >= n; });
    }
    media::ImageDownloadCache::Completion record(int& ok) {
        return [this, &ok](foundation::Result<media::Image> image) {
            std::lock_guard lock(mutex_);
            ok += image.isOk() && image->pixelWidth() == 640;
            ++results_;
            done_.notify_all();
        };
    }

    std::string base_;
    foundation::testing::TemporaryDirectory dir_;
    foundation::QueuePtr queue_ = foundation::DispatchQueue::serial("pictures.test");
    std::mutex mutex_;
    std::condition_variable done_;
    int results_ = 0;
};

TEST_F(PictureDownload, TwoViewsShareOneDownloadThatLandsOnDisk) {
    const std::string url = uploadPicture();
    ASSERT_FALSE(url.empty());
    auto fetcher = std::make_shared<CountingFetcher>();
    media::ImageDownloadCache::Options options;
    options.diskFolder = dir_ / "cache";
    media::ImageDownloadCache cache(options, fetcher, queue_);
    int ok = 0, a = 0, b = 0;
    std::atomic<std::uint64_t> lastTotal{0};
    cache.load(&a, url, record(ok), [&](std::uint64_t, std::uint64_t total) { lastTotal = total; });
    cache.load(&b, url, record(ok));
    waitFor(2);
    EXPECT_EQ(ok, 2);
    EXPECT_EQ(fetcher->fetches, 1);
    EXPECT_TRUE(cache.isOnDisk(url));

    // Another process start: the disk answers, the network is not asked.
    media::ImageDownloadCache again(options, fetcher, queue_);
    again.load(&a, url, record(ok));
    waitFor(3);
    EXPECT_EQ(ok, 3);
    EXPECT_EQ(fetcher->fetches, 1);
}

TEST_F(PictureDownload, AMissingPictureIsTriedAgainThenFails) {
    auto fetcher = std::make_shared<CountingFetcher>();
    media::ImageDownloadCache::Options options;
    options.diskFolder = dir_ / "cache";
    options.retryDelay = std::chrono::milliseconds(20);
    media::ImageDownloadCache cache(options, fetcher, queue_);
    int ok = 0, view = 0;
    cache.load(&view, base_ + "dfs/download/M00/00/00/nothing-here.jpg", record(ok));
    waitFor(1);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(fetcher->fetches, options.maxAttempts);
}

}  // namespace
