/*
 * Draws on small in-memory cairo surfaces and checks the pixels. Canvas wires a surface, a cairo
 * context and a CairoGraphicsContext together; tests draw in points through context() and read
 * device pixels back. Picture tests compare whole surfaces, with each other or with cairo's own
 * filtering, and count the pictures placed on the pixel grid. Those counts run for the whole
 * program, so tests take differences. Several tests end with a plain fill, which would leave no
 * mark if an earlier call had put cairo in an error state.
 */
#include "platform/render/CairoGraphicsContext.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/media/Image.h"
#include "platform/render/testing/CairoReference.h"

namespace render {
namespace {

using media::argb;

// A canvas of w x h points at `scale`, transparent.
class Canvas {
  public:
    Canvas(int w, int h, double scale = 1)
        : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(w * scale), int(h * scale))),
          cr_(cairo_create(surface_)) {
        // The context expects a user space already in points, so the scale is set before it is
        // made.
        cairo_scale(cr_, scale, scale);
        context_ = std::make_unique<CairoGraphicsContext>(cr_, PangoFonts::shared());
    }
    ~Canvas() {
        // The context's destructor may still paint on cr_, so it goes first.
        context_.reset();
        cairo_destroy(cr_);
        cairo_surface_destroy(surface_);
    }
    ui::GraphicsContext& context() { return *context_; }
    int width() const { return cairo_image_surface_get_width(surface_); }
    int height() const { return cairo_image_surface_get_height(surface_); }
    // Copies all pixels in rows from the top, leaving out any padding at the row ends, so two
    // results can be compared as a whole.
    std::vector<std::uint32_t> pixels() {
        std::vector<std::uint32_t> out;
        cairo_surface_flush(surface_);
        const auto* data = cairo_image_surface_get_data(surface_);
        const int stride = cairo_image_surface_get_stride(surface_);
        for (int y = 0; y < height(); ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
            out.insert(out.end(), row, row + width());
        }
        return out;
    }
    // Takes device pixels, not points: at scale 2, point (4, 4) is pixel (8, 8). The position must
    // lie on the surface, as it is not checked.
    std::uint32_t pixel(int x, int y) {
        // Cairo must finish pending drawing before its memory is read directly.
        cairo_surface_flush(surface_);
        const auto* data = cairo_image_surface_get_data(surface_);
        const int stride = cairo_image_surface_get_stride(surface_);
        return *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
    }

  private:
    cairo_surface_t* surface_;
    cairo_t* cr_;
    std::unique_ptr<CairoGraphicsContext> context_;
};

// Packed as cairo's ARGB32 keeps a pixel, alpha in the top byte, so surface words compare
// directly.
constexpr std::uint32_t kRed = argb(255, 255, 0, 0);
constexpr std::uint32_t kBlue = argb(255, 0, 0, 255);

TEST(CairoGraphicsContextTest, FillsAndStrokesInPointsAtTheScale) {
    Canvas canvas(10, 10, 2);
    canvas.context().fillRect({1, 1, 3, 3}, ui::Color::red());
    // The stroke is centred on the edge: at x = 5 it covers points 4.5 to 5.5, which are pixel
    // columns 9 and 10.
    canvas.context().strokeRect({5, 5, 4, 4}, ui::Color::blue(), 1);
    EXPECT_EQ(canvas.pixel(2, 2), kRed);     // point (1, 1)
    EXPECT_EQ(canvas.pixel(7, 7), kRed);     // point (3.5, 3.5)
    EXPECT_EQ(canvas.pixel(8, 8), 0u);       // point (4, 4): outside
    EXPECT_EQ(canvas.pixel(10, 12), kBlue);  // on the stroke at x = 5
    EXPECT_EQ(canvas.pixel(14, 14), 0u);     // inside the stroked square
}

