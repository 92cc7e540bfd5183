#include "platform/render/CairoGraphicsContext.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <list>
#include <mutex>
#include <optional>

#include <cairo.h>

#include "platform/media/ImageTransform.h"
#include "platform/render/PangoText.h"
#include "platform/render/PangoTextMeasurer.h"
#include "platform/render/ShapeMasks.h"

namespace render {
namespace {

void setColor(cairo_t* cr, const ui::Color& c) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
}

void ellipsePath(cairo_t* cr, const ui::Rect& r) {
    const ui::Rect s = r.standardized();
    if (s.width() <= 0 || s.height() <= 0) {
        return;
    }
    cairo_save(cr);
    cairo_translate(cr, s.midX(), s.midY());
    cairo_scale(cr, s.width() / 2, s.height() / 2);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
}

cairo_line_cap_t cairoCap(ui::LineCap cap) {
    switch (cap) {
        case ui::LineCap::Round:
            return CAIRO_LINE_CAP_ROUND;
        case ui::LineCap::Square:
            return CAIRO_LINE_CAP_SQUARE;
        case ui::LineCap::Butt:
            break;
    }
    return CAIRO_LINE_CAP_BUTT;
}

cairo_line_join_t cairoJoin(ui::LineJoin join) {
    switch (join) {
        case ui::LineJoin::Round:
            return CAIRO_LINE_JOIN_ROUND;
        case ui::LineJoin::Bevel:
            return CAIRO_LINE_JOIN_BEVEL;
        case ui::LineJoin::Miter:
            break;
    }
    return CAIRO_LINE_JOIN_MITER;
}

bool finitePoint(ui::Point p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// Replays the path on cairo. An element with a non-finite number ends the
// replay there: cairo would put the whole context in an error state.
void replayPath(cairo_t* cr, const ui::Path& path) {
    cairo_new_path(cr);
    for (const ui::Path::Element& e : path.elements()) {
        switch (e.verb) {
            case ui::Path::Verb::Move:
                if (!finitePoint(e.points[0])) {
                    return;
                }
                cairo_move_to(cr, e.points[0].x, e.points[0].y);
                break;
            case ui::Path::Verb::Line:
                if (!finitePoint(e.points[0])) {
                    return;
                }
                cairo_line_to(cr, e.points[0].x, e.points[0].y);
                break;
            case ui::Path::Verb::Curve:
                if (!finitePoint(e.points[0]) || !finitePoint(e.points[1]) ||
                    !finitePoint(e.points[2])) {
                    return;
                }
                cairo_curve_to(cr, e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y,
                               e.points[2].x, e.points[2].y);
                break;
            case ui::Path::Verb::Arc:
                if (!finitePoint(e.points[0]) || !std::isfinite(e.radius) ||
                    !std::isfinite(e.startAngle) || !std::isfinite(e.endAngle)) {
                    return;
                }
                if (e.clockwise) {
                    cairo_arc(cr, e.points[0].x, e.points[0].y, e.radius, e.startAngle,
                              e.endAngle);
                } else {
                    cairo_arc_negative(cr, e.points[0].x, e.points[0].y, e.radius, e.startAngle,
                                       e.endAngle);
                }
                break;
            case ui::Path::Verb::Close:
                cairo_close_path(cr);
                break;
        }
    }
}

cairo_operator_t cairoOperator(ui::BlendMode mode) {
    switch (mode) {
        case ui::BlendMode::Clear:
            return CAIRO_OPERATOR_CLEAR;
        case ui::BlendMode::Copy:
            return CAIRO_OPERATOR_SOURCE;
        case ui::BlendMode::DestinationIn:
            return CAIRO_OPERATOR_DEST_IN;
        case ui::BlendMode::DestinationOut:
            return CAIRO_OPERATOR_DEST_OUT;
        case ui::BlendMode::Normal:
            break;
    }
    return CAIRO_OPERATOR_OVER;
}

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
                return entries_.front().result;
            }
        }
        // The entry holds the source, so its pixels (the key) cannot be
        // freed and their address reused while the entry lives.
        entries_.push_front({image, w, h, scale, media::resizedImage(image, w, h, scale)});
        if (entries_.size() > kCapacity) {
            entries_.pop_back();
        }
        return entries_.front().result;
    }

  private:
    static constexpr std::size_t kCapacity = 64;
    struct Entry {
        media::Image source;
        int w, h;
        double scale;
        media::Image result;
    };
    std::mutex mutex_;
    std::list<Entry> entries_;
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
            if (!e.searched) {
                e.searched = true;
                e.opaque = opaqueMiddle(e.placed.bitmap());
            }
        } else {
            placements_.fetch_add(1, std::memory_order_relaxed);
            entries_.push_front(
                {key, source,
                 place(bitmap, ctm, left, top, r, static_cast<int>(boxW), static_cast<int>(boxH)),
                 false,
                 {}});
            bytes_ += bytesOf(source) + bytesOf(entries_.front().placed);
            trim();
        }
        return Placed{entries_.front().placed, static_cast<int>(left), static_cast<int>(top),
                      entries_.front().opaque};
    }

    std::uint64_t placements() const { return placements_.load(std::memory_order_relaxed); }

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
            bytes_ -= bytesOf(entries_.back().source) + bytesOf(entries_.back().placed);
            entries_.pop_back();
        }
    }

    std::mutex mutex_;
    std::list<Entry> entries_;  // most recently drawn first
    std::size_t bytes_ = 0;
    std::atomic<std::uint64_t> placements_{0};
};

