#include "ui/controls/UICheckbox.h"

void UICheckbox::awakeFromNib() {
    setBackgroundColor(ui::Color::clear());
}

bool UICheckbox::beginTracking(const ui::Touch& touch, const ui::Event& event) {
    setChecked(!checked());
    ui::Button::beginTracking(touch, event);
    return true;
}