TEST(CairoGraphicsContextTest, ClearColoursAndZeroWidthsDrawNothing) {
    Canvas canvas(4, 4);
    canvas.context().fillRect({0, 0, 4, 4}, ui::Color::clear());
    canvas.context().strokeRect({0, 0, 4, 4}, ui::Color::red(), 0);
    canvas.context().strokeLine({0, 0}, {4, 4}, ui::Color::red(), 0);
    // An ellipse without width must add no path; scaling by zero would break the context.
    canvas.context().fillEllipse({0, 0, 0, 4}, ui::Color::red());
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(canvas.pixel(i, i), 0u);
    }
}

// Drawn one by one at half alpha, the overlap would reach about 191 (three quarters of 255). As a
// group it stays near 128, like the rest.
TEST(CairoGraphicsContextTest, TransparencyLayerAppliesAlphaToTheGroupOnce) {
    Canvas canvas(4, 1);
    canvas.context().beginTransparencyLayer(0.5);
    // Overlapping opaque fills: inside a layer the overlap is not darker.
    canvas.context().fillRect({0, 0, 3, 1}, ui::Color::red());
    canvas.context().fillRect({1, 0, 3, 1}, ui::Color::red());
    canvas.context().endTransparencyLayer();
    // Pixel 0 is under the first fill only, pixel 1 under both and pixel 3 under the second only.
    EXPECT_EQ(canvas.pixel(0, 0), canvas.pixel(1, 0));
    EXPECT_EQ(canvas.pixel(1, 0), canvas.pixel(3, 0));
    // Half of 255 is 127.5, so either rounding is accepted.
    EXPECT_NEAR(media::alphaOf(canvas.pixel(1, 0)), 128, 1);
}

TEST(CairoGraphicsContextTest, ClipAndTransformsNest) {
    Canvas canvas(10, 10);
    canvas.context().save();
    // Set before the transforms, so the clip stays at 0 to 5 while the fill is moved and
    // stretched.
    canvas.context().clipToRect({0, 0, 5, 10});
    canvas.context().translate(2, 0);
    canvas.context().concatTransform(ui::AffineTransform::scale(2, 1));
    canvas.context().fillRect({0, 0, 3, 1}, ui::Color::red());  // x 2...8, clipped at 5
    canvas.context().restore();
    canvas.context().fillRect({0, 5, 1, 1}, ui::Color::blue());  // state restored
    EXPECT_EQ(canvas.pixel(1, 0), 0u);
    EXPECT_EQ(canvas.pixel(4, 0), kRed);
    // Inside the stretched fill but beyond the clip.
    EXPECT_EQ(canvas.pixel(6, 0), 0u);
    EXPECT_EQ(canvas.pixel(0, 5), kBlue);
}

TEST(CairoGraphicsContextTest, SingularTransformHidesInsteadOfBreakingTheContext) {
    Canvas canvas(4, 4);
    canvas.context().save();
    // The determinant is 0, so the context clips to nothing instead of passing the transform to
    // cairo. The restore below lifts that clip.
    canvas.context().concatTransform(ui::AffineTransform::scale(0, 0));
    canvas.context().fillRect({0, 0, 4, 4}, ui::Color::red());
    canvas.context().restore();
    canvas.context().fillRect({0, 0, 1, 1}, ui::Color::blue());
    EXPECT_EQ(canvas.pixel(0, 0), kBlue);
    EXPECT_EQ(canvas.pixel(2, 2), 0u);
}

TEST(CairoGraphicsContextTest, DrawsPicturesIntoTheirRectangle) {
    media::Bitmap b(2, 2, kRed);
    b.at(1, 1) = kBlue;
    Canvas canvas(8, 8);
    // Each picture pixel becomes a 2 by 2 block from (2, 2). The checks use the outer corners,
    // farthest from where the two colours meet.
    canvas.context().drawImage(media::Image(std::move(b)), {2, 2, 4, 4});
    EXPECT_EQ(canvas.pixel(1, 1), 0u);
    EXPECT_EQ(canvas.pixel(2, 2), kRed);
    EXPECT_EQ(canvas.pixel(5, 5), kBlue);
    EXPECT_EQ(canvas.pixel(6, 6), 0u);
}

