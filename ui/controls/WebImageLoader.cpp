#include "ui/controls/WebImageLoader.h"

#include <string_view>

#include "platform/media/ImageResources.h"

namespace {

constexpr std::string_view kFileScheme = "file://";

class FileImageLoader final : public WebImageLoader {
  public:
    void loadImage(const std::string& url, Completion done) override {
        ui::Image image;
        if (url.starts_with(kFileScheme)) {
            auto read = media::imageWithContentsOfFile(url.substr(kFileScheme.size()));
            if (read) {
                image = *read;
            }
        }
        done(image);
    }
};

std::shared_ptr<WebImageLoader>& registered() {
    static std::shared_ptr<WebImageLoader> loader;
    return loader;
}

}  // namespace

WebImageLoader& WebImageLoader::shared() {
    static FileImageLoader fileOnly;
    auto& loader = registered();
    return loader ? *loader : static_cast<WebImageLoader&>(fileOnly);
}

void WebImageLoader::setShared(std::shared_ptr<WebImageLoader> loader) {
    registered() = std::move(loader);
}

std::string WebImageLoader::fileURL(const std::string& path) {
    return std::string(kFileScheme) + path;
}
