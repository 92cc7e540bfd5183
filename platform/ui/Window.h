#pragma once
// A window: the root view of everything shown at one level. Windows stack by
// level (normal, status bar, alert); among equal levels the later one shown
// is in front. The key window takes typed text; its root view controller's
// view fills it. A window starts hidden until makeKeyAndVisible() or
// setHidden(false).

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ui/UndoManager.h"
#include "platform/ui/View.h"

namespace ui {

class ViewController;

struct WindowLevel {
    static constexpr double Normal = 0;
    static constexpr double StatusBar = 1000;
    static constexpr double Alert = 2000;
};

class Window : public View {
  public:
    // The main screen's bounds.
    Window();
    explicit Window(const Rect& frame);
    ~Window() override;

    double windowLevel() const { return level_; }
    void setWindowLevel(double level);

    ViewController* rootViewController() const { return root_.get(); }
    std::shared_ptr<ViewController> rootViewControllerShared() const { return root_; }
    // Replaces the root: the old one's view leaves the window (with its
    // disappearance callbacks when the window is visible), the new one's
    // view fills the window.
    void setRootViewController(std::shared_ptr<ViewController> controller);

    void makeKeyWindow();
    void makeKeyAndVisible();
    bool isKeyWindow() const;

    // Set by any change that shows on screen; the renderer clears it.
    bool needsRedraw() const { return needsRedraw_; }
    void clearNeedsRedraw() {
        needsRedraw_ = false;
        wholeDamaged_ = false;
        damage_.clear();
    }
    // What changed since the last frame: the whole window, or only the
    // rectangles of damagedRects() (in the window's bounds coordinates).
    // Most changes damage the whole window; a view redrawing its own
    // content or a clipping view scrolling damages only its box.
    bool isWhollyDamaged() const { return needsRedraw_ && wholeDamaged_; }
    const std::vector<Rect>& damagedRects() const { return damage_; }
    // Counts changes, so a renderer can tell whether anything changed.
    std::uint64_t changeCount() const { return changeCount_; }

    Responder* nextResponder() const override;
    // Each window keeps the undo history of what is done in it.
    UndoManager* undoManager() const override { return &undoManager_; }
    void layoutSubviews() override;

  protected:
    virtual void becomeKeyWindow() {}
    virtual void resignKeyWindow() {}
    void hiddenDidChange() override;

  private:
    friend class View;
    friend class Application;
    void markChanged() {
        needsRedraw_ = true;
        wholeDamaged_ = true;
        damage_.clear();
        ++changeCount_;
    }
    void markDamaged(const Rect& rect);

    double level_ = WindowLevel::Normal;
    std::shared_ptr<ViewController> root_;
    bool needsRedraw_ = true;
    bool wholeDamaged_ = true;
    std::vector<Rect> damage_;
    std::uint64_t changeCount_ = 0;
    // Order of showing among windows of one level.
    std::uint64_t order_ = 0;
    mutable UndoManager undoManager_;
};

using WindowPtr = std::shared_ptr<Window>;

}  // namespace ui
