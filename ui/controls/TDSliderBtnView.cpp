#include "ui/controls/TDSliderBtnView.h"

void TDSliderBtnView::touchesMoved(const ui::Touches& touches, const ui::Event& /*event*/) {
    if (touches.empty()) {
        return;
    }
    const ui::Touch& touch = *touches.front();
    const ui::Point now = touch.locationInView(superview());
    const ui::Point before = touch.previousLocationInView(superview());
    setCenter(center() + (now - before));
}
