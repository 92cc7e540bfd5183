#pragma once
// An on/off switch, 51 x 31 points. A tap flips it (animated) and sends
// ValueChanged; setting it in code sends nothing.

#include "platform/ui/Control.h"

namespace ui {

class Switch : public Control {
  public:
    static constexpr double kWidth = 51;
    static constexpr double kHeight = 31;

    Switch();
    explicit Switch(Point origin);

    bool isOn() const { return on_; }
    void setOn(bool on, bool animated = false);
    void setOnTintColor(const Color& c) {
        onTint_ = c;
        setNeedsDisplay();
    }
    void setThumbTintColor(const Color& c) {
        thumbTint_ = c;
        setNeedsDisplay();
    }

    Size sizeThatFits(Size size) const override;
    void draw(GraphicsContext& context, const Rect& rect) override;

  protected:
    void endTracking(const Touch& touch, const Event& event) override;

  private:
    bool on_ = false;
    Color onTint_ = Color::rgb255(76, 217, 100);
    Color thumbTint_ = Color::white();
};

}  // namespace ui
