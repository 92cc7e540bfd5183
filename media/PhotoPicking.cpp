/*
 * Keeps the process's photo library and curve folder, writes the picker's short texts, and finds
 * or draws its pictures. The library and the folder sit in two static slots behind one mutex; a
 * request that finds the library slot empty builds the library, so setting null makes the next
 * request build a new one. Pictures come from the resources first; a missing one is painted pixel
 * by pixel at scale 2 and kept in a cache that has its own mutex.
 */
#include "media/PhotoPicking.h"

#include <cmath>
#include <cstdio>
#include <mutex>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Screen.h"

#ifndef MEDIA_RESOURCES_DIR
// A relative path, so without a build setting the curve folder depends on the directory the
// process runs in.
#define MEDIA_RESOURCES_DIR "media/resources"
#endif

namespace photos {
namespace {

// One non-recursive lock guards both slots below: code that holds it must not call a function that
// takes it again.
std::mutex& mutex() {
    static std::mutex m;
    return m;
}
PhotoLibraryPtr& librarySlot() {
    static PhotoLibraryPtr library;
    return library;
}
std::filesystem::path& curvesSlot() {
    static std::filesystem::path folder = std::filesystem::path(MEDIA_RESOURCES_DIR) / "curves";
    return folder;
}

using media::argb;

// A circle of `diameter` pixels at scale 2: filled or ringed, with a tick.
media::Image drawMark(int points, bool filled, std::uint32_t fill, bool tick) {
    // Sizes are in pixels from here on: 27 points give n = 54, centre c = 26.5 (between the two
    // middle pixels) and radius r = 26. Unfilled, the white ring covers distances 23 to 26, the
    // inside gets a faint black, and `fill` is ignored.
    const int n = points * 2;
    media::Bitmap b(n, n, 0);
    const double c = n / 2.0 - 0.5;
    const double r = n / 2.0 - 1;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            const double d = std::hypot(x - c, y - c);
            if (filled && d <= r) {
                b.at(x, y) = fill;
            } else if (!filled && d <= r && d >= r - 3) {
                b.at(x, y) = argb(255, 255, 255, 255);
            } else if (!filled && d < r - 3) {
                b.at(x, y) = argb(80, 0, 0, 0);
            }
        }
    }
    if (tick) {
        // Two strokes of the tick, 3 pixels thick.
        auto stroke = [&](double x0, double y0, double x1, double y1) {
            // At these sizes the 101 samples lie less than a pixel apart, so the 3 by 3 blocks
            // join without gaps.
            for (int i = 0; i <= 100; ++i) {
                const double x = x0 + (x1 - x0) * i / 100.0, y = y0 + (y1 - y0) * i / 100.0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int px = static_cast<int>(x) + dx, py = static_cast<int>(y) + dy;
                        if (px >= 0 && py >= 0 && px < n && py < n) b.at(px, py) = argb(255, 255, 255, 255);
                    }
            }
        };
        stroke(n * 0.27, n * 0.52, n * 0.43, n * 0.68);
        stroke(n * 0.43, n * 0.68, n * 0.74, n * 0.35);
    }
    return media::Image(std::move(b), 2);
}

media::Image drawRounded(int w, int h, std::uint32_t fill) {
    media::Bitmap b(w * 2, h * 2, 0);
    const double r = 8;
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) {
            // Moves the pixel to the nearest point of the rectangle 8 pixels inside the edges and
            // paints it if that point is within 8. In a 60 by 50 bitmap (0, 0) goes to (8, 8),
            // 11.3 away, and stays clear; (0, 20) goes to (8, 20), 8 away, and is filled.
            // std::clamp needs low <= high, so each side must be at least 17 pixels.
            const double cx = std::clamp<double>(x, r, b.width - 1 - r);
            const double cy = std::clamp<double>(y, r, b.height - 1 - r);
            if (std::hypot(x - cx, y - cy) <= r) b.at(x, y) = fill;
        }
    return media::Image(std::move(b), 2);
}

