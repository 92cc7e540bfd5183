// Rounded fills, borders and clips go through kept coverage masks; these
// tests hold them to what cairo draws for the same paths.

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "platform/media/Image.h"
#include "platform/render/CairoGraphicsContext.h"
#include "platform/render/ShapeMasks.h"
#include "platform/render/testing/CairoReference.h"

namespace render {
namespace {

using Pixels = std::vector<std::uint32_t>;
// Shapes are given in points and pixels are read by pixel index: 80 points at 2x make a canvas of
// 160 by 160 pixels, where point 10 begins at pixel 20.
constexpr int kPoints = 80;
constexpr double kScale = 2;
constexpr int kPixels = static_cast<int>(kPoints * kScale);
const ui::Color kPaper = ui::Color::rgb255(250, 240, 200);

// Copies the rows without any padding, so that at() can index by kPixels. The surface must be
// ARGB32 and at least kPixels on each side.
Pixels pixelsOf(cairo_surface_t* surface) {
    // Cairo may still hold drawing back; the bytes are only good to read after a flush.
    cairo_surface_flush(surface);
    const auto* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    Pixels out;
    for (int y = 0; y < kPixels; ++y) {
        // The stride counts bytes and may be more than a row's pixels need, so it is added before
        // the cast to 32-bit pixels.
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
        out.insert(out.end(), row, row + kPixels);
    }
    return out;
}

// A 40-point canvas at 2x drawn by `draw` on cairo itself, after `paper`
// when it is not clear.
Pixels drawnWithCairo(const std::function<void(cairo_t*)>& draw, ui::Color paper = kPaper) {
    // A new ARGB32 surface starts all zero, so with clear paper a pixel that nothing touched reads
    // exactly 0.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kPixels, kPixels);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, kScale, kScale);
    if (!paper.isClear()) {
        cairo_set_source_rgba(cr, paper.r, paper.g, paper.b, paper.a);
        cairo_paint(cr);
    }
    draw(cr);
    // The surface outlives the cairo context that draws on it, and the pixels are copied out
    // before the surface goes too.
    cairo_destroy(cr);
    Pixels out = pixelsOf(surface);
    cairo_surface_destroy(surface);
    return out;
}

// The same canvas drawn through the app's drawing context.
Pixels drawnWithContext(const std::function<void(ui::GraphicsContext&)>& draw,
                        ui::Color paper = kPaper) {
    // Going through drawnWithCairo gives both sides the same surface, scale and paper, so a
    // difference comes from the drawing alone. The context is destroyed when the lambda returns,
    // before the pixels are read.
    return drawnWithCairo(
        [&](cairo_t* cr) {
            CairoGraphicsContext context(cr, PangoFonts::shared());
            draw(context);
        },
        paper);
}

// The largest gap in any one channel of any pixel, on premultiplied values: 0xff102030 against
// 0xff122030 gives 2. Both must have the same length, as all results of pixelsOf do.
int largestDifference(const Pixels& a, const Pixels& b) {
    int most = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        for (int shift = 0; shift < 32; shift += 8) {
            // The channels become int before the subtraction; unsigned, 3 - 5 would wrap to a huge
            // number.
            most = std::max(most, std::abs(static_cast<int>((a[i] >> shift) & 0xff) -
                                           static_cast<int>((b[i] >> shift) & 0xff)));
        }
    }
    return most;
}

std::uint32_t at(const Pixels& p, int x, int y) {
    return p[static_cast<std::size_t>(y) * kPixels + x];
}

void setColour(cairo_t* cr, ui::Color c) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
}