TEST(CairoGraphicsContextTest, StretchablePictureKeepsItsCapsAtDeviceResolution) {
    // 3 x 1 points at 2x: a red cap, a blue middle, a red cap, one point each.
    media::Bitmap b(6, 2, kBlue);
    for (int y = 0; y < 2; ++y) {
        b.at(0, y) = b.at(1, y) = b.at(4, y) = b.at(5, y) = kRed;
    }
    const media::Image picture = media::Image(std::move(b), 2).stretchableImage(1, 0);
    Canvas canvas(10, 1, 2);
    // Ten points are 20 pixels. The caps keep their two pixels, 0 to 1 and 18 to 19, and the
    // middle fills 2 to 17. Stretched evenly, the left cap would be over six pixels wide and pixel
    // 2 would be red.
    canvas.context().drawImage(picture, {0, 0, 10, 1});
    EXPECT_EQ(canvas.pixel(0, 0), kRed);
    EXPECT_EQ(canvas.pixel(1, 0), kRed);
    EXPECT_EQ(canvas.pixel(2, 0), kBlue);
    EXPECT_EQ(canvas.pixel(17, 1), kBlue);
    EXPECT_EQ(canvas.pixel(18, 0), kRed);
    EXPECT_EQ(canvas.pixel(19, 1), kRed);
}

// The largest difference in one channel between two pictures.
int largestDifference(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    int most = 0;
    // Only the size of a bounds the loop, so b must have at least as many pixels.
    for (std::size_t i = 0; i < a.size(); ++i) {
        for (int shift = 0; shift < 32; shift += 8) {
            // Both channels become int before the subtraction; unsigned values would wrap when b's
            // is the larger.
            most = std::max(most, std::abs(static_cast<int>((a[i] >> shift) & 0xff) -
                                           static_cast<int>((b[i] >> shift) & 0xff)));
        }
    }
    return most;
}

// Pictures that land off the pixel grid or scaled are filtered once and
// copied: every draw gives the same pixels, and they are cairo's own
// filtering within a rounding step.
TEST(CairoGraphicsContextTest, APictureLooksTheSameAtEveryDrawAndAsCairoFiltersIt) {
    // A soft-edged disc with a gradient: filtering shows on every pixel.
    media::Bitmap b(30, 30);
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 30; ++x) {
            // Distance from the centre of the 30 by 30 grid. Alpha is 255 up to d = 10.75, 60 at d
            // = 14 and 0 from d = 15.
            const double d = std::hypot(x - 14.5, y - 14.5);
            const auto a = static_cast<std::uint8_t>(std::clamp((15 - d) * 60, 0.0, 255.0));
            b.at(x, y) = media::premultiply(a, static_cast<std::uint8_t>(x * 8),
                                            static_cast<std::uint8_t>(255 - y * 8), 128);
        }
    }
    // At scale 2 the 30 pixels are 15 points, so the 15 by 15 cases below shift the picture
    // without resizing it.
    const media::Image picture(b, 2);
    const ui::Color paper = ui::Color::rgb255(250, 240, 200);
    struct Case {
        const char* what;
        ui::Rect rect;
        double alpha;
        ui::Rect clip;
    };
    // On the canvas of scale 2, (3.3, 4.875) lands at pixel (6.6, 9.75). The clip at (5.1, 6.3)
    // starts at pixel (10.2, 12.6), inside a pixel both ways, while (5, 6.5) starts at exactly
    // (10, 13).
    const Case cases[] = {
        {"on a fraction of a pixel", {3.3, 4.875, 15, 15}, 1, {0, 0, 40, 40}},
        {"scaled down", {2, 2, 11.5, 9.25}, 1, {0, 0, 40, 40}},
        {"scaled up, half transparent", {1.75, 0.5, 22, 31}, 0.5, {0, 0, 40, 40}},
        {"cut by a clip", {3.3, 4.875, 15, 15}, 1, {5.1, 6.3, 8, 8}},
        {"cut by a clip on whole pixels", {3.3, 4.875, 15, 15}, 1, {5, 6.5, 8, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new canvas for each draw, so two equal results owe nothing to pixels left from the
        // draw before.
        auto draw = [&] {
            Canvas canvas(40, 40, 2);
            canvas.context().fillRect({0, 0, 40, 40}, paper);
            canvas.context().save();
            canvas.context().clipToRect(c.clip);
            canvas.context().drawImage(picture, c.rect, c.alpha);
            canvas.context().restore();
            return canvas.pixels();
        };
        // Cairo painting the picture itself, filtered where it lands.
        cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 80, 80);
        cairo_t* cr = cairo_create(target);
        // The same setup as Canvas: 40 points at scale 2 on 80 pixels.
        cairo_scale(cr, 2, 2);
        cairo_set_source_rgb(cr, paper.r, paper.g, paper.b);
        cairo_paint(cr);
        cairo_rectangle(cr, c.clip.x(), c.clip.y(), c.clip.width(), c.clip.height());
        cairo_clip(cr);
        testing::paintAsCairoFilters(cr, b, c.rect, c.alpha);
        // Needed before the surface's memory is read below.
        cairo_surface_flush(target);
        const auto* data =
            reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(target));
        // Read as one block: an ARGB32 row of 80 pixels takes 320 bytes, with no padding in
        // cairo's stride.
        const std::vector<std::uint32_t> painted(data, data + 80 * 80);
        cairo_destroy(cr);
        cairo_surface_destroy(target);

        const auto first = draw();
        // The second draw must match the first exactly; only the comparison with cairo allows a
        // difference, of up to 2 in a channel.
        EXPECT_EQ(draw(), first);
        EXPECT_LE(largestDifference(first, painted), 2);
    }
}

