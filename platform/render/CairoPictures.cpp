// Pictures on a cairo context: stretchable pictures made once per size, and
// pictures filtered onto the pixel grid once and then copied 1:1 while
// the frames that draw them last.
#include "platform/render/CairoGraphicsContext.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <list>
#include <mutex>
#include <optional>

#include <cairo.h>

#include "platform/media/ImageTransform.h"
#include "platform/render/ShapeMasks.h"

namespace render {
namespace {


// Pictures made for drawing are kept while one of this many last frames drew
// them (`placedPicturesFrameDrawn`).
constexpr std::uint64_t kFramesKept = 2;

// Stretchable pictures drawn at a size are made once per size: a table of
// chat bubbles draws the same few sizes again and again.
class ResizedImages {
  public:
    media::Image get(const media::Image& image, int w, int h, double scale) {
        std::lock_guard lock(mutex_);
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->source.sharesPixelsWith(image) && it->w == w && it->h == h &&
                it->scale == scale && it->source.capInsets() == image.capInsets() &&
                it->source.resizingMode() == image.resizingMode() &&
                it->source.scale() == image.scale()) {
                entries_.splice(entries_.begin(), entries_, it);
                entries_.front().lastFrame = frame_;
                return entries_.front().result;
            }
        }
        // The entry holds the source, so its pixels (the key) cannot be
        // freed and their address reused while the entry lives.
        entries_.push_front({image, w, h, scale, media::resizedImage(image, w, h, scale), frame_});
        if (entries_.size() > kCapacity) {
            entries_.pop_back();
        }
        return entries_.front().result;
    }

    // As with the placed pictures: sizes that none of the last frames drew
    // go. Kept by count alone, every size of bubble that arrivals brought
    // stayed, up to 64 pictures of a few hundred KB for a screen that shows
    // five.
    void frameDrawn(std::uint64_t framesKept) {
        std::lock_guard lock(mutex_);
        ++frame_;
        while (!entries_.empty() && entries_.back().lastFrame + framesKept < frame_) {
            entries_.pop_back();
        }
    }

    std::size_t held() {
        std::lock_guard lock(mutex_);
        return entries_.size();
    }

  private:
    static constexpr std::size_t kCapacity = 64;
    struct Entry {
        media::Image source;
        int w, h;
        double scale;
        media::Image result;
        std::uint64_t lastFrame = 0;  // the frame that last drew it
    };
    std::mutex mutex_;
    std::list<Entry> entries_;
    std::uint64_t frame_ = 0;  // frames drawn so far
};

ResizedImages& resizedImages() {
    static ResizedImages cache;
    return cache;
}

// The picture's pixels filling `r` (user space), filtered as cairo filters a
// scaled picture, clipped to `r`.
void paintPicture(cairo_t* cr, const media::Bitmap& bitmap, const ui::Rect& r, double alpha) {
    // cairo only reads a surface used as a source.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(bitmap.pixels.data())),
        CAIRO_FORMAT_ARGB32, bitmap.width, bitmap.height, bitmap.width * 4);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
    cairo_matrix_t m;
    // Pattern space is the picture's pixels; map the rectangle onto them.
    cairo_matrix_init_scale(&m, bitmap.width / r.width(), bitmap.height / r.height());
    cairo_matrix_translate(&m, -r.x(), -r.y());
    cairo_pattern_set_matrix(pattern, &m);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);

    cairo_save(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
    cairo_clip(cr);
    cairo_set_source(cr, pattern);
    cairo_paint_with_alpha(cr, std::min(alpha, 1.0));
    cairo_restore(cr);
    cairo_pattern_destroy(pattern);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
}

// A picture filtered onto the target's pixel grid: its pixels and the
// device pixel of its top left corner.
struct Placed {
    media::Image pixels;
    int x = 0;
    int y = 0;
    // Within the pixels, a block wholly opaque (a bubble's middle), if found.
    PixelBox opaque;
};

