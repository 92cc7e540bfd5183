#pragma once
// A thin bar filled from the left to show progress from 0 to 1.

#include "platform/ui/View.h"

namespace ui {

class ProgressView : public View {
  public:
    enum class Style { Default, Bar };

    explicit ProgressView(Style style = Style::Default);
    explicit ProgressView(const Rect& frame, Style style = Style::Default);

    double progress() const { return progress_; }
    // Clamped to 0...1.
    void setProgress(double progress, bool animated = false);
    void setProgressTintColor(const Color& c) {
        progressTint_ = c;
        setNeedsDisplay();
    }
    void setTrackTintColor(const Color& c) {
        trackTint_ = c;
        setNeedsDisplay();
    }

    Size sizeThatFits(Size size) const override;
    void draw(GraphicsContext& context, const Rect& rect) override;

  private:
    Style style_;
    double progress_ = 0;
    std::optional<Color> progressTint_;
    Color trackTint_ = Color::white(0.72, 1);
};

}  // namespace ui
