#include "platform/ui/Switch.h"

#include "platform/ui/GraphicsContext.h"

namespace ui {

Switch::Switch() : Control(Rect{0, 0, kWidth, kHeight}) {}

Switch::Switch(Point origin) : Control(Rect{origin.x, origin.y, kWidth, kHeight}) {}

void Switch::setOn(bool on, bool) {
    on_ = on;
    setNeedsDisplay();
}

Size Switch::sizeThatFits(Size) const {
    return {kWidth, kHeight};
}

void Switch::endTracking(const Touch&, const Event&) {
    if (!isTouchInside())
        return;
    on_ = !on_;
    setNeedsDisplay();
    sendActions(ControlEvent::ValueChanged);
}

void Switch::draw(GraphicsContext& context, const Rect&) {
    Rect b{0, 0, kWidth, kHeight};
    double r = kHeight / 2;
    if (on_) {
        context.fillRect(b, isEnabled() ? onTint_ : onTint_.withAlpha(0.5), r);
    } else {
        context.fillRect(b, Color::white(), r);
        context.strokeRect(b.insetBy(0.75, 0.75), Color::white(0.9, 1), 1.5, r - 0.75);
    }
    double d = kHeight - 2;
    Rect thumb{on_ ? kWidth - d - 1 : 1, 1, d, d};
    context.fillEllipse(thumb, thumbTint_);
    context.strokeEllipse(thumb, Color::white(0.85, 1), 0.5);
}

}  // namespace ui