PlacedImages& placedImages() {
    static PlacedImages cache;
    return cache;
}

}  // namespace

std::uint64_t placedPictureCount() {
    return placedImages().placements();
}

CairoGraphicsContext::CairoGraphicsContext(cairo_t* cr, std::shared_ptr<PangoFonts> fonts)
    : cr_(cairo_reference(cr)), fonts_(std::move(fonts)) {}

CairoGraphicsContext::~CairoGraphicsContext() {
    // Unbalanced layers are closed so nothing drawn is lost, and a clip
    // left in force holds for whoever draws on the target next.
    while (!layerAlphas_.empty()) {
        endTransparencyLayer();
    }
    settleClips();
    cairo_destroy(cr_);
}

void CairoGraphicsContext::save() {
    cairo_save(cr_);
    ++level_;
}

void CairoGraphicsContext::restore() {
    cairo_restore(cr_);
    leaveLevel();
}

void CairoGraphicsContext::leaveLevel() {
    level_ = std::max(0, level_ - 1);
    std::erase_if(roundedClips_, [&](const RoundedClip& c) { return c.level > level_; });
    for (RoundedClip& c : roundedClips_) {
        if (c.appliedAt > level_) {
            c.appliedAt = -1;  // cairo's restore took it away
        }
    }
}

void CairoGraphicsContext::settleClips() {
    bool changed = false;
    cairo_matrix_t ctm;
    for (RoundedClip& c : roundedClips_) {
        if (c.appliedAt >= 0) {
            continue;
        }
        if (!changed) {
            cairo_get_matrix(cr_, &ctm);
            changed = true;
        }
        cairo_set_matrix(cr_, &c.ctm);
        cairo_new_path(cr_);
        roundedRectPath(cr_, c.rect, c.radius);
        cairo_clip(cr_);
        c.appliedAt = level_;
    }
    if (changed) {
        cairo_set_matrix(cr_, &ctm);
    }
}

const CairoGraphicsContext::RoundedClip* CairoGraphicsContext::soleUnsettledClip() const {
    const RoundedClip* sole = nullptr;
    for (const RoundedClip& c : roundedClips_) {
        if (c.appliedAt < 0) {
            if (sole) {
                return nullptr;
            }
            sole = &c;
        }
    }
    return sole;
}

