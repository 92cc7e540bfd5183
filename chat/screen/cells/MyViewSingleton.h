#pragma once
// The holder of the two text bubble pictures, read once from the app's
// resources and kept unstretched; each cell makes its stretchable copy.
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

  private:
    ui::Image right_;
    ui::Image left_;
};
