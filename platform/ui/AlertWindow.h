#pragma once
// The window of alert level that alerts and action sheets show in: each
// sits in it as a full-screen overlay (dimmed background and its panel), the
// newest on top. The window shows while any overlay is up.

#include <memory>
#include <vector>

namespace ui {

class View;
class Window;

class AlertWindow {
  public:
    static AlertWindow& shared();

    void present(std::shared_ptr<View> overlay);
    void remove(const View* overlay);
    // Null while nothing is shown.
    Window* window() const { return window_.get(); }
    const std::vector<std::shared_ptr<View>>& overlays() const { return overlays_; }
    // Drops every overlay and the window, telling no one (between tests).
    void reset();

  private:
    AlertWindow() = default;
    std::shared_ptr<Window> window_;
    std::vector<std::shared_ptr<View>> overlays_;
};

}  // namespace ui
