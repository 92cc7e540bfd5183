#pragma once
// A view that follows the finger dragging it, carrying a picture and a
// label that its owner sets up.

#include <memory>

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

class TDSliderBtnView : public ui::View {
  public:
    TDSliderBtnView() = default;

    void initViewWithFrame(const ui::Rect& frame) { setFrame(frame); }

    const std::shared_ptr<ui::ImageView>& selectedBackground() const { return selectedBackground_; }
    void setSelectedBackground(std::shared_ptr<ui::ImageView> view) {
        selectedBackground_ = std::move(view);
    }
    const std::shared_ptr<ui::Label>& selectedPointLabel() const { return selectedPointLabel_; }
    void setSelectedPointLabel(std::shared_ptr<ui::Label> label) {
        selectedPointLabel_ = std::move(label);
    }

    // Moves the centre by what the finger moved, measured in the superview;
    // nothing holds it inside the superview.
    void touchesMoved(const ui::Touches& touches, const ui::Event& event) override;

  private:
    std::shared_ptr<ui::ImageView> selectedBackground_;
    std::shared_ptr<ui::Label> selectedPointLabel_;
};

using TDSliderBtnViewPtr = std::shared_ptr<TDSliderBtnView>;
