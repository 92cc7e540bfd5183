#pragma once
// Rounded rectangles drawn through a kept coverage mask.
//
// Cairo rasterizes a rounded rectangle's arcs anew on every fill and stroke,
// and does the same for a rounded clip under every picture painted in it: a
// status button's circle with its border took 80 µs a frame. The coverage
// depends only on the shape's size, its line width and where it falls
// within a device pixel, so it is rasterized once into an 8-bit mask, as
// cairo would rasterize it, and later frames composite through the mask.
// Every such shape goes this way, the first time too, so a screen drawn
// twice is the same to the pixel (compositing through the mask may round a
// channel by one where cairo fills straight).

#include <memory>
#include <optional>

#include "platform/ui/Geometry.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo_matrix cairo_matrix_t;

namespace render {

// A rectangle's outline with round corners, in the context's user space
// (the radius clamped to half the shorter side).
void roundedRectPath(cairo_t* cr, const ui::Rect& rect, double radius);

// A box of device pixels.
struct PixelBox {
    int x = 0, y = 0, width = 0, height = 0;
    long area() const { return static_cast<long>(width) * height; }
};

// The largest box of pixels that all hold `holds(x, y)` found through the
// middle of a w x h picture: the middle row's run widened up and down, or
// the middle column's run widened left and right, whichever is larger.
// Enough for the shapes kept here (a rounded card's filled middle, a
// bubble's opaque middle), whose such pixels form one convex block.
template <typename Holds>
PixelBox boxThroughMiddle(int w, int h, Holds holds) {
    const int cx = w / 2, cy = h / 2;
    if (w <= 0 || h <= 0 || !holds(cx, cy)) {
        return {};
    }
    PixelBox across;
    {
        int x0 = cx, x1 = cx + 1;
        while (x0 > 0 && holds(x0 - 1, cy)) --x0;
        while (x1 < w && holds(x1, cy)) ++x1;
        auto rowHolds = [&](int y) {
            for (int x = x0; x < x1; ++x) {
                if (!holds(x, y)) return false;
            }
            return true;
        };
        int y0 = cy, y1 = cy + 1;
        while (y0 > 0 && rowHolds(y0 - 1)) --y0;
        while (y1 < h && rowHolds(y1)) ++y1;
        across = {x0, y0, x1 - x0, y1 - y0};
    }
    PixelBox down;
    {
        int y0 = cy, y1 = cy + 1;
        while (y0 > 0 && holds(cx, y0 - 1)) --y0;
        while (y1 < h && holds(cx, y1)) ++y1;
        auto columnHolds = [&](int x) {
            for (int y = y0; y < y1; ++y) {
                if (!holds(x, y)) return false;
            }
            return true;
        };
        int x0 = cx, x1 = cx + 1;
        while (x0 > 0 && columnHolds(x0 - 1)) --x0;
        while (x1 < w && columnHolds(x1)) ++x1;
        down = {x0, y0, x1 - x0, y1 - y0};
    }
    return across.area() >= down.area() ? across : down;
}

// A shape's coverage, kept (defined where it is made).
struct ShapeCoverage;

struct ShapeMask {
    std::shared_ptr<const ShapeCoverage> coverage;
    int x = 0;  // device pixel of its top left
    int y = 0;
};

// The coverage of `rect` with round corners of `radius`, filled when
// `lineWidth` is 0 or else stroked with it, under the context's transform.
// Nothing when the transform or the context's state is not one a kept mask
// reproduces (a rotation, a zoom between whole scales, a dash, other joins
// or caps): the caller then draws the path itself.
std::optional<ShapeMask> roundedRectMask(cairo_t* cr, const ui::Rect& rect, double radius,
                                         double lineWidth = 0);

// Whether compositing kept pixels in the box (left, top, right, bottom), in
// device pixels, meets the clip as cairo would: the clip is rectangles on
// whole pixels (the screen's edge, a list's bounds, a damaged strip), or
// the box lies within the clip's extents. Where a clip's edge crosses a
// pixel that a kept picture or mask covers in part, cairo meets both edges
// in one coverage while compositing the kept pixels multiplies two. Only
// for a transform that scales and shifts.
bool clipCutsCleanly(cairo_t* cr, const cairo_matrix_t& ctm, double left, double top,
                     double right, double bottom);

// Whether roundedRectMask() would give a mask, without making one.
bool roundedRectMaskable(cairo_t* cr, const ui::Rect& rect, double radius, double lineWidth = 0);

// The context's source composited through `mask` with its operator and
// clip; the current path and transform are left as they were.
void paintThrough(cairo_t* cr, const ShapeMask& mask);

}  // namespace render
