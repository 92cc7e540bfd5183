#pragma once
// Pictures by address, for every screen that shows remote pictures (chat
// pictures, the browser, avatars in lists): a memory cache bounded by bytes,
// a disk cache, one download per address however many views wait for it,
// progress, cancel per view, and another attempt when a download fails.
//
// A view asks with itself as the owner; asking again (a reused cell given
// another address) or cancelling withdraws its earlier request, so an
// overtaken download never fills a view that wants another picture. The
// download itself stops when no owner waits for it any more.
//
// "file://" addresses are read from disk (bounded) and kept in the memory
// cache only. Disk cache files are named by a digest of the address, never
// by anything the server sends.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Result.h"
#include "platform/media/Image.h"

namespace media {

// The network under the cache. Callbacks may come on any thread; `done` runs
// exactly once. The returned function cancels (then `done` still runs, with
// an error).
class ImageFetcher {
  public:
    using Progress = std::function<void(std::uint64_t received, std::uint64_t total)>;
    using Done = std::function<void(foundation::Result<std::string> bytes)>;
    virtual ~ImageFetcher() = default;
    virtual std::function<void()> fetch(const std::string& url, Progress progress, Done done) = 0;
};

class ImageDownloadCache {
  public:
    struct Options {
        std::filesystem::path diskFolder;            // empty: no disk cache
        std::size_t memoryBytes = 64u << 20;          // decoded pixels kept in memory
        std::size_t maxDownloadBytes = 20u << 20;     // larger replies are refused
        int maxAttempts = 3;                          // per request, first one included
        foundation::Clock::Duration retryDelay = std::chrono::seconds(1);  // doubles each time
        int maxPixelSide = 0;                         // pictures bigger are decoded smaller
    };
    using Owner = const void*;
    using Progress = std::function<void(std::uint64_t received, std::uint64_t total)>;
    using Completion = std::function<void(foundation::Result<Image> image)>;

    // Completions and progress run on `callbackQueue` (the main queue when null).
    ImageDownloadCache(Options options, std::shared_ptr<ImageFetcher> fetcher,
                       foundation::QueuePtr callbackQueue = nullptr);
    ~ImageDownloadCache();

    // A picture in memory is handed to `done` before load() returns; otherwise
    // `done` runs later on the callback queue, only if `owner` still waits for
    // this address then. An empty address fails at once.
    void load(Owner owner, const std::string& url, Completion done, Progress progress = {});
    // The owner's waiting request, if any, is dropped without a call.
    void cancel(Owner owner);

    Image cachedImage(const std::string& url) const;
    bool isOnDisk(const std::string& url) const;
    std::filesystem::path diskPath(const std::string& url) const;
    std::size_t memoryBytesUsed() const;
    void clearMemory();
    // How many downloads are running or waiting for another attempt.
    std::size_t activeDownloads() const;

    // The shared service (registered by the app at launch); null before.
    static std::shared_ptr<ImageDownloadCache> shared();
    static void setShared(std::shared_ptr<ImageDownloadCache> cache);

  private:
    struct State;
    std::shared_ptr<State> state_;
};

// Downloads over the app's HTTP client; a reply that is not 2xx is an error.
std::shared_ptr<ImageFetcher> httpImageFetcher();

}  // namespace media
