#pragma once
// A drawing context that draws nothing, for tests that record or count only
// the calls they care about by overriding them.

#include "platform/ui/GraphicsContext.h"

namespace ui::testing {

class NullGraphicsContext : public GraphicsContext {
  public:
    void save() override {}
    void restore() override {}
    void translate(double, double) override {}
    void concatTransform(const AffineTransform&) override {}
    void clipToRect(const Rect&, double) override {}
    void beginTransparencyLayer(double) override {}
    void endTransparencyLayer() override {}
    void setBlendMode(BlendMode) override {}
    void fillRect(const Rect&, const Color&, double) override {}
    void strokeRect(const Rect&, const Color&, double, double) override {}
    void fillEllipse(const Rect&, const Color&) override {}
    void strokeEllipse(const Rect&, const Color&, double) override {}
    void strokeLine(Point, Point, const Color&, double, LineCap) override {}
    void fillPath(const Path&, const Color&, FillRule) override {}
    void strokePath(const Path&, const Color&, const StrokeStyle&) override {}
    void drawImage(const Image&, const Rect&, double) override {}
    void drawText(const AttributedString&, const Rect&, int) override {}
};

}  // namespace ui::testing
