/*
 * Turns view trees into pixels through cairo, either in a bitmap of its own that is handed back as
 * an image, or on a cairo target the caller keeps between frames. The picture paths settle the
 * scale, check the pixel size, draw, and look at cairo's error state before giving the bitmap
 * away. The partial path lays the windows out, gathers their damage, clips to it and repaints back
 * to front. Windows carry shared state between frames: their redraw marks say what to repaint, so
 * they are cleared after drawing and must not be cleared before the damage is read.
 */
#include "platform/render/ViewRenderer.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include <cairo.h>

#include "platform/foundation/FileManager.h"
#include "platform/media/ImageCodec.h"
#include "platform/render/CairoGraphicsContext.h"
#include "platform/ui/Application.h"
#include "platform/ui/DrawPlanning.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace render {
namespace {

// Beyond this a picture is a mistake (a runaway frame), not a screen.
constexpr int kMaxPixelSide = 16384;

// Zero, a negative number and NaN all fail the comparison and fall back to the main screen's
// scale.
double effectiveScale(const RenderOptions& options) {
    return options.scale > 0 ? options.scale : ui::Screen::main().scale();
}

// A cairo target drawing straight into the bitmap's pixels (same layout).
struct Canvas {
    media::Bitmap bitmap;
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;

    // Every pixel starts transparent.
    Canvas(int w, int h) : bitmap(w, h, 0) {
        // Rows follow one another without padding, four bytes a pixel, so the stride is exactly w
        // * 4. The surface borrows this memory and must not be drawn on once the bitmap has gone.
        surface = cairo_image_surface_create_for_data(
            reinterpret_cast<unsigned char*>(bitmap.pixels.data()), CAIRO_FORMAT_ARGB32, w, h,
            w * 4);
        cr = cairo_create(surface);
    }
    // This body runs before the members are destroyed, so cairo lets go of the pixels while the
    // bitmap member still exists. The context holds a reference to the surface and is released
    // first.
    ~Canvas() {
        cairo_destroy(cr);
        cairo_surface_finish(surface);
        cairo_surface_destroy(surface);
    }
    // A cairo context keeps its first error and ignores later drawing calls, so one look after all
    // the drawing finds a failure from any step, a failed cairo_create included.
    foundation::Status status() const {
        if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
            return foundation::Status::error(std::string("drawing failed: ") +
                                             cairo_status_to_string(cairo_status(cr)));
        }
        return foundation::Status::ok();
    }
};

// Rounds up so that a partly covered last pixel is kept: 10.5 points at 1x give 11 pixels. The
// small slack absorbs floating-point noise, so a product of 30.0000000000001 gives 30 and not 31.
foundation::Result<std::pair<int, int>> pixelSize(double width, double height, double scale) {
    const double w = std::ceil(width * scale - 1e-9);
    const double h = std::ceil(height * scale - 1e-9);
    // Written as a negation so that NaN, which fails every comparison, is refused here too.
    if (!(w >= 1 && h >= 1)) {
        return foundation::Status::error("nothing to draw: the view has no size");
    }
    // The limits are tested on doubles, before the conversion to int, which would be undefined for
    // a value out of range. The product is tested as well because two permitted sides can still
    // make too many pixels.
    if (w > kMaxPixelSide || h > kMaxPixelSide ||
        w * h > static_cast<double>(media::kMaxImagePixels)) {
        return foundation::Status::error("view too large to draw");
    }
    return std::pair{static_cast<int>(w), static_cast<int>(h)};
}

void paint(cairo_t* cr, const ui::Color& c) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
    cairo_paint(cr);
}

// The phone's keyboard colour; screens lay themselves out around it.
constexpr ui::Color kKeyboardColor = ui::Color::rgb255(209, 213, 219);

void layOut(const std::vector<ui::Window*>& windows) {
    for (ui::Window* window : windows) {
        window->layoutIfNeeded();
    }
}

// Paints the screen's black within the clip, except under `covered` (whole
// pixels of the target that opaque paint will cover).
void paintBlackExcept(cairo_t* cr, const ui::Rect& covered) {
    // With no cover known, the black goes over the whole clip.
    if (covered.isEmpty()) {
        paint(cr, ui::Color::black());
        return;
    }
    cairo_save(cr);
    // The cover is in target pixels while the context is scaled to points, so the transform is
    // dropped before the clip is measured and the rectangles are added. The restore below brings
    // it back along with the fill rule and colour.
    cairo_identity_matrix(cr);
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    cairo_new_path(cr);
    cairo_rectangle(cr, x1, y1, x2 - x1, y2 - y1);
    cairo_rectangle(cr, covered.x(), covered.y(), covered.width(), covered.height());
    // Under the even-odd rule the area inside both rectangles counts twice and stays unpainted,
    // which leaves the hole. Where the cover reaches past the clip it counts once, but the clip
    // keeps paint out of there.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_fill(cr);
    cairo_restore(cr);
}