// A picture drawn again has its opaque middle copied rather than blended:
// the same pixels as the first draw, which blended all of it.
TEST(CairoGraphicsContextTest, AnOpaqueMiddleIsCopiedToTheSamePixels) {
    // An opaque gradient with a soft, translucent edge three pixels wide.
    media::Bitmap b(150, 150);
    for (int y = 0; y < 150; ++y) {
        for (int x = 0; x < 150; ++x) {
            // Distance to the nearest border: alpha is 60, 120 and 180 on the three outer rings
            // and 255 from the fourth inwards.
            const int edge = std::min({x, y, 149 - x, 149 - y});
            const auto a = static_cast<std::uint8_t>(edge >= 3 ? 255 : 60 + edge * 60);
            b.at(x, y) = media::premultiply(a, static_cast<std::uint8_t>(x),
                                            static_cast<std::uint8_t>(200 - y), 90);
        }
    }
    const media::Image picture(b, 2);
    const ui::Color paper = ui::Color::rgb255(250, 240, 200);
    // The first clip leaves the whole picture; the second shows pixel rows 17 to 56 only, so its
    // edges cut through the opaque middle.
    for (const ui::Rect clip : {ui::Rect{0, 0, 80, 80}, ui::Rect{10, 8.5, 60, 20}}) {
        SCOPED_TRACE(clip.y());
        Canvas canvas(80, 80, 2);
        auto draw = [&] {
            // The canvas is shared by the draws, so opaque paper first covers what the last one
            // left.
            canvas.context().fillRect({0, 0, 80, 80}, paper);
            canvas.context().save();
            canvas.context().clipToRect(clip);
            // 150 pixels at scale 2 are 75 points, so the picture keeps its size and only lands
            // off the grid, at pixel (2.6, 2.2).
            canvas.context().drawImage(picture, {1.3, 1.1, 75, 75});
            canvas.context().restore();
            return canvas.pixels();
        };
        const auto first = draw();
        EXPECT_EQ(draw(), first);
        EXPECT_EQ(draw(), first);
    }
}