// Copies a placed picture 1:1, which cairo does without a filter; through
// `mask` when there is one.
void paintPlaced(cairo_t* cr, const Placed& placed, double alpha, const ShapeMask* mask) {
    const media::Bitmap& bitmap = placed.pixels.bitmap();
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(bitmap.pixels.data())),
        CAIRO_FORMAT_ARGB32, bitmap.width, bitmap.height, bitmap.width * 4);
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, placed.x, placed.y, bitmap.width, bitmap.height);
    cairo_clip(cr);
    cairo_set_source_surface(cr, surface, placed.x, placed.y);
    if (mask) {
        paintThrough(cr, *mask);
    } else if (placed.opaque.area() > 0 && alpha >= 1) {
        // Opaque pixels over anything are themselves: the middle is copied,
        // and only the bands around it are blended.
        const PixelBox& o = placed.opaque;
        const int x = placed.x, y = placed.y, w = bitmap.width, h = bitmap.height;
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_rectangle(cr, x + o.x, y + o.y, o.width, o.height);
        cairo_fill(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        cairo_rectangle(cr, x, y, w, o.y);
        cairo_rectangle(cr, x, y + o.y + o.height, w, h - o.y - o.height);
        cairo_rectangle(cr, x, y + o.y, o.x, o.height);
        cairo_rectangle(cr, x + o.x + o.width, y + o.y, w - o.x - o.width, o.height);
        cairo_fill(cr);
    } else {
        cairo_paint_with_alpha(cr, std::min(alpha, 1.0));
    }
    cairo_restore(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
}

// Filtering a picture that is scaled, or lands on a fraction of a pixel, is
// most of what drawing it costs; a table draws the same bubbles and avatars
// at the same places frame after frame. Such a picture is filtered once into
// a picture on the pixel grid, as it would be painted (same filter, same
// sub-pixel offset, same edge coverage), which is then copied 1:1: later
// frames copy it again. Every such picture goes this way, the first time
// too, so a screen drawn twice is the same to the pixel (the copy may round
// a channel by one or two where the picture is painted straight).
class PlacedImages {
  public:
    std::optional<Placed> get(cairo_t* cr, const media::Image& source, const ui::Rect& r) {
        // Only at the screen's own whole scale, and only pictures of a
        // screen's size: a view zooming through other scales, or a photo
        // drawn smaller, would fill the pictures kept with ones drawn once.
        cairo_matrix_t ctm;
        cairo_get_matrix(cr, &ctm);
        if (ctm.xy != 0 || ctm.yx != 0 || !(ctm.xx >= 1) || ctm.yy != ctm.xx ||
            ctm.xx != std::floor(ctm.xx) || bytesOf(source) > kMaxSourceBytes) {
            return std::nullopt;
        }
        const double x0 = ctm.xx * r.x() + ctm.x0;
        const double y0 = ctm.yy * r.y() + ctm.y0;
        const double w = ctm.xx * r.width();
        const double h = ctm.yy * r.height();
        const double left = std::floor(x0), top = std::floor(y0);
        const double boxW = std::ceil(x0 + w) - left, boxH = std::ceil(y0 + h) - top;
        const media::Bitmap& bitmap = source.bitmap();
        // Already on the grid at its own size: cairo copies it unfiltered,
        // so it is its own placed picture.
        if (left == x0 && top == y0 && w == bitmap.width && h == bitmap.height) {
            return Placed{source, static_cast<int>(left), static_cast<int>(top), {}};
        }
        if (!(boxW * boxH <= kMaxPixels) || std::abs(left) > kMaxOffset ||
            std::abs(top) > kMaxOffset) {
            return std::nullopt;
        }
        if (!clipCutsCleanly(cr, ctm, x0, y0, x0 + w, y0 + h)) {
            return std::nullopt;
        }
        const Key key{.source = source.identity(),
                      .scale = ctm.xx,
                      .phaseX = x0 - left,
                      .phaseY = y0 - top,
                      .width = w,
                      .height = h,
                      .pointWidth = r.width(),
                      .pointHeight = r.height()};
        std::lock_guard lock(mutex_);
        auto it = std::find_if(entries_.begin(), entries_.end(),
                               [&](const Entry& e) { return e.key == key; });
        if (it != entries_.end()) {
            entries_.splice(entries_.begin(), entries_, it);
            // Drawn again: worth finding its opaque middle (a picture placed
            // once, as in a fling, is not searched).
            Entry& e = entries_.front();
            e.lastFrame = frame_;
            if (!e.searched) {
                e.searched = true;
                e.opaque = opaqueMiddle(e.placed.bitmap());
            }
        } else {
            placements_.fetch_add(1, std::memory_order_relaxed);
            entries_.push_front(
                {key,
                 source,
                 place(bitmap, ctm, left, top, r, static_cast<int>(boxW), static_cast<int>(boxH)),
                 false,
                 {},
                 frame_});
            bytes_ += bytesOf(source) + bytesOf(entries_.front().placed);
            trim();
        }
        return Placed{entries_.front().placed, static_cast<int>(left), static_cast<int>(top),
                      entries_.front().opaque};
    }

    std::uint64_t placements() const { return placements_.load(std::memory_order_relaxed); }

    // A frame of the screen was drawn. A screen draws what it shows at the
    // same places frame after frame; a picture that none of the last
    // `kFramesKept` frames drew has moved on (a row scrolling, a new row
    // pushing the others up) or left the screen, and goes. Kept by count and
    // size alone, the pictures of rows moving by fractions of a pixel filled
    // the cache to its bounds (16 MB of pictures no frame would draw again)
    // and turned it over with every arrival.
    void frameDrawn() {
        std::lock_guard lock(mutex_);
        ++frame_;
        while (!entries_.empty() && entries_.back().lastFrame + kFramesKept < frame_) {
            dropOldest();
        }
    }

    std::size_t held() {
        std::lock_guard lock(mutex_);
        return entries_.size();
    }

  private:
    static constexpr double kMaxPixels = 1024.0 * 1024;
    static constexpr double kMaxOffset = 1 << 20;
    static constexpr std::size_t kCapacity = 256;
    static constexpr std::size_t kMaxBytes = 32u << 20;
    static constexpr std::size_t kMaxSourceBytes = 4u << 20;

    struct Key {
        const void* source;
        double scale;           // device pixels per point
        double phaseX, phaseY;  // the corner's fraction of a device pixel
        double width, height;   // in device pixels
        double pointWidth, pointHeight;
        bool operator==(const Key&) const = default;
    };
    struct Entry {
        Key key;
        media::Image source;  // holds the key's pixels, so their address is not reused
        media::Image placed;
        bool searched = false;
        PixelBox opaque;
        std::uint64_t lastFrame = 0;  // the frame that last drew it
    };

    // A middle smaller than this is not worth the extra composites.
    static constexpr long kMinOpaquePixels = 16384;

    static PixelBox opaqueMiddle(const media::Bitmap& b) {
        const PixelBox box = boxThroughMiddle(b.width, b.height, [&](int x, int y) {
            return (b.pixels[static_cast<std::size_t>(y) * b.width + x] >> 24) == 0xff;
        });
        return box.area() >= kMinOpaquePixels ? box : PixelBox{};
    }

    // The picture painted as paintPicture paints it, onto a transparent
    // target whose pixel (0, 0) is the device pixel (left, top).
    static media::Image place(const media::Bitmap& bitmap, const cairo_matrix_t& ctm, double left,
                              double top, const ui::Rect& r, int w, int h) {
        media::Bitmap out(w, h);
        cairo_surface_t* surface = cairo_image_surface_create_for_data(
            reinterpret_cast<unsigned char*>(out.pixels.data()), CAIRO_FORMAT_ARGB32, w, h, w * 4);
        cairo_t* cr = cairo_create(surface);
        cairo_matrix_t shifted = ctm;
        shifted.x0 -= left;
        shifted.y0 -= top;
        cairo_set_matrix(cr, &shifted);
        paintPicture(cr, bitmap, r, 1);
        cairo_destroy(cr);
        cairo_surface_finish(surface);
        cairo_surface_destroy(surface);
        return media::Image(std::move(out));
    }

    static std::size_t bytesOf(const media::Image& image) {
        return static_cast<std::size_t>(image.pixelWidth()) * image.pixelHeight() * 4;
    }

    // The sources count too: an entry keeps its source alive. The newest
    // entry stays, whatever its size.
    void trim() {
        while (entries_.size() > 1 && (entries_.size() > kCapacity || bytes_ > kMaxBytes)) {
            dropOldest();
        }
    }

    void dropOldest() {
        bytes_ -= bytesOf(entries_.back().source) + bytesOf(entries_.back().placed);
        entries_.pop_back();
    }

    std::mutex mutex_;
    std::list<Entry> entries_;  // most recently drawn first
    std::size_t bytes_ = 0;
    std::atomic<std::uint64_t> placements_{0};
    std::uint64_t frame_ = 0;  // frames drawn so far
};

PlacedImages& placedImages() {
    static PlacedImages cache;
    return cache;
}

}  // namespace

