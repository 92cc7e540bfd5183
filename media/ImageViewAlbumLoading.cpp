/*
 * The placeholder goes up first, then either the cached picture at once or one read by a queued
 * operation. The operation's callback caches the picture and hops to the main queue, where the
 * view changes only if its recorded path is still the loaded one.
 */
#include "media/ImageViewAlbumLoading.h"

#include <map>
#include <memory>

#include "app/MySingleton.h"
#include "media/AlbumLoadImageQueue.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Alive.h"

namespace photos {
namespace {

// Each view's latest path (main thread only): a load overtaken by a newer
// path for the same view is dropped instead of showing the older picture.
std::map<const ui::ImageView*, std::string>& latestPaths() {
    static std::map<const ui::ImageView*, std::string> paths;
    return paths;
}

}  // namespace

void setImageAtPath(ui::ImageView& view, const std::string& path) {
    setImageAtPath(view, path, {});
}

void setImageAtPath(ui::ImageView& view, const std::string& path,
                    const ui::Image& placeholderImage) {
    // Forgetting the old path first makes a load still under way for this view find no entry and
    // be dropped, even when the new path is empty, missing or cached.
    latestPaths().erase(&view);
    view.setImage(placeholderImage);
    if (path.empty() || !MySingleton::instance().isExistsAtPath(path)) {
        return;
    }
    auto& queue = AlbumLoadImageQueue::sharedImageQueue();
    if (media::Image cached = queue.getCacheImageByPath(path); !cached.isNull()) {
        view.setImage(cached);
        return;
    }
    latestPaths()[&view] = path;
    auto weak = ui::alive(&view);
    // The address serves only as a map key and is never dereferenced, as the view may be gone when
    // the callback runs.
    const ui::ImageView* key = &view;
    queue.addOperation(std::make_shared<AlbumLoadImageOperation>(
        path, [weak, key](media::Image image, const std::string& filePath) {
            if (image.isNull() || !weak.isAlive()) {
                // Nothing to show: forget the view's wait, unless a newer
                // path took its place.
                foundation::DispatchQueue::main()->async([key, filePath] {
                    auto& paths = latestPaths();
                    if (auto it = paths.find(key); it != paths.end() && it->second == filePath) {
                        paths.erase(it);
                    }
                });
                return;
            }
            AlbumLoadImageQueue::sharedImageQueue().cacheImage(image, filePath);
            foundation::DispatchQueue::main()->async([weak, key, image, filePath] {
                auto view = std::static_pointer_cast<ui::ImageView>(weak.lock());
                auto& paths = latestPaths();
                auto it = paths.find(key);
                // If A is requested and then B, A arrives to find B recorded: A stays cached but
                // is not shown, and B's entry waits for its own load.
                if (!view || it == paths.end() || it->second != filePath) {
                    return;
                }
                paths.erase(it);
                view->setImage(image);
                view->setNeedsDisplay();
            });
        }));
}

}  // namespace photos
