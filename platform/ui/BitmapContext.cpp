#include "platform/ui/BitmapContext.h"

#include <cmath>
#include <mutex>

namespace ui {
namespace {

std::mutex makerMutex;

BitmapContext::Maker& installedMaker() {
    static BitmapContext::Maker maker;
    return maker;
}

}  // namespace

std::unique_ptr<BitmapContext> BitmapContext::make(int pixelWidth, int pixelHeight, bool opaque,
                                                   double scale) {
    if (pixelWidth <= 0 || pixelHeight <= 0 || !(scale > 0) || !std::isfinite(scale) ||
        std::uint64_t(pixelWidth) * std::uint64_t(pixelHeight) > media::kMaxImagePixels) {
        return nullptr;
    }
    Maker maker;
    {
        std::lock_guard lock(makerMutex);
        maker = installedMaker();
    }
    return maker ? maker(pixelWidth, pixelHeight, opaque, scale) : nullptr;
}

std::unique_ptr<BitmapContext> BitmapContext::make(Size points, bool opaque, double scale) {
    const double w = std::round(points.width * scale);
    const double h = std::round(points.height * scale);
    if (!(w >= 1 && h >= 1 && w < 1 << 30 && h < 1 << 30)) {
        return nullptr;
    }
    return make(int(w), int(h), opaque, scale);
}

void BitmapContext::setMaker(Maker maker) {
    std::lock_guard lock(makerMutex);
    installedMaker() = std::move(maker);
}

}  // namespace ui
