/*
 * Reads and decodes picture files, and keeps the decoded pictures in a map guarded by one mutex.
 * Synchronous callers go through getImageByPath, which fills the map itself; queued operations
 * only read and hand over the result, so their completion must call cacheImage if the picture is
 * to be kept.
 */
#include "media/AlbumLoadImageQueue.h"

#include "app/MySingleton.h"
#include "platform/foundation/FileManager.h"
#include "platform/media/PictureLoading.h"

namespace photos {

void AlbumLoadImageOperation::main() {
    media::Image image = AlbumLoadImageQueue::readPicture(filePath_);
    if (completionHandler_) {
        completionHandler_(std::move(image), filePath_);
    }
}

// A limit of one makes queued reads run one after another.
AlbumLoadImageQueue::AlbumLoadImageQueue() : queue_("AlbumLoadImageQueue", 1) {}

AlbumLoadImageQueue& AlbumLoadImageQueue::sharedImageQueue() {
    static AlbumLoadImageQueue* queue = new AlbumLoadImageQueue();  // lives as long as the process
    return *queue;
}

media::Image AlbumLoadImageQueue::readPicture(const std::string& path) {
    auto bytes = foundation::files::readFile(path);
    if (!bytes.isOk()) {
        return {};
    }
    auto image = media::decodeUpright(*bytes);
    return image.isOk() ? *image : media::Image{};
}

media::Image AlbumLoadImageQueue::getImageByPath(const std::string& path) {
    if (path.empty()) {
        return {};
    }
    // The lock is not held across the read, so two threads missing the same path may both decode
    // it; the later store replaces the earlier.
    if (media::Image cached = getCacheImageByPath(path); !cached.isNull()) {
        return cached;
    }
    if (!MySingleton::instance().isExistsAtPath(path)) {
        return {};
    }
    media::Image image = readPicture(path);
    // A failed read is null and cacheImage ignores it, so the next call tries the file again.
    cacheImage(image, path);
    return image;
}

media::Image AlbumLoadImageQueue::getCacheImageByPath(const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto it = imageCacheInfo_.find(path);
    return it == imageCacheInfo_.end() ? media::Image{} : it->second;
}

void AlbumLoadImageQueue::cacheImage(const media::Image& image, const std::string& path) {
    if (image.isNull() || path.empty()) {
        return;
    }
    std::lock_guard lock(mutex_);
    imageCacheInfo_[path] = image;
}

std::map<std::string, media::Image> AlbumLoadImageQueue::imageCacheInfo() const {
    std::lock_guard lock(mutex_);
    return imageCacheInfo_;
}

// Replaces the whole map without cacheImage's checks; an empty map clears the cache.
void AlbumLoadImageQueue::setImageCacheInfo(std::map<std::string, media::Image> info) {
    std::lock_guard lock(mutex_);
    imageCacheInfo_ = std::move(info);
}

void AlbumLoadImageQueue::addOperation(std::shared_ptr<AlbumLoadImageOperation> operation) {
    queue_.addOperation(std::move(operation));
}

}  // namespace photos
