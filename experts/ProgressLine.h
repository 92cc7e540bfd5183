#pragma once
// A round progress ring with its value written in the middle: a background
// disc, a wedge from twelve o'clock clockwise over the filled fraction (a
// full disc in the finish colour at 1), a centre disc that leaves a ring of
// `width`, and the value as "42.50%" ("100%" at 1).

#include "platform/ui/Color.h"
#include "platform/ui/View.h"

namespace experts {

class ProgressLine : public ui::View {
  public:
    explicit ProgressLine(const ui::Rect& frame = {});

    double percent() const { return percent_; }
    // Redraws the ring.
    void setPercent(double percent);
    double width() const { return width_; }
    void setWidth(double width);
    void setArcBackColor(const ui::Color& color);
    void setArcUnfinishColor(const ui::Color& color);
    void setArcFinishColor(const ui::Color& color);
    void setCenterColor(const ui::Color& color);

    // The label the ring shows for its percent (empty outside 0...1).
    std::string labelText() const;

    void draw(ui::GraphicsContext& context, const ui::Rect& rect) override;

  private:
    double percent_ = 0;
    double width_ = 0;
    ui::Color arcBackColor_ = ui::Color::lightGray();
    ui::Color arcUnfinishColor_ = ui::Color::blue();
    ui::Color arcFinishColor_ = ui::Color::green();
    ui::Color centerColor_ = ui::Color::white();
};

}  // namespace experts
