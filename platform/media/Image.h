#pragma once
// A picture: an immutable pixel buffer with a scale (pixels per point), and
// optionally the cap insets that make it stretchable.
//
// Pixels are 32-bit words 0xAARRGGBB in native byte order with premultiplied
// alpha, row after row without padding. That is cairo's ARGB32 layout, so the
// renderer draws a picture without converting it, and scaling in premultiplied
// space keeps transparent pixels from bleeding colour into their neighbours.
//
// Copies share the pixels; pictures are never changed in place, so a copy can
// travel to another thread.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/foundation/HeapSetup.h"

namespace media {

// No picture is made larger than this (a quarter of a gigabyte of pixels):
// decoders refuse such files, transforms asked for such sizes give nothing.
inline constexpr std::uint64_t kMaxImagePixels = 64ull * 1024 * 1024;

// Top, left, bottom, right, in points.
struct EdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;

    bool operator==(const EdgeInsets&) const = default;
    bool isZero() const { return top == 0 && left == 0 && bottom == 0 && right == 0; }
};

// How the middle of a stretchable picture fills its room.
enum class ResizingMode { kTile, kStretch };

// Premultiplied ARGB helpers.
constexpr std::uint32_t argb(std::uint8_t a, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return (std::uint32_t{a} << 24) | (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | b;
}
constexpr std::uint8_t alphaOf(std::uint32_t p) {
    return p >> 24;
}
constexpr std::uint8_t redOf(std::uint32_t p) {
    return (p >> 16) & 0xff;
}
constexpr std::uint8_t greenOf(std::uint32_t p) {
    return (p >> 8) & 0xff;
}
constexpr std::uint8_t blueOf(std::uint32_t p) {
    return p & 0xff;
}
// Straight (non-premultiplied) colour to a premultiplied pixel, rounded.
std::uint32_t premultiply(std::uint8_t a, std::uint8_t r, std::uint8_t g, std::uint8_t b);
// The straight colour of a premultiplied pixel, as 0xAARRGGBB, rounded.
std::uint32_t unpremultiply(std::uint32_t pixel);

// A picture's pixels. Pictures of many sizes are made and dropped frame
// after frame (placed, stretched, resized): from a size up they are mappings
// of their own, given back whole when dropped, so they leave no holes in
// the heap (foundation/HeapSetup.h).
using Pixels = std::vector<std::uint32_t, foundation::OwnMappingAllocator<std::uint32_t>>;

// A writable pixel buffer, used while a picture is being made.
struct Bitmap {
    int width = 0;
    int height = 0;
    Pixels pixels;  // width * height, premultiplied ARGB

    Bitmap() = default;
    Bitmap(int w, int h, std::uint32_t fill = 0)
        : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, fill) {}

    std::uint32_t* row(int y) { return pixels.data() + static_cast<std::size_t>(y) * width; }
    const std::uint32_t* row(int y) const {
        return pixels.data() + static_cast<std::size_t>(y) * width;
    }
    std::uint32_t& at(int x, int y) { return row(y)[x]; }
    std::uint32_t at(int x, int y) const { return row(y)[x]; }
};

class Image {
  public:
    Image() = default;  // the null picture
    explicit Image(Bitmap bitmap, double scale = 1);

    bool isNull() const { return pixelWidth() == 0 || pixelHeight() == 0; }
    explicit operator bool() const { return !isNull(); }

    int pixelWidth() const { return storage_ ? storage_->bitmap.width : 0; }
    int pixelHeight() const { return storage_ ? storage_->bitmap.height : 0; }
    double scale() const { return scale_; }
    // Size in points.
    double width() const { return pixelWidth() / scale_; }
    double height() const { return pixelHeight() / scale_; }

    const Bitmap& bitmap() const;
    const std::uint32_t* pixels() const { return bitmap().pixels.data(); }
    std::uint32_t pixel(int x, int y) const { return bitmap().at(x, y); }
    // True when every pixel is fully opaque (computed once, then remembered).
    bool isOpaque() const;

    // The same pixels at another scale (a "@2x" file read as such).
    Image withScale(double scale) const;

    // Stretchable copies. The phone's left-cap form keeps `leftCapWidth` and
    // `topCapHeight` points and stretches the one point after them; zero
    // means that direction is not capped (the middle runs edge to edge).
    Image stretchableImage(double leftCapWidth, double topCapHeight) const;
    Image resizableImage(EdgeInsets capInsets, ResizingMode mode = ResizingMode::kTile) const;
    bool isResizable() const { return resizable_; }
    const EdgeInsets& capInsets() const { return capInsets_; }
    ResizingMode resizingMode() const { return mode_; }

    // Same pixel buffer (not merely equal pixels): lets caches key on a picture.
    bool sharesPixelsWith(const Image& other) const { return storage_ == other.storage_; }
    const void* identity() const { return storage_.get(); }

  private:
    struct Storage {
        Bitmap bitmap;
        mutable std::atomic<int> opaque{-1};  // -1 not yet known
    };
    std::shared_ptr<const Storage> storage_;
    double scale_ = 1;
    bool resizable_ = false;
    EdgeInsets capInsets_;
    ResizingMode mode_ = ResizingMode::kStretch;
};

}  // namespace media
