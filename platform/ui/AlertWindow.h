#pragma once
// The window of alert level that alerts and action sheets show in: each
// sits in it as a full-screen overlay (dimmed background and its panel), the
// newest on top. The window shows while any overlay is up.
//
// While an overlay is up it takes the keyboard, as the phone's alerts do:
// Return and Escape answer the front one, and typed text reaches only a text
// field inside it (never the screen behind).

#include <functional>
#include <memory>
#include <vector>

namespace ui {

class Responder;
class View;
class Window;

class AlertWindow {
  public:
    static AlertWindow& shared();

    // What Return and Escape do while an overlay is in front.
    struct KeyAnswers {
        std::function<void()> returnKey;
        std::function<void()> escapeKey;
    };

    void present(std::shared_ptr<View> overlay, KeyAnswers keys = {});
    void remove(const View* overlay);

    // Whether typed text and edit actions may go to `responder` now: always
    // while nothing is up, else only inside the front overlay.
    bool acceptsTyping(const Responder* responder) const;
    // False when nothing is up (the key is then the first responder's).
    bool pressReturn();
    bool pressEscape();
    // Null while nothing is shown.
    Window* window() const { return window_.get(); }
    const std::vector<std::shared_ptr<View>>& overlays() const { return overlays_; }
    // Drops every overlay and the window, telling no one (between tests).
    void reset();

  private:
    AlertWindow() = default;
    std::shared_ptr<Window> window_;
    std::vector<std::shared_ptr<View>> overlays_;
    std::vector<KeyAnswers> keys_;  // beside overlays_
};

}  // namespace ui
