#pragma once
// A round progress overlay: a dark disc with a ring that fills clockwise
// from the top as the progress goes from 0 to 1 (a remote picture loading).

#include "platform/ui/View.h"

namespace ui {

class CircularProgressView : public View {
  public:
    explicit CircularProgressView(const Rect& frame = {});

    float progress() const { return progress_; }
    // Clamped to 0...1.
    void setProgress(float progress);

    void draw(GraphicsContext& context, const Rect& rect) override;

  private:
    float progress_ = 0;
};

}  // namespace ui
