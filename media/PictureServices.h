#pragma once
// The picture services of the process, installed once at launch: the
// download-and-cache service for pictures by address (disk cache under the
// caches folder), the controls' picture loader on top of it, and the photo
// library folder ("Pictures" under the data root).

#include <memory>
#include <string>

#include "platform/media/ImageDownloadCache.h"
#include "ui/controls/WebImageLoader.h"

namespace photos {

// The controls' loader over the shared cache. Each request is its own
// owner: the controls do not cancel, the cache still joins them.
class CachedWebImageLoader : public WebImageLoader {
  public:
    explicit CachedWebImageLoader(std::shared_ptr<media::ImageDownloadCache> cache)
        : cache_(std::move(cache)) {}
    void loadImage(const std::string& url, Completion done) override;

  private:
    std::shared_ptr<media::ImageDownloadCache> cache_;
};

void installPictureServices();

}  // namespace photos
