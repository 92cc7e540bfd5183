// The app's sync services against the app's own picture cache: a synced
// video's preview is found where the chat cell's load left it.

#include "messaging/sync/AppSyncServices.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <mutex>

#include "app/testing/AppTestEnvironment.h"
#include "net/JsonRpcMethods.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/ImageDownloadCache.h"

namespace messaging::sync {
namespace {

namespace fs = std::filesystem;

constexpr const char* kBase = "http://files.test/";
constexpr const char* kSmallId = "group1/M00/00/01/wKgBAVpreview01.jpg";
// The address services_ must build from kSmallId: the leading "group1/" is dropped and the rest
// goes behind "dfs/download/" on kBase. The second test compares the recorded requests with this
// exact text.
constexpr const char* kSmallUrl = "http://files.test/dfs/download/M00/00/01/wKgBAVpreview01.jpg";

// Answers at once from the pictures it holds; counts what was asked.
class ServerPictures : public media::ImageFetcher {
  public:
    // The lock covers the bookkeeping alone. done runs after it is given up, because a callback
    // that fetches again would otherwise wait on the same non-recursive mutex. The returned
    // function does nothing.
    std::function<void()> fetch(const std::string& url, Progress, Done done) override {
        std::string bytes;
        {
            std::lock_guard lock(mutex_);
            asked_.push_back(url);
            // The address is already in asked_ at this point, so a test can count fetches that
            // have started while none of them has ended.
            if (holding_) {
                held_.push_back(std::move(done));
                return [] {};
            }
            if (auto it = files_.find(url); it != files_.end())
                bytes = it->second;
        }
        // Empty bytes stand for a picture the server lacks, so a url put with empty content is
        // answered as an error too.
        if (bytes.empty())
            done(foundation::Status::error("not on the server"));
        else
            done(bytes);
        return [] {};
    }
    void put(const std::string& url, std::string bytes) {
        std::lock_guard lock(mutex_);
        files_[url] = std::move(bytes);
    }
    std::vector<std::string> asked() {
        std::lock_guard lock(mutex_);
        return asked_;
    }
    // Holds the answers until released (a slow server).
    void hold() {
        std::lock_guard lock(mutex_);
        holding_ = true;
    }
    // Fails what was held, even a url that files_ knows. The callbacks are swapped out under the
    // lock and run without it; one that fetches again finds holding_ false and gets its answer at
    // once.
    void release() {
        std::vector<Done> held;
        {
            std::lock_guard lock(mutex_);
            holding_ = false;
            held.swap(held_);
        }
        for (auto& done : held)
            done(foundation::Status::error("not on the server"));
    }

  private:
    bool holding_ = false;
    std::vector<Done> held_;
    std::mutex mutex_;
    std::map<std::string, std::string> files_;
    std::vector<std::string> asked_;
};

// Each test gets its own app environment, server and picture cache. The cache goes into the
// process-wide shared slot, where services_ looks for it, and the old one is put back afterwards.
class AppSyncServicesTest : public ::testing::Test {
  protected:
    AppSyncServicesTest() {
        JsonRpcMethods::Options options;
        options.addresses = net::ServiceAddresses::forSingleBase(kBase, "conference.kovara.test");
        client_ = JsonRpcMethods::create(env_.app(), options);
        media::ImageDownloadCache::Options cacheOptions;
        cacheOptions.diskFolder = env_.root().path() / "Caches" / "Pictures";
        // With one attempt a missing picture is asked for once, which the exact request counts in
        // the tests depend on.
        cacheOptions.maxAttempts = 1;
        cache_ = std::make_shared<media::ImageDownloadCache>(cacheOptions, server_);
        // Must be read before setShared, or the destructor would put the test's own cache back.
        previous_ = media::ImageDownloadCache::shared();
        media::ImageDownloadCache::setShared(cache_);
    }
    ~AppSyncServicesTest() override {
        // Callbacks still queued on the main loop run here, while the members they may use exist
        // and the test's cache is still the shared one.
        foundation::RunLoop::main().runUntilIdle();
        media::ImageDownloadCache::setShared(previous_);
    }

    std::vector<fs::path> previews() {
        std::vector<fs::path> found;
        std::error_code error;
        // With the error argument a folder that does not exist yet gives an empty list instead of
        // an exception, so this can be polled before the first preview is written.
        for (const auto& entry : fs::directory_iterator(env_.app().getImageInfoPath(), error)) {
            if (entry.path().filename().string().starts_with("previewImage_"))
                found.push_back(entry.path());
        }
        return found;
    }