// Names are matched exactly; an unknown one gives a null image, which pickerImage passes on.
media::Image drawn(const std::string& name) {
    const std::uint32_t green = argb(255, 26, 173, 25);
    if (name == "SelectMulImage_Select.png" || name == "SelectMulImage_Pre_Select.png")
        return drawMark(27, true, green, true);
    if (name == "SelectMulImage_UnSelect.png" || name == "SelectMulImage_Pre_UnSelect.png")
        return drawMark(27, false, 0, false);
    if (name == "SelectMulImage_OriginalOpen.png") return drawMark(16, true, green, true);
    if (name == "SelectMulImage_OriginalClose.png") return drawMark(16, false, 0, false);
    if (name == "SelectMulImage_NumIcon.png") return drawMark(20, true, green, false);
    if (name == "SelectMulImage_Send.png" || name == "sendImageComplete.png")
        return drawRounded(30, 25, green).stretchableImage(13, 0);
    if (name == "SelectMulImage_Pre.png") return drawRounded(30, 25, argb(255, 70, 76, 82)).stretchableImage(13, 0);
    if (name == "addphoto.png") {
        media::Bitmap b(72, 72, argb(255, 235, 235, 235));
        // One pass paints both arms of a plus: (i, t) is the level bar, (t, i) the upright one,
        // each 40 pixels long and 4 thick about the middle of the 72.
        for (int i = 16; i < 56; ++i)
            for (int t = 34; t < 38; ++t) b.at(i, t) = b.at(t, i) = argb(255, 150, 150, 150);
        return media::Image(std::move(b), 2);
    }
    if (name == "TDAskAddImageDefautl.png") {
        media::Bitmap b(160, 120, argb(255, 225, 228, 232));
        for (int y = 70; y < 100; ++y)
            for (int x = 30 + (100 - y); x < 130 - (100 - y) / 2; ++x) b.at(x, y) = argb(255, 180, 186, 192);
        return media::Image(std::move(b), 2);
    }
    return {};
}

}  // namespace

std::filesystem::path defaultPhotoLibraryRoot() {
    return foundation::files::rootDirectory() / "Pictures";
}

PhotoLibraryPtr sharedPhotoLibrary() {
    // The check and the construction share one lock, so two first callers get the same library.
    std::lock_guard lock(mutex());
    auto& library = librarySlot();
    if (!library) {
        library = std::make_shared<PhotoLibrary>(defaultPhotoLibraryRoot(),
                                                 foundation::files::cachesDirectory() / "Thumbnails");
    }
    return library;
}

void setSharedPhotoLibrary(PhotoLibraryPtr library) {
    std::lock_guard lock(mutex());
    librarySlot() = std::move(library);
}

int fullScreenPixels() {
    const ui::Screen& screen = ui::Screen::main();
    return static_cast<int>(std::max(screen.bounds().width(), screen.bounds().height()) * screen.scale());
}

std::string fillNumber(std::string format, long long value) {
    // Only the first marker is filled, and a text without one comes back unchanged.
    if (auto at = format.find("%d"); at != std::string::npos) {
        format.replace(at, 2, std::to_string(value));
    }
    return format;
}

std::string selectLimitText(int limit) {
    return fillNumber(foundation::localizedString("你最多只能选择%d张照片"), limit);
}

std::string originalSizeText(std::uintmax_t bytes) {
    char buffer[64];
    if (bytes >= 1048576) {
        // A translation has to keep the marker letter for letter, because its position goes
        // straight into replace. 1572864 bytes give "1.5".
        std::string format = foundation::localizedString("原图(%0.1fM)");
        std::snprintf(buffer, sizeof buffer, "%.1f", static_cast<double>(static_cast<float>(bytes) / 1024.0f / 1024.0f));
        return format.replace(format.find("%0.1f"), 5, buffer);
    }
    std::string format = foundation::localizedString("原图(%0.0fK)");
    // The unit is chosen before rounding, so 1048575 bytes still count as K and show as "1024".
    std::snprintf(buffer, sizeof buffer, "%.0f", static_cast<double>(static_cast<float>(bytes) / 1024.0f));
    return format.replace(format.find("%0.0f"), 5, buffer);
}

std::string confirmationSizeText(std::uintmax_t bytes) {
    char buffer[64];
    if (bytes < 1048576) {
        std::snprintf(buffer, sizeof buffer, "%0.2f K", static_cast<double>(static_cast<float>(bytes) / 1024.0f));
    } else {
        std::snprintf(buffer, sizeof buffer, "%0.2f M",
                      static_cast<double>(static_cast<float>(bytes) / 1024.0f / 1024.0f));
    }
    return buffer;
}

void showHintAlert(const std::string& message) {
    // The empty delegate means that nobody is told when the button is pressed.
    auto alert = std::make_shared<ui::AlertView>("温馨提示", message, std::weak_ptr<ui::AlertViewDelegate>{},
                                                 "确定");
    alert->show();
}

media::Image pickerImage(const std::string& name) {
    // Asked on every call and before the cache, so a picture in the resources wins over a drawn
    // one.
    if (auto found = media::ImageResources::shared().imageNamed(name); !found.isNull()) {
        return found;
    }
    static std::mutex cacheMutex;
    static std::map<std::string, media::Image> cache;
    std::lock_guard lock(cacheMutex);
    // The lock is held while drawing, so a picture is drawn once even with several callers. An
    // unknown name leaves a null entry and is tried again on the next call.
    auto& image = cache[name];
    if (image.isNull()) {
        image = drawn(name);
    }
    return image;
}

std::filesystem::path curvesFolder() {
    std::lock_guard lock(mutex());
    return curvesSlot();
}

void setCurvesFolder(std::filesystem::path folder) {
    std::lock_guard lock(mutex());
    curvesSlot() = std::move(folder);
}

}  // namespace photos
