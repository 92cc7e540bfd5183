#include "platform/media/ImageResources.h"

#include <vector>

#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/FileManager.h"
#include "platform/media/ImageCodec.h"

namespace media {
namespace {

namespace fs = std::filesystem;

bool staysInside(const fs::path& relative) {
    if (relative.empty() || relative.is_absolute() || relative.has_root_name()) {
        return false;
    }
    for (const auto& part : relative) {
        if (part == "..") {
            return false;
        }
    }
    return true;
}

// "name@2x" -> 2; anything else -> 1.
double suffixScale(std::string_view stem) {
    if (stem.size() > 3 && stem.substr(stem.size() - 3) == "@2x") {
        return 2;
    }
    if (stem.size() > 3 && stem.substr(stem.size() - 3) == "@3x") {
        return 3;
    }
    return 1;
}

foundation::Status absentError(std::string_view name) {
    return foundation::Status::error("no picture named " + std::string(name));
}

}  // namespace

double scaleFromFileName(const fs::path& file) {
    return suffixScale(file.stem().string());
}

foundation::Result<Image> imageWithContentsOfFile(const fs::path& file) {
    auto bytes = foundation::files::readFile(file);
    if (!bytes) {
        return bytes.status();
    }
    auto image = decodeImage(*bytes, scaleFromFileName(file));
    if (!image) {
        return foundation::Status::error(file.filename().string() + ": " +
                                         image.status().message());
    }
    return image;
}

ImageResources::ImageResources(fs::path folder, double screenScale)
    : folder_(std::move(folder)), screenScale_(screenScale > 0 ? screenScale : 1) {}

fs::path ImageResources::folder() const {
    std::lock_guard lock(mutex_);
    return folder_;
}

double ImageResources::screenScale() const {
    std::lock_guard lock(mutex_);
    return screenScale_;
}

void ImageResources::reset(fs::path folder, double screenScale) {
    std::lock_guard lock(mutex_);
    folder_ = std::move(folder);
    screenScale_ = screenScale > 0 ? screenScale : 1;
    cache_.clear();
    absent_.clear();
}

void ImageResources::clearCache() {
    std::lock_guard lock(mutex_);
    cache_.clear();
    absent_.clear();
}

Image ImageResources::imageNamed(std::string_view name) {
    return load(name).valueOr(Image());
}

foundation::Result<Image> ImageResources::load(std::string_view name) {
    fs::path folder;
    double scale = 1;
    {
        std::lock_guard lock(mutex_);
        if (auto it = cache_.find(std::string(name)); it != cache_.end()) {
            return it->second;
        }
        if (absent_.count(std::string(name)) > 0) {
            return absentError(name);
        }
        folder = folder_;
        scale = screenScale_;
    }
    // Read outside the lock so one slow file does not hold up every lookup.
    bool absent = false;
    auto image = find(folder, scale, name, absent);
    if (image || absent) {
        std::lock_guard lock(mutex_);
        if (folder == folder_ && scale == screenScale_) {
            if (image) {
                cache_.emplace(std::string(name), *image);
            } else {
                absent_.emplace(name);
            }
        }
    }
    return image;
}

foundation::Result<Image> ImageResources::find(const fs::path& folder, double screenScale,
                                               std::string_view name, bool& absent) {
    absent = false;
    const fs::path relative(name);
    if (folder.empty()) {
        return foundation::Status::error("no resources folder");
    }
    if (!staysInside(relative) || !relative.has_filename()) {
        return foundation::Status::error("bad resource name: " + std::string(name));
    }
    const std::string stem = relative.stem().string();
    const std::string extension = relative.has_extension() ? relative.extension().string() : ".png";
    const fs::path dir = folder / relative.parent_path();

    std::vector<std::string> candidates;
    if (suffixScale(stem) > 1) {
        candidates.push_back(stem + extension);
    } else if (screenScale >= 3) {
        candidates = {stem + "@3x" + extension, stem + "@2x" + extension, stem + extension};
    } else if (screenScale >= 2) {
        candidates = {stem + "@2x" + extension, stem + extension, stem + "@3x" + extension};
    } else {
        candidates = {stem + extension, stem + "@2x" + extension, stem + "@3x" + extension};
    }
    for (const auto& candidate : candidates) {
        const fs::path file = dir / candidate;
        if (foundation::files::exists(file)) {
            return imageWithContentsOfFile(file);
        }
    }
    absent = true;
    return absentError(name);
}

ImageResources& ImageResources::shared() {
    static ImageResources resources({}, foundation::DeviceInfo::current().screenScale);
    return resources;
}

}  // namespace media
