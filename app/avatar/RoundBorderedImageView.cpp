#include "app/avatar/RoundBorderedImageView.h"

#include "platform/ui/GraphicsContext.h"

void RoundBorderedImageView::draw(ui::GraphicsContext& context, const ui::Rect& rect) {
    ui::ImageView::draw(context, rect);
    if (borderWidth_ <= 0)
        return;
    // Inset by half the line so the whole border lies inside the view.
    const double inset = borderWidth_ / 2;
    const ui::Rect edge{inset, inset, bounds().size.width - borderWidth_,
                        bounds().size.height - borderWidth_};
    if (shape_ == Shape::kCircle)
        context.strokeEllipse(edge, borderColor_, borderWidth_);
    else
        context.strokeRect(edge, borderColor_, borderWidth_);
}