// The windows back to front, with the screen's black first where `black`
// (none of it under what a window surely covers with opaque paint).
void drawWindows(cairo_t* cr, const std::shared_ptr<PangoFonts>& fonts,
                 const std::vector<ui::Window*>& windows, bool black) {
    CairoGraphicsContext context(cr, fonts);
    std::vector<std::unique_ptr<ui::PlannedDrawing>> plans;
    ui::Rect covered;
    for (ui::Window* window : windows) {
        // Every window is planned before anything is painted, because the black goes down first
        // and needs to know the covers.
        plans.push_back(std::make_unique<ui::PlannedDrawing>(*window, context));
        const ui::Rect r = plans.back()->opaqueCover();
        // One rectangle is kept, the largest, since the union of several need not be a rectangle.
        // Smaller covers merely get black painted beneath them.
        if (r.width() * r.height() > covered.width() * covered.height())
            covered = r;
    }
    if (black) {
        paintBlackExcept(cr, covered);
    }
    for (std::size_t i = 0; i < windows.size(); ++i) {
        plans[i]->draw();
        windows[i]->clearNeedsRedraw();
    }
    // Comes after the windows, so the keyboard lies over them whatever their level.
    if (ui::Keyboard::shared().isVisible()) {
        context.fillRect(ui::Keyboard::shared().frame(), kKeyboardColor);
    }
}

// Past this many rectangles their union is drawn instead.
constexpr std::size_t kMaxDamageRects = 8;

// The windows' damage in the target's pixels, rounded out to whole pixels
// and clipped to the target; nullopt when a window is damaged as a whole
// or cannot say where (a window moved by a transform).
std::optional<std::vector<PixelRect>> damagedPixels(const std::vector<ui::Window*>& windows,
                                                    double scale, int width, int height) {
    std::vector<PixelRect> out;
    for (ui::Window* window : windows) {
        // Skipped before the transform is looked at, so a transformed window that has not changed
        // does not force a whole frame.
        if (!window->needsRedraw()) {
            continue;
        }
        if (window->isWhollyDamaged() || !window->transform().isIdentity()) {
            return std::nullopt;
        }
        const ui::Rect frame = window->frame();
        const ui::Rect bounds = window->bounds();
        // Damage is in the window's own coordinates. With the frame at (0, 100) and bounds at (0,
        // 0), a rectangle at (10, 5) lands on the screen at (10, 105).
        for (const ui::Rect& r : window->damagedRects()) {
            const ui::Rect onScreen =
                r.offsetBy(frame.x() - bounds.x(), frame.y() - bounds.y());
            // Near edges round down and far edges up, so partly touched pixels are redrawn. At 2x,
            // 10.25 to 15.25 points is 20.5 to 30.5 pixels and becomes 20 to 31.
            const int x0 = std::max(0, static_cast<int>(std::floor(onScreen.minX() * scale)));
            const int y0 = std::max(0, static_cast<int>(std::floor(onScreen.minY() * scale)));
            const int x1 = std::min(width, static_cast<int>(std::ceil(onScreen.maxX() * scale)));
            const int y1 = std::min(height, static_cast<int>(std::ceil(onScreen.maxY() * scale)));
            // Damage that lies wholly off the target ends up with no width or height and is
            // dropped.
            if (x1 > x0 && y1 > y0) {
                out.push_back({x0, y0, x1 - x0, y1 - y0});
            }
        }
    }
    if (out.size() > kMaxDamageRects) {
        // Starts inside out, so the first rectangle sets every edge. The list is not empty here,
        // as it holds more than kMaxDamageRects entries.
        int x0 = width, y0 = height, x1 = 0, y1 = 0;
        for (const PixelRect& r : out) {
            x0 = std::min(x0, r.x);
            y0 = std::min(y0, r.y);
            x1 = std::max(x1, r.x + r.width);
            y1 = std::max(y1, r.y + r.height);
        }
        out.assign(1, {x0, y0, x1 - x0, y1 - y0});
    }
    // An empty list means nothing to draw, which callers must keep apart from nullopt, meaning
    // draw everything.
    return out;
}

}  // namespace