std::uint64_t placedPictureCount() {
    return placedImages().placements();
}

void placedPicturesFrameDrawn() {
    placedImages().frameDrawn();
    resizedImages().frameDrawn(kFramesKept);
}

std::size_t placedPicturesHeld() {
    return placedImages().held() + resizedImages().held();
}

void CairoGraphicsContext::drawImage(const ui::Image& image, const ui::Rect& rect, double alpha) {
    const ui::Rect r = rect.standardized();
    const bool finite = std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) &&
                        std::isfinite(r.height());
    if (image.isNull() || !finite || r.width() <= 0 || r.height() <= 0 || !(alpha > 0)) {
        return;
    }
    media::Image source = image;
    if (image.isResizable()) {
        // Caps are kept at device resolution: draw them 1:1.
        double sx = 1, sy = 0;
        cairo_user_to_device_distance(cr_, &sx, &sy);
        const double deviceScale = std::hypot(sx, sy);
        auto pixels = [](double v) {
            return static_cast<int>(std::clamp(std::round(v), 1.0, double{1 << 30}));
        };
        source = resizedImages().get(image, pixels(r.width() * deviceScale),
                                     pixels(r.height() * deviceScale), deviceScale);
        if (source.isNull()) {
            return;  // too large to make: nothing rather than a broken context
        }
    }
    // Inside a kept rounded clip, a placed picture is copied through the
    // clip's mask; anything else needs cairo's clip.
    std::optional<ShapeMask> clipMask;
    if (const RoundedClip* clip = soleUnsettledClip(); clip && alpha >= 1) {
        cairo_matrix_t ctm;
        cairo_get_matrix(cr_, &ctm);
        cairo_set_matrix(cr_, &clip->ctm);
        clipMask = roundedRectMask(cr_, clip->rect, clip->radius);
        cairo_set_matrix(cr_, &ctm);
    }
    if (cairo_get_operator(cr_) == CAIRO_OPERATOR_OVER) {
        if (auto placed = placedImages().get(cr_, source, r)) {
            if (!clipMask) {
                settleClips();
            }
            paintPlaced(cr_, *placed, alpha, clipMask ? &*clipMask : nullptr);
            return;
        }
    }
    settleClips();
    paintPicture(cr_, source.bitmap(), r, alpha);
}

}  // namespace render
