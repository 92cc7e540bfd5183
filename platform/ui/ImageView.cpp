#include "platform/ui/ImageView.h"

#include "platform/ui/GraphicsContext.h"

namespace ui {

ImageView::ImageView() {
    setUserInteractionEnabled(false);
}

ImageView::ImageView(const Rect& frame) : View(frame) {
    setUserInteractionEnabled(false);
}

ImageView::ImageView(Image image) : View(Rect{{0, 0}, imageSize(image)}), image_(std::move(image)) {
    setUserInteractionEnabled(false);
}

void ImageView::setImage(Image image) {
    image_ = std::move(image);
    setNeedsDisplay();
}

void ImageView::setHighlightedImage(Image image) {
    highlightedImage_ = std::move(image);
    setNeedsDisplay();
}

void ImageView::setHighlighted(bool highlighted) {
    highlighted_ = highlighted;
    setNeedsDisplay();
}

const Image& ImageView::currentImage() const {
    if (highlighted_ && !highlightedImage_.isNull())
        return highlightedImage_;
    return image_;
}

Size ImageView::sizeThatFits(Size) const {
    return imageSize(currentImage());
}

void ImageView::draw(GraphicsContext& context, const Rect&) {
    const Image& img = currentImage();
    if (img.isNull())
        return;
    Rect dest = img.isResizable() && contentMode() == ContentMode::ScaleToFill
                    ? bounds()
                    : contentRect(contentMode(), imageSize(img), bounds());
    context.drawImage(img, dest);
}

}  // namespace ui
