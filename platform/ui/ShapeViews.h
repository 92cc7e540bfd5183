#pragma once
// Views that draw a path and animate how much of it shows, on the
// injectable clock:
// - RingProgressView: a track circle and a progress arc from the top,
//   clockwise, that moves to a new fraction.
// - ShapeView: a path stroked up to a stroke end (0..1) that can grow so
//   the outline draws itself, and a fill clipped to the view that can slide
//   up from the bottom.

#include <functional>
#include <memory>
#include <optional>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Color.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Path.h"
#include "platform/ui/View.h"

namespace ui {

// A value that moves from one number to another over a time on the clock.
class ClockTween {
  public:
    void set(double value);
    void animate(double to, double duration, Animator::Curve curve = Animator::Curve::EaseInOut);
    double value() const;  // at the clock's now
    double target() const { return to_; }
    bool running() const;

  private:
    double from_ = 0;
    double to_ = 0;
    double duration_ = 0;
    Animator::Curve curve_ = Animator::Curve::Linear;
    foundation::Clock::TimePoint start_{};
};

// Redraws a view at 60 frames a second while any of its tweens runs.
class RedrawTicker {
  public:
    void start(View& view, std::function<bool()> running);
    void stop();
    ~RedrawTicker() { stop(); }

  private:
    std::shared_ptr<foundation::Timer> timer_;
};

class RingProgressView : public View {
  public:
    using View::View;

    Color trackColor = Color::rgb255(254, 228, 126);
    Color progressColor = Color::rgb255(48, 196, 144);
    double trackWidth = 2;
    double progressWidth = 6;

    // 0..1; animated over `duration` seconds when asked.
    void setProgress(double fraction, bool animated = false, double duration = 1.0);
    double progress() const { return progress_.target(); }
    double presentedProgress() const { return progress_.value(); }

    void draw(GraphicsContext& context, const Rect& rect) override;

  private:
    ClockTween progress_;
    RedrawTicker ticker_;
};

class ShapeView : public View {
  public:
    using View::View;

    Path path;  // in the view's coordinates
    Color strokeColor = Color::black();
    std::optional<Color> fillColor;
    StrokeStyle stroke;

    void setStrokeEnd(double end, bool animated = false, double duration = 0.3,
                      Animator::Curve curve = Animator::Curve::EaseInOut);
    double strokeEnd() const { return strokeEnd_.target(); }
    double presentedStrokeEnd() const { return strokeEnd_.value(); }

    // The fill starts `offset` points below its place (the view clips it)
    // and slides up to its place over `duration`.
    void slideFillUp(double offset, double duration,
                     Animator::Curve curve = Animator::Curve::EaseInOut);
    double presentedFillOffset() const { return fillOffset_.value(); }

    void draw(GraphicsContext& context, const Rect& rect) override;

  private:
    ClockTween strokeEnd_ = [] {
        ClockTween t;
        t.set(1);
        return t;
    }();
    ClockTween fillOffset_;
    RedrawTicker ticker_;
};

}  // namespace ui