// What the screen's frames draw decides which placed pictures stay: a picture
// drawn where every frame draws it is placed once, while one moving by a
// fraction of a pixel a frame (a row scrolling) leaves only what the last
// few frames drew, not a picture for every place it passed.
TEST(CairoGraphicsContextTest, PlacedPicturesAreKeptForWhatTheLastFramesDrew) {
    const media::Image picture(media::Bitmap(60, 60, argb(255, 40, 90, 200)), 2);
    Canvas canvas(80, 80, 2);

    // Earlier tests may have placed pictures too, so only the growth from here counts.
    const std::uint64_t placedBefore = placedPictureCount();
    for (int frame = 0; frame < 10; ++frame) {
        canvas.context().drawImage(picture, {1.3, 1.1, 30, 30});
        // Marks the end of a frame; the pictures kept depend on these calls, not on the number of
        // draws alone.
        placedPicturesFrameDrawn();
    }
    // Ten draws at one place, one filtering: the nine later frames reuse it.
    EXPECT_EQ(placedPictureCount() - placedBefore, 1u);
    EXPECT_GE(placedPicturesHeld(), 1u);

    const std::uint64_t movingBefore = placedPictureCount();
    for (int frame = 0; frame < 40; ++frame) {
        // Each frame moves by 0.37 points, or 0.74 pixels. The fraction of a pixel repeats only
        // after 50 steps (37 whole pixels), so no two of these 40 frames land alike. Starting at
        // frame + 1 avoids the place used above.
        canvas.context().drawImage(picture, {1.3, 1.1 + 0.37 * (frame + 1), 30, 30});
        placedPicturesFrameDrawn();
    }
    EXPECT_EQ(placedPictureCount() - movingBefore, 40u);
    // Forty were placed, but only a few may still be held.
    EXPECT_LE(placedPicturesHeld(), 4u);

    // A stretchable picture made at a new size every frame (the bubbles of
    // new rows, each as long as its text) keeps only the sizes the last
    // frames drew.
    const media::Image bubble =
        media::Image(media::Bitmap(20, 20, argb(255, 250, 250, 250)), 2).stretchableImage(4, 4);
    for (int frame = 0; frame < 40; ++frame) {
        // Widths run from 20 to 59 points, a new size in each frame at the same place.
        canvas.context().drawImage(bubble, {2, 2, 20.0 + frame, 16});
        placedPicturesFrameDrawn();
    }
    EXPECT_LE(placedPicturesHeld(), 4u);
}

TEST(CairoGraphicsContextTest, UnreasonablePictureRectanglesDrawNothingAndBreakNothing) {
    const media::Image picture = media::Image(media::Bitmap(4, 4, kRed)).stretchableImage(1, 1);
    Canvas canvas(4, 4);
    // Three kinds of bad input: a huge size, a width that is not a number and an alpha that is not
    // a number.
    canvas.context().drawImage(picture, {0, 0, 1e9, 1e9});
    canvas.context().drawImage(picture, {0, 0, std::nan(""), 2});
    canvas.context().drawImage(picture, {0, 0, 2, 2}, std::nan(""));
    canvas.context().fillRect({0, 0, 1, 1}, ui::Color::blue());  // the context still draws
    EXPECT_EQ(canvas.pixel(0, 0), kBlue);
    EXPECT_EQ(canvas.pixel(2, 2), 0u);
}

TEST(CairoGraphicsContextTest, DrawsTextWithItsColour) {
    Canvas canvas(40, 20, 2);
    ui::TextAttributes a;
    a.font = ui::Font::system(16);
    a.foregroundColor = ui::Color::blue();
    // One 16-point character is about 32 pixels wide at scale 2, on a canvas of 80 by 40 pixels.
    canvas.context().drawText(ui::AttributedString("国", a), {0, 0, 40, 20});
    int blue = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 80; ++x) {
            const std::uint32_t p = canvas.pixel(x, y);
            if (p != 0) {
                // Premultiplied blue has no red at any coverage, so this holds on the soft edges
                // of the strokes too.
                EXPECT_EQ(media::redOf(p), 0);
                // Only fully covered pixels count, which shows that solid strokes were drawn and
                // not just faint edges.
                blue += media::alphaOf(p) == 255 ? 1 : 0;
            }
        }
    }
    EXPECT_GT(blue, 20);
    EXPECT_EQ(canvas.pixel(70, 5), 0u);  // one ideograph is 16 points wide
}

}  // namespace
}  // namespace render

