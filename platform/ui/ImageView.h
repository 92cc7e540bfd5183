#pragma once
// Shows a picture (or its highlighted one) placed by the view's content mode.
// Takes no touches unless enabled.

#include "platform/ui/Image.h"
#include "platform/ui/View.h"

namespace ui {

class ImageView : public View {
  public:
    ImageView();
    explicit ImageView(const Rect& frame);
    // Sized to the picture.
    explicit ImageView(Image image);

    const Image& image() const { return image_; }
    void setImage(Image image);
    const Image& highlightedImage() const { return highlightedImage_; }
    void setHighlightedImage(Image image);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);
    // The picture drawn now.
    const Image& currentImage() const;

    Size sizeThatFits(Size size) const override;
    void draw(GraphicsContext& context, const Rect& rect) override;

  private:
    Image image_;
    Image highlightedImage_;
    bool highlighted_ = false;
};

using ImageViewPtr = std::shared_ptr<ImageView>;

}  // namespace ui