    AppTestEnvironment env_;
    std::shared_ptr<JsonRpcMethods> client_;
    std::shared_ptr<ServerPictures> server_ = std::make_shared<ServerPictures>();
    std::shared_ptr<media::ImageDownloadCache> cache_;
    std::shared_ptr<media::ImageDownloadCache> previous_;
    // Declared last, so it is destroyed before env_, whose app it refers to. The provider reads
    // client_ when called, which matters because the constructor body fills client_ after
    // services_ is built.
    AppSyncServices services_{env_.app(), {}, [this] { return client_; }};
};

TEST_F(AppSyncServicesTest, APreviewTheCacheHoldsIsWrittenAndNamedForTheRow) {
    const auto picture = media::Image(media::Bitmap(48, 32, 0xFF336699u));
    server_->put(kSmallUrl, *media::jpegRepresentation(picture, 0.9));
    // The chat showed the video before: the picture is in the cache.
    bool shown = false;
    int cell = 0;
    // Only the address of cell is used, as the owner of this load. The load has to finish before
    // the preview is asked for, or the cache would have nothing to give.
    cache_->load(&cell, kSmallUrl, [&](foundation::Result<media::Image> image) { shown = image.isOk(); });
    ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return shown; }));

    const auto name = services_.cachedVideoPreview(kSmallId);
    ASSERT_TRUE(name.has_value());
    EXPECT_TRUE(name->starts_with("previewImage_")) << *name;
    EXPECT_TRUE(name->ends_with(".jpg")) << *name;
    const auto bytes = foundation::files::readFile(fs::path(env_.app().getImageInfoPath()) / *name);
    ASSERT_TRUE(bytes.isOk());
    const auto written = media::decodeImage(*bytes);
    ASSERT_TRUE(written.isOk());
    // JPEG loses detail, so the size is compared and not the pixels.
    EXPECT_EQ(written->pixelWidth(), 48);
    EXPECT_EQ(written->pixelHeight(), 32);

    // Only on disk (the app started again since): found there too.
    cache_->clearMemory();
    const auto again = services_.cachedVideoPreview(kSmallId);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(server_->asked().size(), 1u) << "no second download";
}

TEST_F(AppSyncServicesTest, APreviewNotCachedYetIsFetchedAndKeptButNotNamed) {
    server_->put(kSmallUrl, *media::jpegRepresentation(media::Image(media::Bitmap(20, 20, 0xFF00AA00u)), 0.9));
    EXPECT_FALSE(services_.cachedVideoPreview(kSmallId).has_value());
    // The file is written once the fetch is answered, so the main loop has to run before it can be
    // seen.
    ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return previews().size() == 1; }));
    EXPECT_EQ(server_->asked(), std::vector<std::string>{kSmallUrl});
    // Now the cache holds it for the next import.
    EXPECT_TRUE(services_.cachedVideoPreview(kSmallId).has_value());

    // An id that names no file on the server, or one that could leave the
    // download path, writes nothing.
    const auto written = previews().size();
    EXPECT_FALSE(services_.cachedVideoPreview("group1/M00/00/01/missing000001.jpg").has_value());
    EXPECT_FALSE(services_.cachedVideoPreview("group1/M00/../../etc/passwd").has_value());
    foundation::RunLoop::main().runUntil([&] { return server_->asked().size() >= 2; },
                                         std::chrono::seconds(2));
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_EQ(previews().size(), written);
    // One request for kSmallUrl and one for the missing picture; the id with ".." in it never
    // reached the server.
    EXPECT_EQ(server_->asked().size(), 2u);
}

// An archive of many videos on a slow server: a few fetches at a time.
TEST_F(AppSyncServicesTest, AnArchiveOfManyVideosFetchesAFewPreviewsAtATime) {
    server_->hold();
    // The ids differ, video1000 to video1029, so no two calls can share a fetch. The first 8 fill
    // kMaxPreviewFetches and the other 22 ask for nothing.
    for (int video = 0; video < 30; ++video)
        EXPECT_FALSE(services_.cachedVideoPreview("group1/M00/00/01/video" + std::to_string(1000 + video) + ".jpg"));
    foundation::RunLoop::main().runUntil([&] { return server_->asked().size() >= 8; }, std::chrono::seconds(5));
    // The condition is never true, so the loop runs the full 200 ms and a ninth request would have
    // time to show up.
    foundation::RunLoop::main().runUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(server_->asked().size(), 8u);
    server_->release();
    // Once they are answered, the next import may fetch again.
    ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] {
        // Asked again on each turn, because a place becomes free only when a failed fetch has been
        // delivered; until then the call is turned down without a request.
        services_.cachedVideoPreview("group1/M00/00/01/videoafter01.jpg");
        return server_->asked().size() > 8;
    }));
}

}  // namespace
}  // namespace messaging::sync
