#pragma once
// The drawing context of views, on a cairo target. The target's user space
// must already be in points (scaled by the screen's scale), y downwards.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/render/PangoFonts.h"
#include "platform/ui/GraphicsContext.h"

#include <cairo.h>

namespace render {

// How many pictures drawing has filtered onto the pixel grid since the
// program started: the misses of the placed-picture cache. A frame that
// shows pictures where an earlier frame showed them adds nothing.
std::uint64_t placedPictureCount();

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
    // A rounded clip is kept aside until something is drawn that needs
    // cairo to clip to it: a picture painted inside it (an avatar, a round
    // button's icon) goes through the clip's kept mask instead, which spares
    // cairo rasterizing the clip's arcs under every picture.
    struct RoundedClip {
        ui::Rect rect;
        double radius;
        cairo_matrix_t ctm;  // the transform it was asked under
        int level;           // the save level it belongs to
        int appliedAt;       // the save level where cairo clips to it, or -1
    };
    // Cairo clips to every rounded clip in force that it does not clip to yet.
    void settleClips();
    // The one rounded clip cairo does not clip to yet, if there is exactly one.
    const RoundedClip* soleUnsettledClip() const;
    // The clip's bounding box in user space, rounded clips included.
    void clipExtents(double& x1, double& y1, double& x2, double& y2) const;
    void leaveLevel();

    cairo_t* cr_;
    std::shared_ptr<PangoFonts> fonts_;
    std::vector<double> layerAlphas_;
    std::vector<RoundedClip> roundedClips_;
    int level_ = 0;
};

}  // namespace render