namespace render {
namespace {

TEST(CairoGraphicsContextPathTest, FillsLinesArcsAndCurvesWithEitherRule) {
    Canvas canvas(20, 20);
    ui::Path square;  // two nested squares: even-odd leaves a hole
    square.addRect({0, 0, 10, 10});
    square.addRect({3, 3, 4, 4});
    canvas.context().fillPath(square, ui::Color::red(), ui::FillRule::EvenOdd);
    EXPECT_EQ(canvas.pixel(1, 1), kRed);
    EXPECT_EQ(canvas.pixel(5, 5), 0u);
    // The default rule counts windings. Both squares run the same way, so the inner one counts 2
    // and is filled.
    canvas.context().fillPath(square, ui::Color::red());
    EXPECT_EQ(canvas.pixel(5, 5), kRed);

    ui::Path halfDisc;  // the lower half on screen: clockwise from 0 to pi
    // With y downwards, the angle pi/2 halfway along points down, so the filled half lies below y
    // = 15.
    halfDisc.addArc({15, 15}, 4, 0, M_PI);
    halfDisc.close();
    canvas.context().fillPath(halfDisc, ui::Color::blue());
    EXPECT_EQ(canvas.pixel(15, 17), kBlue);
    EXPECT_EQ(canvas.pixel(15, 12), 0u);

    ui::Path curve;
    curve.moveTo({10, 0});
    // Halfway along, the curve is at x = (10 + 60 + 60 + 10) / 8 = 17.5 and y = 5, its farthest
    // point right. Pixel 15 is therefore inside and pixel 19 outside.
    curve.curveTo({20, 0}, {20, 10}, {10, 10});
    curve.close();
    canvas.context().fillPath(curve, ui::Color::blue());
    EXPECT_EQ(canvas.pixel(15, 5), kBlue);
    EXPECT_EQ(canvas.pixel(19, 1), 0u);  // outside the bulge
}

TEST(CairoGraphicsContextPathTest, StrokesWithCapsAndJoins) {
    struct Case {
        ui::LineCap cap;
        ui::LineJoin join;
        bool capCovers;    // the pixel just past the end of the line
        bool joinCorner;   // the outer corner pixel of the right angle
    } cases[] = {
        {ui::LineCap::Butt, ui::LineJoin::Miter, false, true},
        {ui::LineCap::Square, ui::LineJoin::Bevel, true, false},
        {ui::LineCap::Round, ui::LineJoin::Round, true, false},
    };
    for (const Case& c : cases) {
        Canvas canvas(20, 20);
        // The horizontal part covers y 4 to 8 from x = 4, and the outer corner of the turn is at
        // (16, 4).
        ui::Path elbow;  // right then down, 4 wide
        elbow.moveTo({4, 6});
        elbow.lineTo({14, 6});
        elbow.lineTo({14, 16});
        canvas.context().strokePath(elbow, ui::Color::red(), {4, c.cap, c.join});
        EXPECT_EQ(canvas.pixel(8, 6), kRed);
        // Pixel 3 ends where the line starts. A butt cap stops there, while square and round caps
        // reach two points further and cover it.
        EXPECT_EQ(canvas.pixel(3, 5) == kRed, c.capCovers) << int(c.cap);
        // A miter fills the corner pixel and a bevel, cutting from (14, 4) to (16, 6), misses it.
        // A round join of radius 2 covers it only in part, so it is not full red.
        EXPECT_EQ(canvas.pixel(15, 4) == kRed, c.joinCorner) << int(c.join);
    }
}

TEST(CairoGraphicsContextPathTest, NonFiniteOrEmptyPathsDrawNothingAndKeepTheContextWorking) {
    Canvas canvas(4, 4);
    ui::Path bad;
    bad.moveTo({0, 0});
    // The replay stops at this point and leaves a lone move, which has no segment to stroke.
    bad.lineTo({NAN, 2});
    canvas.context().strokePath(bad, ui::Color::red(), {2});
    canvas.context().fillPath(ui::Path{}, ui::Color::red());
    EXPECT_EQ(canvas.pixel(0, 0), 0u);
    canvas.context().fillRect({0, 0, 4, 4}, ui::Color::blue());
    EXPECT_EQ(canvas.pixel(2, 2), kBlue);
}

// The drawing surface's eraser: strokes live in a layer over the picture;
// clearing inside the layer removes strokes and leaves the picture.
TEST(CairoGraphicsContextPathTest, EraserInALayerClearsStrokesNotThePictureUnderneath) {
    // Clear ignores the source colour; DestinationOut removes by the source's alpha, and the
    // opaque white below removes all. Both must give the same picture.
    for (ui::BlendMode mode : {ui::BlendMode::Clear, ui::BlendMode::DestinationOut}) {
        Canvas canvas(20, 10);
        canvas.context().fillRect({0, 0, 20, 10}, ui::Color::blue());  // the picture
        canvas.context().beginTransparencyLayer(1);
        ui::Path line;
        line.moveTo({0, 5});
        line.lineTo({20, 5});
        canvas.context().strokePath(line, ui::Color::red(), {2});
        canvas.context().save();
        canvas.context().setBlendMode(mode);
        ui::Path eraser;
        eraser.moveTo({10, 0});
        eraser.lineTo({10, 10});
        // Ten wide around x = 10, the eraser covers x 5 to 15, so the line survives at 2 and 18.
        canvas.context().strokePath(eraser, ui::Color::white(), {10, ui::LineCap::Round});
        // The save made inside the layer is undone before the layer ends, as the layer is itself a
        // level on cairo's save stack.
        canvas.context().restore();
        canvas.context().endTransparencyLayer();
        EXPECT_EQ(canvas.pixel(2, 5), kRed);
        EXPECT_EQ(canvas.pixel(10, 5), kBlue) << "erased band shows the picture";
        EXPECT_EQ(canvas.pixel(18, 5), kRed);
        // Erased where no stroke had been: the picture shows here as well.
        EXPECT_EQ(canvas.pixel(10, 1), kBlue);
    }
}

TEST(CairoGraphicsContextPathTest, DestinationInKeepsTheLayerOnlyUnderTheMask) {
    Canvas canvas(10, 1);
    canvas.context().beginTransparencyLayer(1);
    canvas.context().fillRect({0, 0, 10, 1}, ui::Color::red());
    canvas.context().setBlendMode(ui::BlendMode::DestinationIn);
    // The fill covers only the left half, yet the right half of the layer is cleared too, as this
    // mode also acts outside the shape.
    canvas.context().fillRect({0, 0, 5, 1}, ui::Color::white());
    // The blend mode was set inside the layer and ends with it, so the layer is painted back
    // normally.
    canvas.context().endTransparencyLayer();
    EXPECT_EQ(canvas.pixel(2, 0), kRed);
    EXPECT_EQ(canvas.pixel(7, 0), 0u);
}

TEST(CairoGraphicsContextPathTest, BlendModeIsPartOfTheSavedState) {
    Canvas canvas(4, 1);
    canvas.context().fillRect({0, 0, 4, 1}, ui::Color::red());
    canvas.context().save();
    canvas.context().setBlendMode(ui::BlendMode::Copy);
    canvas.context().restore();
    canvas.context().fillRect({0, 0, 2, 1}, ui::Color(0, 0, 1, 0.5));
    // Copying would leave the fill's own alpha, about 128. Blended over opaque red, the pixel
    // stays opaque.
    EXPECT_NE(media::alphaOf(canvas.pixel(0, 0)), 128) << "drawn over, not copied";
    EXPECT_EQ(canvas.pixel(3, 0), kRed);
}

}  // namespace
}  // namespace render