void CairoGraphicsContext::clipExtents(double& x1, double& y1, double& x2, double& y2) const {
    cairo_clip_extents(cr_, &x1, &y1, &x2, &y2);
    cairo_matrix_t now;
    cairo_get_matrix(cr_, &now);
    // Kept only under a scale and a shift, so each is a box on the device;
    // brought into user space where that is a box too (else the extents
    // stay larger, which is safe).
    if (now.xy != 0 || now.yx != 0 || !(now.xx > 0) || !(now.yy > 0)) {
        return;
    }
    for (const RoundedClip& c : roundedClips_) {
        if (c.appliedAt >= 0) {
            continue;
        }
        const ui::Rect r = c.rect.standardized();
        const double dx1 = c.ctm.xx * r.minX() + c.ctm.x0, dx2 = c.ctm.xx * r.maxX() + c.ctm.x0;
        const double dy1 = c.ctm.yy * r.minY() + c.ctm.y0, dy2 = c.ctm.yy * r.maxY() + c.ctm.y0;
        x1 = std::max(x1, (dx1 - now.x0) / now.xx);
        x2 = std::min(x2, (dx2 - now.x0) / now.xx);
        y1 = std::max(y1, (dy1 - now.y0) / now.yy);
        y2 = std::min(y2, (dy2 - now.y0) / now.yy);
    }
    x2 = std::max(x1, x2);
    y2 = std::max(y1, y2);
}

void CairoGraphicsContext::translate(double dx, double dy) {
    cairo_translate(cr_, dx, dy);
}

void CairoGraphicsContext::concatTransform(const ui::AffineTransform& t) {
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    // A singular transform (a view scaled to zero) shows nothing; cairo
    // would put itself in an error state.
    if (std::abs(t.a * t.d - t.b * t.c) < 1e-12) {
        cairo_new_path(cr_);
        cairo_rectangle(cr_, 0, 0, 0, 0);
        cairo_clip(cr_);
        return;
    }
    cairo_transform(cr_, &m);
}

void CairoGraphicsContext::clipToRect(const ui::Rect& rect, double cornerRadius) {
    // Kept aside where its mask can stand for it (clips intersect in any
    // order, so a later plain clip may go to cairo first).
    if (cornerRadius > 0 && roundedRectMaskable(cr_, rect, cornerRadius)) {
        RoundedClip clip{rect, cornerRadius, {}, level_, -1};
        cairo_get_matrix(cr_, &clip.ctm);
        roundedClips_.push_back(clip);
        return;
    }
    cairo_new_path(cr_);
    roundedRectPath(cr_, rect, cornerRadius);
    cairo_clip(cr_);
}

bool CairoGraphicsContext::isClippedOut(const ui::Rect& rect) const {
    // The clip's bounding box in user space: conservative under rotation.
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    clipExtents(x1, y1, x2, y2);
    return rect.maxX() <= x1 || rect.x() >= x2 || rect.maxY() <= y1 || rect.y() >= y2;
}

