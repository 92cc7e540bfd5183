#pragma once
// The holder of the bubble pictures (each side at rest and pressed), read
// once from the app's resources and kept unstretched; each cell makes its
// stretchable copy.
// Main thread only.

#include "platform/ui/Image.h"

class MyViewSingleton {
  public:
    static MyViewSingleton& instance();

    // "IM-bubble-R.png" (own) and "IM-bubble-L.png" (received).
    const ui::Image& IMBubbleR();
    const ui::Image& IMBubbleL();
    void setIMBubbleR(ui::Image image) { right_ = std::move(image); }
    void setIMBubbleL(ui::Image image) { left_ = std::move(image); }
    // "IM-bubble-R-Press.png" and "IM-bubble-L-Press.png": a picture or
    // location bubble while a finger holds it.
    const ui::Image& IMBubbleRPress();
    const ui::Image& IMBubbleLPress();

  private:
    ui::Image right_;
    ui::Image left_;
    ui::Image rightPressed_;
    ui::Image leftPressed_;
};
