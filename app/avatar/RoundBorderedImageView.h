#pragma once
// An image view that draws a border round its picture: a circle, or a square
// frame. Avatar loading tells its instances apart from plain image views:
// they always ask the server and announce a new picture.

#include "platform/ui/Color.h"
#include "platform/ui/ImageView.h"

class RoundBorderedImageView : public ui::ImageView {
  public:
    enum class Shape { kCircle, kSquare };

    RoundBorderedImageView() = default;
    explicit RoundBorderedImageView(const ui::Rect& frame, Shape shape = Shape::kCircle)
        : ui::ImageView(frame), shape_(shape) {}

    Shape shape() const { return shape_; }
    void setShape(Shape shape) { shape_ = shape; }
    void setBorder(const ui::Color& color, double width) {
        borderColor_ = color;
        borderWidth_ = width;
    }

    void draw(ui::GraphicsContext& context, const ui::Rect& rect) override;

  private:
    Shape shape_ = Shape::kCircle;
    ui::Color borderColor_ = ui::Color::white();
    double borderWidth_ = 2;
};
