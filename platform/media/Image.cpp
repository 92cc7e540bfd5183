#include "platform/media/Image.h"

#include <algorithm>

namespace media {

std::uint32_t premultiply(std::uint8_t a, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    if (a == 255) {
        return argb(255, r, g, b);
    }
    auto mul = [a](std::uint8_t c) {
        unsigned t = unsigned{c} * a + 128;
        return static_cast<std::uint8_t>((t + (t >> 8)) >> 8);
    };
    return argb(a, mul(r), mul(g), mul(b));
}

std::uint32_t unpremultiply(std::uint32_t pixel) {
    const unsigned a = alphaOf(pixel);
    if (a == 255 || a == 0) {
        return a == 0 ? 0 : pixel;
    }
    auto div = [a](unsigned c) {
        return static_cast<std::uint8_t>(std::min(255u, (c * 255 + a / 2) / a));
    };
    return argb(a, div(redOf(pixel)), div(greenOf(pixel)), div(blueOf(pixel)));
}

Image::Image(Bitmap bitmap, double scale) : scale_(scale > 0 ? scale : 1) {
    auto storage = std::make_shared<Storage>();
    storage->bitmap = std::move(bitmap);
    storage_ = std::move(storage);
}

const Bitmap& Image::bitmap() const {
    static const Bitmap empty;
    return storage_ ? storage_->bitmap : empty;
}

bool Image::isOpaque() const {
    if (!storage_) {
        return false;
    }
    int known = storage_->opaque.load(std::memory_order_relaxed);
    if (known < 0) {
        const auto& px = storage_->bitmap.pixels;
        known = std::all_of(px.begin(), px.end(), [](std::uint32_t p) { return alphaOf(p) == 255; })
                    ? 1
                    : 0;
        storage_->opaque.store(known, std::memory_order_relaxed);
    }
    return known == 1;
}

Image Image::withScale(double scale) const {
    Image copy = *this;
    copy.scale_ = scale > 0 ? scale : 1;
    return copy;
}

Image Image::stretchableImage(double leftCapWidth, double topCapHeight) const {
    EdgeInsets insets;
    // Only the one point after each cap stretches; a zero cap stretches the whole span.
    if (leftCapWidth > 0) {
        insets.left = leftCapWidth;
        insets.right = std::max(0.0, width() - leftCapWidth - 1);
    }
    if (topCapHeight > 0) {
        insets.top = topCapHeight;
        insets.bottom = std::max(0.0, height() - topCapHeight - 1);
    }
    return resizableImage(insets, ResizingMode::kStretch);
}

Image Image::resizableImage(EdgeInsets capInsets, ResizingMode mode) const {
    Image copy = *this;
    auto clampPair = [](double& a, double& b, double span) {
        a = std::clamp(a, 0.0, span);
        b = std::clamp(b, 0.0, span - a);
    };
    clampPair(capInsets.left, capInsets.right, width());
    clampPair(capInsets.top, capInsets.bottom, height());
    copy.resizable_ = true;
    copy.capInsets_ = capInsets;
    copy.mode_ = mode;
    return copy;
}

}  // namespace media
