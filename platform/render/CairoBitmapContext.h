#pragma once
// The off-screen bitmap context on a cairo image surface.

#include <memory>

#include "platform/render/CairoGraphicsContext.h"
#include "platform/ui/BitmapContext.h"

typedef struct _cairo_surface cairo_surface_t;

namespace render {

class CairoBitmapContext final : public ui::BitmapContext {
  public:
    // Nothing when cairo cannot make the surface (out of memory); the sizes
    // are checked by ui::BitmapContext::make().
    static std::unique_ptr<CairoBitmapContext> create(int pixelWidth, int pixelHeight,
                                                      bool opaque, double scale);
    ~CairoBitmapContext() override;

    ui::GraphicsContext& context() override { return *context_; }
    ui::Image image() override;
    int pixelWidth() const override { return width_; }
    int pixelHeight() const override { return height_; }
    double scale() const override { return scale_; }

  private:
    CairoBitmapContext(cairo_surface_t* surface, cairo_t* cr, int width, int height, bool opaque,
                       double scale);

    cairo_surface_t* surface_;
    cairo_t* cr_;
    std::unique_ptr<CairoGraphicsContext> context_;
    int width_;
    int height_;
    bool opaque_;
    double scale_;
};

// Makes ui::BitmapContext::make() give cairo contexts. Call once at start-up
// (and in tests that compose pictures).
void installBitmapContexts();

}  // namespace render
