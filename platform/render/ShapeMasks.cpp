#include "platform/render/ShapeMasks.h"

#include <algorithm>
#include <cmath>
#include <list>
#include <mutex>
#include <vector>

#include <cairo.h>

namespace render {

void roundedRectPath(cairo_t* cr, const ui::Rect& r, double radius) {
    const ui::Rect s = r.standardized();
    radius = std::clamp(radius, 0.0, std::min(s.width(), s.height()) / 2);
    if (radius <= 0) {
        cairo_rectangle(cr, s.x(), s.y(), s.width(), s.height());
        return;
    }
    const double x0 = s.minX(), y0 = s.minY(), x1 = s.maxX(), y1 = s.maxY();
    cairo_new_sub_path(cr);
    cairo_arc(cr, x1 - radius, y0 + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, x1 - radius, y1 - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, x0 + radius, y1 - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, x0 + radius, y0 + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

namespace {

// What decides a mask's pixels besides the shape: the context's scale and
// where the shape's corner falls within a device pixel.
struct Key {
    double scale;
    double phaseX, phaseY;
    double width, height, radius, lineWidth;  // in points
    bool operator==(const Key&) const = default;
};

}  // namespace

// A large shape's middle is wholly covered (a fill) or wholly empty (a
// border): it is filled plainly or skipped, and only the bands around it
// are composited through 8-bit masks. A pixel of coverage 255 composites
// exactly as a plain fill does, so the split changes no pixel.
struct ShapeCoverage {
    struct Piece {
        std::shared_ptr<cairo_surface_t> surface;  // CAIRO_FORMAT_A8
        int x, y;                                  // within the shape's box
    };
    std::vector<Piece> pieces;
    bool filledMiddle = false;
    int middleX = 0, middleY = 0, middleWidth = 0, middleHeight = 0;
    std::size_t bytes = 0;
};

namespace {

using Coverage = ShapeCoverage;

std::shared_ptr<cairo_surface_t> a8Surface(int w, int h) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    return {surface, cairo_surface_destroy};
}

using Box = PixelBox;

// The pixels of `box` of an 8-bit surface as a surface of their own.
std::shared_ptr<cairo_surface_t> copyOf(cairo_surface_t* from, const Box& box) {
    auto to = a8Surface(box.width, box.height);
    if (!to) {
        return nullptr;
    }
    const unsigned char* src = cairo_image_surface_get_data(from);
    const int srcStride = cairo_image_surface_get_stride(from);
    unsigned char* dst = cairo_image_surface_get_data(to.get());
    const int dstStride = cairo_image_surface_get_stride(to.get());
    for (int y = 0; y < box.height; ++y) {
        std::copy_n(src + static_cast<std::ptrdiff_t>(box.y + y) * srcStride + box.x, box.width,
                    dst + static_cast<std::ptrdiff_t>(y) * dstStride);
    }
    cairo_surface_mark_dirty(to.get());
    return to;
}

class Masks {
  public:
    std::shared_ptr<const Coverage> get(const Key& key, const cairo_matrix_t& ctm, double left,
                                        double top, const ui::Rect& rect, int w, int h) {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(entries_.begin(), entries_.end(),
                               [&](const Entry& e) { return e.key == key; });
        if (it != entries_.end()) {
            entries_.splice(entries_.begin(), entries_, it);
            return entries_.front().coverage;
        }
        auto coverage = rasterize(key, ctm, left, top, rect, w, h);
        if (!coverage) {
            return nullptr;
        }
        entries_.push_front({key, coverage});
        bytes_ += coverage->bytes;
        // The newest entry stays, whatever its size.
        while (entries_.size() > 1 && (entries_.size() > kCapacity || bytes_ > kMaxBytes)) {
            bytes_ -= entries_.back().coverage->bytes;
            entries_.pop_back();
        }
        return coverage;
    }

  private:
    static constexpr std::size_t kCapacity = 256;
    static constexpr std::size_t kMaxBytes = 8u << 20;
    // A middle smaller than this is not worth the extra composites.
    static constexpr long kSplitPixels = 16384;

    struct Entry {
        Key key;
        std::shared_ptr<const Coverage> coverage;
    };

    // The shape drawn as the caller's context would draw it, onto an 8-bit
    // target whose pixel (0, 0) is the device pixel (left, top).
    static std::shared_ptr<const Coverage> rasterize(const Key& key, const cairo_matrix_t& ctm,
                                                     double left, double top,
                                                     const ui::Rect& rect, int w, int h) {
        auto whole = a8Surface(w, h);
        if (!whole) {
            return nullptr;
        }
        cairo_t* cr = cairo_create(whole.get());
        cairo_matrix_t shifted = ctm;
        shifted.x0 -= left;
        shifted.y0 -= top;
        cairo_set_matrix(cr, &shifted);
        roundedRectPath(cr, rect, key.radius);
        const bool stroked = key.lineWidth > 0;
        if (stroked) {
            cairo_set_line_width(cr, key.lineWidth);
            cairo_stroke(cr);
        } else {
            cairo_fill(cr);
        }
        cairo_destroy(cr);
        cairo_surface_flush(whole.get());

        auto coverage = std::make_shared<Coverage>();
        const unsigned char* data = cairo_image_surface_get_data(whole.get());
        const int stride = cairo_image_surface_get_stride(whole.get());
        const unsigned char value = stroked ? 0 : 255;
        const Box middle = boxThroughMiddle(w, h, [&](int x, int y) {
            return data[static_cast<std::ptrdiff_t>(y) * stride + x] == value;
        });
        if (middle.area() < kSplitPixels) {
            coverage->pieces.push_back({whole, 0, 0});
            coverage->bytes = static_cast<std::size_t>(w) * h;
            return coverage;
        }
        coverage->filledMiddle = !stroked;
        coverage->middleX = middle.x;
        coverage->middleY = middle.y;
        coverage->middleWidth = middle.width;
        coverage->middleHeight = middle.height;
        const Box bands[] = {{0, 0, w, middle.y},
                             {0, middle.y + middle.height, w, h - middle.y - middle.height},
                             {0, middle.y, middle.x, middle.height},
                             {middle.x + middle.width, middle.y, w - middle.x - middle.width, middle.height}};
        for (const Box& band : bands) {
            if (band.area() == 0) {
                continue;
            }
            auto piece = copyOf(whole.get(), band);
            if (!piece) {
                return nullptr;
            }
            coverage->pieces.push_back({piece, band.x, band.y});
            coverage->bytes += static_cast<std::size_t>(band.area());
        }
        return coverage;
    }

    std::mutex mutex_;
    std::list<Entry> entries_;  // most recently drawn first
    std::size_t bytes_ = 0;
};

Masks& masks() {
    static Masks cache;
    return cache;
}

// The context draws paths as a kept mask was drawn: cairo's defaults for
// everything that shapes the coverage, and an operator that composites
// through a mask as it does through a path's own coverage.
bool defaultShaping(cairo_t* cr, bool stroked) {
    if (cairo_get_operator(cr) != CAIRO_OPERATOR_OVER ||
        cairo_get_antialias(cr) != CAIRO_ANTIALIAS_DEFAULT || cairo_get_tolerance(cr) != 0.1) {
        return false;
    }
    if (!stroked) {
        return cairo_get_fill_rule(cr) == CAIRO_FILL_RULE_WINDING;
    }
    return cairo_get_line_join(cr) == CAIRO_LINE_JOIN_MITER &&
           cairo_get_line_cap(cr) == CAIRO_LINE_CAP_BUTT && cairo_get_miter_limit(cr) == 10.0 &&
           cairo_get_dash_count(cr) == 0;
}

}  // namespace

namespace {

// Where a mask for the shape lands on the device and what it is kept under.
struct Placement {
    Key key;
    cairo_matrix_t ctm;
    ui::Rect rect;
    double left, top;
    int width, height;
};

std::optional<Placement> placementOf(cairo_t* cr, const ui::Rect& rect, double radius,
                                     double lineWidth) {
    const ui::Rect s = rect.standardized();
    radius = std::clamp(radius, 0.0, std::min(s.width(), s.height()) / 2);
    if (!(radius > 0) || !std::isfinite(s.x()) || !std::isfinite(s.y()) ||
        !std::isfinite(s.width()) || !std::isfinite(s.height()) || !std::isfinite(lineWidth) ||
        lineWidth < 0 || !defaultShaping(cr, lineWidth > 0)) {
        return std::nullopt;
    }
    // Only at the screen's own whole scale: a view zooming through other
    // scales would fill the cache with masks used once.
    cairo_matrix_t ctm;
    cairo_get_matrix(cr, &ctm);
    if (ctm.xy != 0 || ctm.yx != 0 || !(ctm.xx >= 1) || ctm.yy != ctm.xx ||
        ctm.xx != std::floor(ctm.xx)) {
        return std::nullopt;
    }
    const double x0 = ctm.xx * s.x() + ctm.x0;
    const double y0 = ctm.yy * s.y() + ctm.y0;
    // A stroke reaches half its width past the outline; one pixel more
    // holds its anti-aliased edge.
    const double pad = lineWidth > 0 ? std::ceil(lineWidth * ctm.xx / 2) + 1 : 0;
    const double left = std::floor(x0) - pad, top = std::floor(y0) - pad;
    const double right = std::ceil(x0 + ctm.xx * s.width()) + pad;
    const double bottom = std::ceil(y0 + ctm.yy * s.height()) + pad;
    constexpr double kMaxPixels = 1024.0 * 1024;
    constexpr double kMaxOffset = 1 << 20;
    if (!((right - left) * (bottom - top) <= kMaxPixels) || std::abs(left) > kMaxOffset ||
        std::abs(top) > kMaxOffset) {
        return std::nullopt;
    }
    if (!clipCutsCleanly(cr, ctm, left, top, right, bottom)) {
        return std::nullopt;
    }
    return Placement{.key = {.scale = ctm.xx,
                             .phaseX = x0 - std::floor(x0),
                             .phaseY = y0 - std::floor(y0),
                             .width = s.width(),
                             .height = s.height(),
                             .radius = radius,
                             .lineWidth = lineWidth},
                     .ctm = ctm,
                     .rect = s,
                     .left = left,
                     .top = top,
                     .width = static_cast<int>(right - left),
                     .height = static_cast<int>(bottom - top)};
}

}  // namespace

bool clipCutsCleanly(cairo_t* cr, const cairo_matrix_t& ctm, double left, double top,
                     double right, double bottom) {
    // Cairo lists the clip's rectangles only when they fall on whole pixels
    // and no path cuts them.
    cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(cr);
    const bool onWholePixels = list->status == CAIRO_STATUS_SUCCESS;
    cairo_rectangle_list_destroy(list);
    if (onWholePixels) {
        return true;
    }
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    return left >= ctm.xx * x1 + ctm.x0 && top >= ctm.yy * y1 + ctm.y0 &&
           right <= ctm.xx * x2 + ctm.x0 && bottom <= ctm.yy * y2 + ctm.y0;
}

bool roundedRectMaskable(cairo_t* cr, const ui::Rect& rect, double radius, double lineWidth) {
    return placementOf(cr, rect, radius, lineWidth).has_value();
}

std::optional<ShapeMask> roundedRectMask(cairo_t* cr, const ui::Rect& rect, double radius,
                                         double lineWidth) {
    const auto p = placementOf(cr, rect, radius, lineWidth);
    if (!p) {
        return std::nullopt;
    }
    auto coverage = masks().get(p->key, p->ctm, p->left, p->top, p->rect, p->width, p->height);
    if (!coverage) {
        return std::nullopt;
    }
    return ShapeMask{std::move(coverage), static_cast<int>(p->left), static_cast<int>(p->top)};
}

void paintThrough(cairo_t* cr, const ShapeMask& mask) {
    cairo_matrix_t ctm;
    cairo_get_matrix(cr, &ctm);
    cairo_identity_matrix(cr);
    const ShapeCoverage& c = *mask.coverage;
    for (const ShapeCoverage::Piece& piece : c.pieces) {
        cairo_mask_surface(cr, piece.surface.get(), mask.x + piece.x, mask.y + piece.y);
    }
    if (c.filledMiddle) {
        cairo_new_path(cr);
        cairo_rectangle(cr, mask.x + c.middleX, mask.y + c.middleY, c.middleWidth,
                        c.middleHeight);
        cairo_fill(cr);
    }
    cairo_set_matrix(cr, &ctm);
}

}  // namespace render
