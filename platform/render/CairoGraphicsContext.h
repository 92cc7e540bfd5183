#pragma once
// The drawing context of views, on a cairo target. The target's user space
// must already be in points (scaled by the screen's scale), y downwards.

#include <memory>
#include <vector>

#include "platform/render/PangoFonts.h"
#include "platform/ui/GraphicsContext.h"

typedef struct _cairo cairo_t;

namespace render {

class CairoGraphicsContext final : public ui::GraphicsContext {
  public:
    CairoGraphicsContext(cairo_t* cr, std::shared_ptr<PangoFonts> fonts);
    ~CairoGraphicsContext() override;

    void save() override;
    void restore() override;
    void translate(double dx, double dy) override;
    void concatTransform(const ui::AffineTransform& transform) override;
    void clipToRect(const ui::Rect& rect, double cornerRadius = 0) override;
    bool isClippedOut(const ui::Rect& rect) const override;
    std::optional<DeviceSpace> deviceSpace() const override;
    void beginTransparencyLayer(double alpha) override;
    void endTransparencyLayer() override;
    void setBlendMode(ui::BlendMode mode) override;

    void fillRect(const ui::Rect& rect, const ui::Color& color, double cornerRadius = 0) override;
    void strokeRect(const ui::Rect& rect, const ui::Color& color, double lineWidth,
                    double cornerRadius = 0) override;
    void fillEllipse(const ui::Rect& rect, const ui::Color& color) override;
    void strokeEllipse(const ui::Rect& rect, const ui::Color& color, double lineWidth) override;
    void strokeLine(ui::Point from, ui::Point to, const ui::Color& color, double lineWidth,
                    ui::LineCap cap = ui::LineCap::Butt) override;
    void fillPath(const ui::Path& path, const ui::Color& color,
                  ui::FillRule rule = ui::FillRule::NonZero) override;
    void strokePath(const ui::Path& path, const ui::Color& color,
                    const ui::StrokeStyle& style) override;

    void drawImage(const ui::Image& image, const ui::Rect& rect, double alpha = 1) override;
    void drawText(const ui::AttributedString& text, const ui::Rect& rect,
                  int maxLines = 0) override;

  private:
    cairo_t* cr_;
    std::shared_ptr<PangoFonts> fonts_;
    std::vector<double> layerAlphas_;
};

}  // namespace render
