#pragma once
// The phone's screen: 320 x 568 points at scale 2 unless a test or the
// desktop run sets another. The application frame leaves out the 20-point
// status bar at the top.

#include "platform/ui/Geometry.h"

namespace ui {

class Screen {
  public:
    static Screen& main();

    const Rect& bounds() const { return bounds_; }
    double scale() const { return scale_; }
    Rect applicationFrame() const;
    bool statusBarHidden() const { return statusBarHidden_; }
    void setStatusBarHidden(bool hidden) { statusBarHidden_ = hidden; }

    void setSize(Size size) { bounds_ = {0, 0, size.width, size.height}; }
    void setScale(double scale) { scale_ = scale; }

    static constexpr double kStatusBarHeight = 20;

  private:
    Rect bounds_{0, 0, 320, 568};
    double scale_ = 2;
    bool statusBarHidden_ = false;
};

// Sets the main screen's size (and scale) for a scope, restoring it after.
class ScopedScreen {
  public:
    explicit ScopedScreen(Size size, double scale = 2);
    ~ScopedScreen();
    ScopedScreen(const ScopedScreen&) = delete;
    ScopedScreen& operator=(const ScopedScreen&) = delete;

  private:
    Rect bounds_;
    double scale_;
    bool statusBarHidden_;
};

}  // namespace ui