// Each shape is drawn once by cairo and twice through the context. The two context draws must
// agree exactly, while cairo may differ by one level per channel.
TEST(RoundedShapesTest, FillsAndBordersLookAsCairoDrawsThemAndTheSameAtEveryDraw) {
    struct Case {
        const char* what;
        ui::Rect rect;
        double radius;
        double lineWidth;  // 0: filled
        ui::Color colour;
        ui::Rect clip;
        // The value expected from roundedRectMaskable. A clip that cuts the shape must have its
        // edges on whole pixels: an edge at 20.25 points falls at pixel 40.5, so false, and one at
        // 20.5 falls at 41, so true. A clip that leaves the whole shape inside does not matter.
        bool kept = true;  // drawn through a kept mask; else as cairo draws it
    };
    const ui::Color green = ui::Color::rgb255(34, 172, 56);
    const ui::Rect whole{0, 0, kPoints, kPoints};
    const Case cases[] = {
        {"a circle on the pixel grid", {10, 10, 20, 20}, 10, 0, green, whole},
        {"a translucent card off the grid", {3.3, 4.7, 30.2, 18.1}, 5, 0,
         ui::Color::rgb255(255, 255, 255, 0.92), whole},
        {"a circle's border", {10.5, 10.5, 19, 19}, 9.5, 1, green, whole},
        {"a thick border off the grid", {2.25, 3.6, 31, 20}, 6, 2.5, green, whole},
        {"a radius past half the side", {5, 5, 30, 10}, 40, 0, green, whole},
        {"cut by a clip", {3.3, 4.7, 30, 30}, 8, 0, green, {10.25, 10, 12, 40}, false},
        {"a border cut by a clip", {3.3, 4.7, 30, 30}, 8, 1, green, {0, 0, 20.25, 21}, false},
        {"inside a clip", {3.3, 4.7, 30, 30}, 8, 1, green, {1, 2, 36, 36}},
        {"cut by a clip on whole pixels", {3.3, 4.7, 30, 30}, 8, 0, green, {10, 10.5, 12, 40}},
        {"a border cut by a clip on whole pixels", {3.3, 4.7, 30, 30}, 8, 1, green,
         {0, 0, 20.5, 21}},
        // Large enough that the middle is filled plainly or skipped.
        {"a large translucent card", {1.3, 1.2, 77.5, 77.4}, 3, 0,
         ui::Color::rgb255(255, 255, 255, 0.92), whole},
        {"a large card's border", {1.5, 1.5, 77, 77}, 3, 1, green, whole},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Pixels byCairo = drawnWithCairo([&](cairo_t* cr) {
            cairo_rectangle(cr, c.clip.x(), c.clip.y(), c.clip.width(), c.clip.height());
            cairo_clip(cr);
            // Asked here because the answer depends on the clip and scale in force on cr: the two
            // cut borders have the same rect, radius and line width, and differ only in their
            // clip.
            EXPECT_EQ(roundedRectMaskable(cr, c.rect, c.radius, c.lineWidth), c.kept);
            roundedRectPath(cr, c.rect, c.radius);
            setColour(cr, c.colour);
            if (c.lineWidth > 0) {
                // A stroke lies half on each side of its path: the edge at 10.5 with width 1
                // covers points 10 to 11, which are pixels 20 and 21.
                cairo_set_line_width(cr, c.lineWidth);
                cairo_stroke(cr);
            } else {
                cairo_fill(cr);
            }
        });
        auto draw = [&] {
            return drawnWithContext([&](ui::GraphicsContext& g) {
                g.clipToRect(c.clip);
                if (c.lineWidth > 0) {
                    g.strokeRect(c.rect, c.colour, c.lineWidth, c.radius);
                } else {
                    g.fillRect(c.rect, c.colour, c.radius);
                }
            });
        };
        const Pixels first = draw();
        EXPECT_EQ(draw(), first);
        EXPECT_LE(largestDifference(first, byCairo), 1);
        // Two blank canvases would pass both checks above, so the result must also differ from
        // bare paper.
        EXPECT_NE(first, drawnWithCairo([](cairo_t*) {})) << "something was drawn";
    }
}

// A picture with a gradient and a soft edge: filtering and clipping show.
media::Image testPicture(int size) {
    media::Bitmap b(size, size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const double d = std::hypot(x - size / 2.0, y - size / 2.0);
            // Alpha falls from 255 to 0 over the outer 4.25 pixels: at size 60, a distance of
            // 25.75 gives 255, 29 gives 60 and 30 gives 0. The clamp comes before the cast, since
            // a double out of range has no defined value as a uint8_t.
            const auto a = static_cast<std::uint8_t>(std::clamp((size / 2.0 - d) * 60, 0.0, 255.0));
            b.at(x, y) = media::premultiply(a, static_cast<std::uint8_t>(x * 255 / size),
                                            static_cast<std::uint8_t>(255 - y * 255 / size), 128);
        }
    }
    return media::Image(std::move(b), kScale);
}

TEST(RoundedShapesTest, APictureInARoundedClipIsClippedAsCairoClipsIt) {
    struct Case {
        const char* what;
        ui::Rect clip;
        double radius;
        ui::Rect picture;
    };
    // The 60-pixel picture lands one to one on 30 points in the first case, is squeezed to 40
    // pixels across in the second, and is enlarged to 80 in the last.
    const Case cases[] = {
        {"an avatar on the grid", {5, 5, 30, 30}, 4, {5, 5, 30, 30}},
        {"a round button's icon inside it", {5, 5, 30, 30}, 15, {10, 5, 20, 30}},
        {"a picture off the grid and scaled", {4.25, 5.5, 28, 26}, 6, {3.3, 4.9, 31.5, 29.25}},
        {"a picture larger than the clip", {10, 10, 20, 20}, 10, {0, 0, 40, 40}},
    };
    const media::Image picture = testPicture(60);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cairo painting the picture itself, filtered where it lands, in
        // its own rounded clip.
        const Pixels byCairo = drawnWithCairo([&](cairo_t* cr) {
            roundedRectPath(cr, c.clip, c.radius);
            cairo_clip(cr);
            testing::paintAsCairoFilters(cr, picture.bitmap(), c.picture);
        });
        auto draw = [&] {
            return drawnWithContext([&](ui::GraphicsContext& g) {
                g.save();
                g.clipToRect(c.clip, c.radius);
                g.drawImage(picture, c.picture);
                g.restore();
            });
        };
        const Pixels first = draw();
        EXPECT_EQ(draw(), first);
        EXPECT_LE(largestDifference(first, byCairo), 2);
        // The corner outside the round shape keeps the paper.
        const Pixels paperOnly = drawnWithCairo([](cairo_t*) {});
        // Rounding up finds the first whole pixel in the corner of the clip's box: 4.25 points is
        // pixel 8.5, so 9. In the last case the picture is opaque at that pixel, (20, 20), so only
        // the rounded clip keeps the paper there.
        const int cx = static_cast<int>(std::ceil(c.clip.x() * kScale));
        const int cy = static_cast<int>(std::ceil(c.clip.y() * kScale));
        EXPECT_EQ(at(first, cx, cy), at(paperOnly, cx, cy));
    }
}

