#include "platform/media/ImageDownloadCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/TemporaryDirectory.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/SampleMedia.h"

namespace media {
namespace {

// Records fetches; the test answers them.
class FakeFetcher : public ImageFetcher {
  public:
    struct Call {
        std::string url;
        Progress progress;
        Done done;
        bool cancelled = false;
    };
    std::function<void()> fetch(const std::string& url, Progress progress, Done done) override {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::make_shared<Call>(Call{url, progress, done}));
        auto call = calls_.back();
        changed_.notify_all();
        return [call] {
            call->cancelled = true;
            call->done(foundation::Status::error("cancelled"));
        };
    }
    std::shared_ptr<Call> waitForCall(std::size_t n) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(5), [&] { return calls_.size() >= n; });
        return calls_.size() >= n ? calls_[n - 1] : nullptr;
    }
    std::size_t count() {
        std::lock_guard lock(mutex_);
        return calls_.size();
    }

    // Each call's answer holds the cache's download, which holds the call's
    // cancel: the test's end lets go of the answers so nothing keeps the other.
    void release() {
        std::lock_guard lock(mutex_);
        for (auto& call : calls_) {
            call->done = nullptr;
            call->progress = nullptr;
        }
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::shared_ptr<Call>> calls_;
};

class ImageDownloadCacheTest : public ::testing::Test {
  protected:
    ImageDownloadCache::Options options() {
        ImageDownloadCache::Options o;
        o.diskFolder = dir_ / "cache";
        o.retryDelay = std::chrono::milliseconds(1);
        return o;
    }
    // Runs everything queued on the callback queue so far.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            foundation::work_tracker::waitIdle();
            queue_->sync([] {});
        }
    }
    std::string jpeg(int seed) { return *jpegRepresentation(samplePicture(20, 10, seed), 0.9); }
    void TearDown() override {
        settle();
        fetcher_->release();
    }

    foundation::testing::TemporaryDirectory dir_;
    foundation::QueuePtr queue_ = foundation::DispatchQueue::serial("test.callbacks");
    std::shared_ptr<FakeFetcher> fetcher_ = std::make_shared<FakeFetcher>();
};

TEST_F(ImageDownloadCacheTest, JoinsRequestsForOneAddressAndCachesInMemoryAndOnDisk) {
    ImageDownloadCache cache(options(), fetcher_, queue_);
    int a = 0, b = 0;
    std::vector<std::uint64_t> progress;
    std::mutex m;
    int viewA, viewB;
    cache.load(&viewA, "http://x/p.jpg", [&](auto image) { std::lock_guard l(m); a += image.isOk(); },
               [&](auto received, auto) { std::lock_guard l(m); progress.push_back(received); });
    cache.load(&viewB, "http://x/p.jpg", [&](auto image) { std::lock_guard l(m); b += image.isOk(); });
    auto call = fetcher_->waitForCall(1);
    ASSERT_TRUE(call);
    call->progress(10, 100);
    call->done(jpeg(1));
    settle();
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(progress, std::vector<std::uint64_t>{10});
    EXPECT_EQ(fetcher_->count(), 1u);
    EXPECT_FALSE(cache.cachedImage("http://x/p.jpg").isNull());
    EXPECT_TRUE(cache.isOnDisk("http://x/p.jpg"));
    EXPECT_EQ(cache.diskPath("http://x/../../p.jpg").parent_path(), dir_ / "cache");

    // A memory hit answers before load() returns; after a restart the disk does.
    bool atOnce = false;
    cache.load(&viewA, "http://x/p.jpg", [&](auto image) { atOnce = image.isOk(); });
    EXPECT_TRUE(atOnce);
    ImageDownloadCache again(options(), fetcher_, queue_);
    int fromDisk = 0;
    again.load(&viewA, "http://x/p.jpg", [&](auto image) { std::lock_guard l(m); fromDisk += image.isOk(); });
    settle();
    EXPECT_EQ(fromDisk, 1);
    EXPECT_EQ(fetcher_->count(), 1u);
}

