#include "platform/render/ViewRenderer.h"

#include <cmath>

#include <cairo.h>

#include "platform/foundation/FileManager.h"
#include "platform/media/ImageCodec.h"
#include "platform/render/CairoGraphicsContext.h"
#include "platform/ui/Application.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace render {
namespace {

// Beyond this a picture is a mistake (a runaway frame), not a screen.
constexpr int kMaxPixelSide = 16384;

double effectiveScale(const RenderOptions& options) {
    return options.scale > 0 ? options.scale : ui::Screen::main().scale();
}

// A cairo target drawing straight into the bitmap's pixels (same layout).
struct Canvas {
    media::Bitmap bitmap;
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;

    Canvas(int w, int h) : bitmap(w, h) {
        surface = cairo_image_surface_create_for_data(
            reinterpret_cast<unsigned char*>(bitmap.pixels.data()), CAIRO_FORMAT_ARGB32, w, h,
            w * 4);
        cr = cairo_create(surface);
    }
    ~Canvas() {
        cairo_destroy(cr);
        cairo_surface_finish(surface);
        cairo_surface_destroy(surface);
    }
    foundation::Status status() const {
        if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
            return foundation::Status::error(std::string("drawing failed: ") +
                                             cairo_status_to_string(cairo_status(cr)));
        }
        return foundation::Status::ok();
    }
};

foundation::Result<std::pair<int, int>> pixelSize(double width, double height, double scale) {
    const double w = std::ceil(width * scale - 1e-9);
    const double h = std::ceil(height * scale - 1e-9);
    if (!(w >= 1 && h >= 1)) {
        return foundation::Status::error("nothing to draw: the view has no size");
    }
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

void drawWindows(cairo_t* cr, const std::shared_ptr<PangoFonts>& fonts) {
    CairoGraphicsContext context(cr, fonts);
    for (ui::Window* window : ui::Application::shared().visibleWindows()) {
        window->layoutIfNeeded();
        window->drawHierarchy(context);
        window->clearNeedsRedraw();
    }
    if (ui::Keyboard::shared().isVisible()) {
        context.fillRect(ui::Keyboard::shared().frame(), kKeyboardColor);
    }
}

}  // namespace

foundation::Result<media::Image> renderView(ui::View& view, const RenderOptions& options) {
    auto fonts = PangoFonts::shared();
    if (!fonts) {
        return foundation::Status::error(std::string("cannot load the font ") + kDefaultFontFile);
    }
    const double scale = effectiveScale(options);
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
    Canvas canvas(size->first, size->second);
    paint(canvas.cr, options.background.value_or(ui::Color::black()));
    cairo_scale(canvas.cr, scale, scale);
    drawWindows(canvas.cr, fonts);
    if (auto status = canvas.status(); !status) {
        return status;
    }
    return media::Image(std::move(canvas.bitmap), scale);
}

void drawScreen(cairo_t* cr, double scale) {
    cairo_save(cr);
    paint(cr, ui::Color::black());
    cairo_scale(cr, scale, scale);
    drawWindows(cr, PangoFonts::shared());
    cairo_restore(cr);
}

foundation::Result<std::string> renderViewToPng(ui::View& view, const RenderOptions& options) {
    auto image = renderView(view, options);
    if (!image) {
        return image.status();
    }
    return media::pngRepresentation(*image);
}

foundation::Status writePng(const media::Image& image, const std::filesystem::path& file) {
    auto png = media::pngRepresentation(image);
    if (!png) {
        return png.status();
    }
    return foundation::files::writeAtomically(file, *png);
}

}  // namespace render
