#include "media/PictureServices.h"

#include "app/DownloadAddress.h"
#include "media/PhotoPicking.h"
#include "platform/foundation/FileManager.h"

namespace photos {

void CachedWebImageLoader::loadImage(const std::string& url, Completion done) {
    // The controls show pictures that replies name: only from the file server.
    if (!media::isMediaAddress(url)) {
        done(media::Image{});
        return;
    }
    auto owner = std::make_shared<int>(0);
    cache_->load(owner.get(), url, [owner, done = std::move(done)](foundation::Result<media::Image> image) {
        done(image.isOk() ? *image : media::Image{});
    });
}

void installPictureServices() {
    media::ImageDownloadCache::Options options;
    options.diskFolder = foundation::files::cachesDirectory() / "Pictures";
    auto cache = std::make_shared<media::ImageDownloadCache>(options, media::httpImageFetcher());
    media::ImageDownloadCache::setShared(cache);
    WebImageLoader::setShared(std::make_shared<CachedWebImageLoader>(cache));
    setSharedPhotoLibrary(nullptr);  // made again under the current data root on first use
}

}  // namespace photos
