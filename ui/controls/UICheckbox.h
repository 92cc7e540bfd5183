#pragma once
// A button that flips between checked and unchecked at each touch. Checked
// is the button's selected state, so per-state pictures show it.

#include <memory>
#include <vector>

#include "platform/ui/Button.h"

class UICheckbox : public ui::Button {
  public:
    using ui::Button::Button;

    // What loading from a layout finishes with: a clear background.
    void awakeFromNib();

    bool checked() const { return isSelected(); }
    void setChecked(bool checked) { setSelected(checked); }

    // Kept for the owner, which groups checkboxes; the checkbox itself does
    // not use them.
    const std::vector<std::shared_ptr<ui::Button>>& groupButtons() const { return groupButtons_; }
    void setGroupButtons(std::vector<std::shared_ptr<ui::Button>> buttons) {
        groupButtons_ = std::move(buttons);
    }

  protected:
    bool beginTracking(const ui::Touch& touch, const ui::Event& event) override;

  private:
    std::vector<std::shared_ptr<ui::Button>> groupButtons_;
};

using UICheckboxPtr = std::shared_ptr<UICheckbox>;
