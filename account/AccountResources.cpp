#include "account/AccountResources.h"

#include <memory>
#include <mutex>

#include "platform/media/ImageResources.h"

#ifndef ACCOUNT_RESOURCES_DIR
#define ACCOUNT_RESOURCES_DIR "resources"
#endif

namespace account {

std::filesystem::path accountResourcesFolder() {
    return ACCOUNT_RESOURCES_DIR;
}

ui::Image accountImage(std::string_view name) {
    auto& app = media::ImageResources::shared();
    if (auto picture = app.imageNamed(name); !picture.isNull())
        return picture;
    static std::mutex mutex;
    static std::unique_ptr<media::ImageResources> own;
    std::lock_guard lock(mutex);
    // Pictures follow the app's screen scale, which the app sets at start.
    if (!own || own->screenScale() != app.screenScale())
        own = std::make_unique<media::ImageResources>(accountResourcesFolder() / "images",
                                                      app.screenScale());
    return own->imageNamed(name);
}

}  // namespace account
