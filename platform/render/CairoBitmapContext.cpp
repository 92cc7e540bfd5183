/*
 * Makes an off-screen cairo surface to draw on and copies its pixels out as a ui::Image. The
 * installed maker calls create(), which hands the surface and its cairo context to an object that
 * owns both. Drawing goes through the wrapped CairoGraphicsContext, and image() may be called
 * between drawing calls. installBitmapContexts() has to run before ui::BitmapContext::make() can
 * give these contexts.
 */
#include "platform/render/CairoBitmapContext.h"

#include <cstring>

#include <cairo.h>

namespace render {

std::unique_ptr<CairoBitmapContext> CairoBitmapContext::create(int pixelWidth, int pixelHeight,
                                                               bool opaque, double scale) {
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelWidth, pixelHeight);
    // Cairo reports a failure through an error surface, not a null pointer, and that surface is
    // released like any other.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_t* cr = cairo_create(surface);
    if (opaque) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
    }
    cairo_scale(cr, scale, scale);
    return std::unique_ptr<CairoBitmapContext>(
        new CairoBitmapContext(surface, cr, pixelWidth, pixelHeight, opaque, scale));
}

CairoBitmapContext::CairoBitmapContext(cairo_surface_t* surface, cairo_t* cr, int width,
                                       int height, bool opaque, double scale)
    : surface_(surface),
      cr_(cr),
      context_(std::make_unique<CairoGraphicsContext>(cr, PangoFonts::shared())),
      width_(width),
      height_(height),
      opaque_(opaque),
      scale_(scale) {}

CairoBitmapContext::~CairoBitmapContext() {
    // Its destructor still closes layers and settles clips on the cairo context, so it goes before
    // cr_ and surface_.
    context_.reset();
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

ui::Image CairoBitmapContext::image() {
    cairo_surface_flush(surface_);
    media::Bitmap bitmap(width_, height_);
    const auto* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    for (int y = 0; y < height_; ++y) {
        // Row by row, since the surface's stride may be wider than width_ * 4 bytes.
        std::memcpy(bitmap.row(y), data + std::size_t(y) * stride, std::size_t(width_) * 4);
    }
    if (opaque_) {
        // What a blend mode cleared shows the white the context started with:
        // an opaque picture has no holes.
        for (std::uint32_t& p : bitmap.pixels) {
            const unsigned a = media::alphaOf(p);
            if (a == 255) {
                continue;
            }
            // Adding the missing alpha to each channel equals drawing over white. Colours are
            // premultiplied, so none exceeds a and no sum passes 255: half-covered red (128, 128,
            // 0, 0) gets add = 127 and becomes (255, 255, 127, 127).
            const unsigned add = 255 - a;
            p = media::argb(255, media::redOf(p) + add, media::greenOf(p) + add,
                            media::blueOf(p) + add);
        }
    }
    return ui::Image(std::move(bitmap), scale_);
}

void installBitmapContexts() {
    ui::BitmapContext::setMaker([](int w, int h, bool opaque, double scale) {
        return std::unique_ptr<ui::BitmapContext>(CairoBitmapContext::create(w, h, opaque, scale));
    });
}

}  // namespace render
