#include "media/VHPhoto.h"

#include "platform/ui/BitmapContext.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Screen.h"

namespace photos {

void VHPhoto::setSrcImageView(std::shared_ptr<ui::ImageView> view) {
    srcImageView_ = std::move(view);
    placeholder_ = srcImageView_ ? srcImageView_->image() : ui::Image{};
    capture_ = {};
    if (!srcImageView_ || !srcImageView_->clipsToBounds()) {
        return;
    }
    const ui::Rect bounds = srcImageView_->bounds();
    auto bitmap = ui::BitmapContext::make(bounds.size, true, ui::Screen::main().scale());
    if (!bitmap) {
        return;
    }
    // drawHierarchy() draws from the superview's origin: bring the view's
    // own top left to the bitmap's.
    const ui::Rect frame = srcImageView_->frame();
    bitmap->context().translate(-frame.x(), -frame.y());
    srcImageView_->drawHierarchy(bitmap->context());
    capture_ = bitmap->image();
}

}  // namespace photos