std::optional<ui::GraphicsContext::DeviceSpace> CairoGraphicsContext::deviceSpace() const {
    if (cairo_get_operator(cr_) != CAIRO_OPERATOR_OVER) {
        return std::nullopt;
    }
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    const ui::AffineTransform toDevice{m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    clipExtents(x1, y1, x2, y2);
    return DeviceSpace{toDevice, toDevice.apply(ui::Rect{x1, y1, x2 - x1, y2 - y1})};
}

void CairoGraphicsContext::beginTransparencyLayer(double alpha) {
    // The layer is painted back through the clip in force now.
    settleClips();
    cairo_push_group(cr_);
    ++level_;
    layerAlphas_.push_back(std::clamp(alpha, 0.0, 1.0));
}

void CairoGraphicsContext::endTransparencyLayer() {
    if (layerAlphas_.empty()) {
        return;
    }
    const double alpha = layerAlphas_.back();
    layerAlphas_.pop_back();
    cairo_pop_group_to_source(cr_);
    leaveLevel();
    settleClips();
    cairo_paint_with_alpha(cr_, alpha);
}

void CairoGraphicsContext::setBlendMode(ui::BlendMode mode) {
    cairo_set_operator(cr_, cairoOperator(mode));
}

void CairoGraphicsContext::fillRect(const ui::Rect& rect, const ui::Color& color,
                                    double cornerRadius) {
    if (color.isClear()) {
        return;
    }
    settleClips();
    setColor(cr_, color);
    if (auto mask = roundedRectMask(cr_, rect, cornerRadius)) {
        paintThrough(cr_, *mask);
        return;
    }
    cairo_new_path(cr_);
    roundedRectPath(cr_, rect, cornerRadius);
    cairo_fill(cr_);
}

void CairoGraphicsContext::strokeRect(const ui::Rect& rect, const ui::Color& color,
                                      double lineWidth, double cornerRadius) {
    if (color.isClear() || lineWidth <= 0) {
        return;
    }
    settleClips();
    setColor(cr_, color);
    if (auto mask = roundedRectMask(cr_, rect, cornerRadius, lineWidth)) {
        paintThrough(cr_, *mask);
        return;
    }
    cairo_new_path(cr_);
    roundedRectPath(cr_, rect, cornerRadius);
    cairo_set_line_width(cr_, lineWidth);
    cairo_stroke(cr_);
}

void CairoGraphicsContext::fillEllipse(const ui::Rect& rect, const ui::Color& color) {
    if (color.isClear()) {
        return;
    }
    settleClips();
    cairo_new_path(cr_);
    ellipsePath(cr_, rect);
    setColor(cr_, color);
    cairo_fill(cr_);
}

void CairoGraphicsContext::strokeEllipse(const ui::Rect& rect, const ui::Color& color,
                                         double lineWidth) {
    if (color.isClear() || lineWidth <= 0) {
        return;
    }
    settleClips();
    cairo_new_path(cr_);
    ellipsePath(cr_, rect);
    setColor(cr_, color);
    cairo_set_line_width(cr_, lineWidth);
    cairo_stroke(cr_);
}

void CairoGraphicsContext::strokeLine(ui::Point from, ui::Point to, const ui::Color& color,
                                      double lineWidth, ui::LineCap cap) {
    if (color.isClear() || lineWidth <= 0) {
        return;
    }
    settleClips();
    cairo_new_path(cr_);
    cairo_move_to(cr_, from.x, from.y);
    cairo_line_to(cr_, to.x, to.y);
    setColor(cr_, color);
    cairo_set_line_width(cr_, lineWidth);
    cairo_set_line_cap(cr_, cairoCap(cap));
    cairo_stroke(cr_);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
}

void CairoGraphicsContext::fillPath(const ui::Path& path, const ui::Color& color,
                                    ui::FillRule rule) {
    // A clear colour still matters where the blend mode copies or clears.
    if (path.isEmpty() || (color.isClear() && cairo_get_operator(cr_) == CAIRO_OPERATOR_OVER)) {
        return;
    }
    settleClips();
    replayPath(cr_, path);
    setColor(cr_, color);
    cairo_set_fill_rule(cr_, rule == ui::FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD
                                                           : CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr_);
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
}

void CairoGraphicsContext::strokePath(const ui::Path& path, const ui::Color& color,
                                      const ui::StrokeStyle& style) {
    if (path.isEmpty() || !(style.lineWidth > 0) || !std::isfinite(style.lineWidth) ||
        (color.isClear() && cairo_get_operator(cr_) == CAIRO_OPERATOR_OVER)) {
        return;
    }
    settleClips();
    replayPath(cr_, path);
    setColor(cr_, color);
    cairo_set_line_width(cr_, style.lineWidth);
    cairo_set_line_cap(cr_, cairoCap(style.cap));
    cairo_set_line_join(cr_, cairoJoin(style.join));
    cairo_set_miter_limit(cr_, std::isfinite(style.miterLimit) && style.miterLimit >= 1
                                   ? style.miterLimit
                                   : 10.0);
    cairo_stroke(cr_);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(cr_, 10.0);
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

void CairoGraphicsContext::drawText(const ui::AttributedString& text, const ui::Rect& rect,
                                    int maxLines) {
    if (text.empty() || !fonts_) {
        return;
    }
    const double width = rect.width() > 0 ? rect.width() : ui::kUnboundedWidth;
    // The text as it was measured, already shaped, when the measurer is
    // pango's on these fonts.
    std::shared_ptr<const PangoText> shaped;
    auto* measurer = dynamic_cast<PangoTextMeasurer*>(&ui::TextMeasurer::current());
    if (measurer && measurer->fonts() == fonts_) {
        shaped = measurer->shaped(text, width, maxLines);
    }
    settleClips();
    auto lock = fonts_->lock();
    cairo_save(cr_);
    if (shaped) {
        shaped->draw(cr_, rect.x(), rect.y(), width);
    } else {
        PangoText(fonts_->context(), text, width, maxLines).draw(cr_, rect.x(), rect.y(), width);
    }
    cairo_restore(cr_);
    lock.unlock();  // before `shaped` may be let go
}

}  // namespace render