foundation::Result<media::Image> renderView(ui::View& view, const RenderOptions& options) {
    auto fonts = PangoFonts::shared();
    if (!fonts) {
        return foundation::Status::error(std::string("cannot load the font ") + kDefaultFontFile);
    }
    const double scale = effectiveScale(options);
    // Layout may change the frame, so it comes before the frame is read for the picture's size.
    view.layoutIfNeeded();
    const ui::Rect frame = view.presentation().frame();
    auto size = pixelSize(frame.width(), frame.height(), scale);
    if (!size) {
        return size.status();
    }
    Canvas canvas(size->first, size->second);
    if (options.background) {
        paint(canvas.cr, *options.background);
    }
    cairo_scale(canvas.cr, scale, scale);
    {
        // The block ends the drawing context before the canvas is checked and its bitmap moved
        // out.
        CairoGraphicsContext context(canvas.cr, fonts);
        // drawHierarchy draws in the superview's coordinates.
        context.translate(-frame.x(), -frame.y());
        view.drawHierarchy(context);
    }
    if (auto status = canvas.status(); !status) {
        return status;
    }
    return media::Image(std::move(canvas.bitmap), scale);
}

foundation::Result<media::Image> renderScreen(const RenderOptions& options) {
    auto fonts = PangoFonts::shared();
    if (!fonts) {
        return foundation::Status::error(std::string("cannot load the font ") + kDefaultFontFile);
    }
    const double scale = effectiveScale(options);
    const ui::Rect bounds = ui::Screen::main().bounds();
    auto size = pixelSize(bounds.width(), bounds.height(), scale);
    if (!size) {
        return size.status();
    }
    // The pixels are made transparent (a fill the C library does fastest)
    // and the screen's black is painted only where no window covers it.
    const bool black = !options.background;
    Canvas canvas(size->first, size->second);
    // A background takes the place of the black: it fills the picture first and shows wherever the
    // windows leave gaps.
    if (!black) {
        paint(canvas.cr, *options.background);
    }
    cairo_scale(canvas.cr, scale, scale);
    const auto windows = ui::Application::shared().visibleWindows();
    layOut(windows);
    drawWindows(canvas.cr, fonts, windows, black);
    if (auto status = canvas.status(); !status) {
        return status;
    }
    return media::Image(std::move(canvas.bitmap), scale);
}

std::vector<PixelRect> drawScreen(cairo_t* cr, double scale, bool whole) {
    // The target must be an image surface, since cairo reports a width and height of 0 for other
    // kinds.
    cairo_surface_t* target = cairo_get_target(cr);
    const int width = cairo_image_surface_get_width(target);
    const int height = cairo_image_surface_get_height(target);
    const auto windows = ui::Application::shared().visibleWindows();
    // Layout first: what it moves damages the windows too.
    layOut(windows);
    // The whole target is the starting point, and it stands when damagedPixels returns nullopt.
    std::vector<PixelRect> rects{{0, 0, width, height}};
    if (!whole) {
        auto damaged = damagedPixels(windows, scale, width, height);
        if (damaged) {
            rects = std::move(*damaged);
        }
    }
    if (rects.empty()) {
        // Marks can remain although no pixel is affected, for damage off the target, so they are
        // cleared here as drawWindows would have done.
        for (ui::Window* window : windows) {
            window->clearNeedsRedraw();
        }
        return rects;
    }
    cairo_save(cr);
    // The rectangles are in device pixels, so they are added without the caller's transform. The
    // scale to points follows once the clip is set.
    cairo_identity_matrix(cr);
    cairo_new_path(cr);
    for (const PixelRect& r : rects) {
        cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    }
    cairo_clip(cr);
    cairo_scale(cr, scale, scale);
    drawWindows(cr, PangoFonts::shared(), windows, true);
    cairo_restore(cr);
    // Reached only when a frame was drawn; the early return above skips it.
    placedPicturesFrameDrawn();
    return rects;
}

foundation::Result<std::string> renderViewToPng(ui::View& view, const RenderOptions& options) {
    auto image = renderView(view, options);
    if (!image) {
        return image.status();
    }
    return media::pngRepresentation(*image);
}

// The picture is encoded in full before the file is touched, so a failed encoding leaves an
// existing file as it was.
foundation::Status writePng(const media::Image& image, const std::filesystem::path& file) {
    auto png = media::pngRepresentation(image);
    if (!png) {
        return png.status();
    }
    return foundation::files::writeAtomically(file, *png);
}

}  // namespace render