TEST_F(ImageDownloadCacheTest, AReusedViewGetsOnlyItsLatestPicture) {
    ImageDownloadCache cache(options(), fetcher_, queue_);
    int cell;
    std::vector<std::string> shown;
    std::mutex m;
    cache.load(&cell, "http://x/old.jpg", [&](auto) { std::lock_guard l(m); shown.push_back("old"); });
    auto old = fetcher_->waitForCall(1);
    cache.load(&cell, "http://x/new.jpg", [&](auto) { std::lock_guard l(m); shown.push_back("new"); });
    auto fresh = fetcher_->waitForCall(2);
    ASSERT_TRUE(old && fresh);
    fresh->done(jpeg(2));
    settle();
    EXPECT_TRUE(old->cancelled);  // nobody waits for it any more
    EXPECT_EQ(shown, std::vector<std::string>{"new"});

    // Cancelling the only waiter stops the download and calls nobody.
    int other;
    bool called = false;
    cache.load(&other, "http://x/third.jpg", [&](auto) { called = true; });
    auto third = fetcher_->waitForCall(3);
    cache.cancel(&other);
    settle();
    EXPECT_TRUE(third->cancelled);
    EXPECT_FALSE(called);
    EXPECT_EQ(cache.activeDownloads(), 0u);
}

TEST_F(ImageDownloadCacheTest, RetriesAFailedAddressThenReportsTheError) {
    ImageDownloadCache cache(options(), fetcher_, queue_);
    int view;
    std::atomic<int> ok{0}, failed{0};
    cache.load(&view, "http://x/flaky.jpg", [&](auto image) { (image.isOk() ? ok : failed)++; });
    fetcher_->waitForCall(1)->done(foundation::Status::error("timed out"));
    auto second = fetcher_->waitForCall(2);
    ASSERT_TRUE(second);
    second->done(std::string("<html>not a picture</html>"));
    auto third = fetcher_->waitForCall(3);
    ASSERT_TRUE(third);
    third->done(jpeg(3));
    settle();
    EXPECT_EQ(ok, 1);

    cache.load(&view, "http://x/gone.jpg", [&](auto image) { (image.isOk() ? ok : failed)++; });
    for (std::size_t n = 4; n <= 6; ++n) {
        auto call = fetcher_->waitForCall(n);
        ASSERT_TRUE(call) << n;
        call->done(foundation::Status::error("HTTP 404"));
    }
    settle();
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(fetcher_->count(), 6u);
    EXPECT_FALSE(cache.isOnDisk("http://x/gone.jpg"));
}

TEST_F(ImageDownloadCacheTest, MemoryIsBoundedByBytesAndFilesAreReadLocally) {
    auto o = options();
    o.memoryBytes = 20 * 10 * 4 * 2;  // two of the test pictures
    ImageDownloadCache cache(o, fetcher_, queue_);
    int view;
    for (int i = 0; i < 3; ++i) {
        const auto file = dir_ / ("p" + std::to_string(i) + ".jpg");
        ASSERT_TRUE(foundation::files::writeAtomically(file, jpeg(i)).isOk());
        cache.load(&view, "file://" + file.string(), [](auto) {});
        settle();
    }
    EXPECT_EQ(fetcher_->count(), 0u);
    EXPECT_EQ(cache.memoryBytesUsed(), o.memoryBytes);
    EXPECT_TRUE(cache.cachedImage("file://" + (dir_ / "p0.jpg").string()).isNull());
    EXPECT_FALSE(cache.cachedImage("file://" + (dir_ / "p2.jpg").string()).isNull());
    bool failed = false;
    cache.load(&view, "", [&](auto image) { failed = !image.isOk(); });
    EXPECT_TRUE(failed);
}

}  // namespace
}  // namespace media