TEST(RoundedShapesTest, ARoundedClipHoldsForAllThatIsDrawnInsideItAndEndsWithItsLevel) {
    const ui::Color red = ui::Color::red(), blue = ui::Color::blue();
    const Pixels drawn = drawnWithContext(
        [&](ui::GraphicsContext& g) {
            g.save();
            g.clipToRect({0, 0, 20, 20}, 10);  // a circle
            g.save();
            // The shift and the rect's x of -1 cancel out, so the red half still starts at point
            // 0; the clip set before the shift must stay where it was.
            g.translate(1, 0);
            g.fillRect({-1, 0, 20, 10}, red);  // top half, drawn a level deeper
            g.restore();
            g.fillRect({0, 10, 20, 10}, blue);  // bottom half, back at the clip's level
            g.beginTransparencyLayer(0.5);
            g.fillRect({20, 0, 20, 20}, red);  // beside the circle: clipped away
            g.endTransparencyLayer();
            g.restore();
            g.fillRect({0, 30, 4, 4}, blue);  // the clip has ended
        },
        ui::Color::clear());
    // Both colours are opaque and the pixels read are wholly covered or wholly clipped, so they
    // compare exactly. The circle has its centre at pixel (20, 20) and a radius of 20; pixel (2,
    // 2) is about 25 away, so outside.
    const std::uint32_t kRed = media::argb(255, 255, 0, 0), kBlue = media::argb(255, 0, 0, 255);
    EXPECT_EQ(at(drawn, 20, 6), kRed) << "inside the circle, top";
    EXPECT_EQ(at(drawn, 20, 34), kBlue) << "inside the circle, bottom";
    EXPECT_EQ(at(drawn, 2, 2), 0u) << "the corner outside the circle, top";
    EXPECT_EQ(at(drawn, 2, 37), 0u) << "the corner outside the circle, bottom";
    EXPECT_EQ(at(drawn, 50, 20), 0u) << "a layer inside the clip is clipped";
    EXPECT_EQ(at(drawn, 1, 61), kBlue);
}

TEST(RoundedShapesTest, WhatLiesOutsideAKeptRoundedClipCountsAsClippedOut) {
    drawnWithContext([](ui::GraphicsContext& g) {
        g.save();
        g.translate(5, 5);
        g.clipToRect({0, 0, 10, 10}, 3);
        g.translate(2, 2);
        // The origin is now at 7, so this rect starts at 15, just where the clip from 5 to 15
        // ends; touching is not overlapping. The next one starts at 14 and overlaps by a point.
        EXPECT_TRUE(g.isClippedOut({8, 0, 4, 4}));
        EXPECT_FALSE(g.isClippedOut({7, 0, 4, 4}));
        g.restore();
        // The restore took back both the clip and the shifts, so a rect well outside the old clip
        // counts as visible again.
        EXPECT_FALSE(g.isClippedOut({20, 20, 4, 4}));
    });
}

TEST(RoundedShapesTest, ARoundedClipLeftInForceHoldsAfterTheContextIsGone) {
    const Pixels drawn = drawnWithCairo(
        [](cairo_t* cr) {
            {
                // The inner block ends the context while cr lives on. With no save around the
                // clip, it has to be in force on cr itself by then.
                CairoGraphicsContext context(cr, PangoFonts::shared());
                context.clipToRect({0, 0, 20, 20}, 10);
            }
            // Painting directly with cairo would cover the whole canvas, so the clip left on cr is
            // all that can keep pixels clear.
            cairo_set_source_rgb(cr, 1, 0, 0);
            cairo_paint(cr);
        },
        ui::Color::clear());
    // In turn: a corner of the clip's box outside the circle, the circle's centre, and a point
    // outside the box altogether.
    EXPECT_EQ(at(drawn, 2, 2), 0u);
    EXPECT_EQ(at(drawn, 20, 20), media::argb(255, 255, 0, 0));
    EXPECT_EQ(at(drawn, 60, 60), 0u);
}

}  // namespace
}  // namespace render
