#pragma once
// Pictures in local files by their full path: a process-wide serial queue
// that reads them in the background and a memory cache that serves each
// path from memory after its first read. The photo browser asks it
// synchronously for a picture not yet sent; image views load through it
// with a placeholder (ImageViewAlbumLoading.h).

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/foundation/OperationQueue.h"
#include "platform/media/Image.h"

namespace photos {

class AlbumLoadImageOperation : public foundation::Operation {
  public:
    using Completion = std::function<void(media::Image image, const std::string& filePath)>;

    AlbumLoadImageOperation(std::string filePath, Completion completion)
        : filePath_(std::move(filePath)), completionHandler_(std::move(completion)) {}
    const std::string& filePath() const { return filePath_; }

  protected:
    // Reads the file on the queue's worker and hands the picture (null when
    // it did not decode) to the completion there.
    void main() override;

  private:
    std::string filePath_;
    Completion completionHandler_;
};

class AlbumLoadImageQueue {
  public:
    static AlbumLoadImageQueue& sharedImageQueue();

    // Synchronous on the caller's thread: the cached picture, or the file
    // read, cached and returned; null for an empty path, a missing file or
    // one that does not decode.
    media::Image getImageByPath(const std::string& path);
    media::Image getCacheImageByPath(const std::string& path) const;
    void cacheImage(const media::Image& image, const std::string& path);
    std::map<std::string, media::Image> imageCacheInfo() const;
    void setImageCacheInfo(std::map<std::string, media::Image> info);

    void addOperation(std::shared_ptr<AlbumLoadImageOperation> operation);
    foundation::OperationQueue& queue() { return queue_; }

    // The picture of a local file, upright; null when it cannot be read.
    static media::Image readPicture(const std::string& path);

  private:
    AlbumLoadImageQueue();

    foundation::OperationQueue queue_;
    mutable std::mutex mutex_;
    std::map<std::string, media::Image> imageCacheInfo_;
};

}  // namespace photos
