#include "platform/ui/Window.h"

#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"

namespace ui {

Window::Window() : Window(Screen::main().bounds()) {}

Window::Window(const Rect& frame) : View(frame) {
    hidden_ = true;
    Application::shared().registerWindow(this);
}

Window::~Window() {
    Application::shared().unregisterWindow(this);
    if (root_ && root_->view_)
        root_->view_->removeFromSuperview();
}

void Window::markDamaged(const Rect& rect) {
    ++changeCount_;
    needsRedraw_ = true;
    if (wholeDamaged_ || !(rect.width() > 0 && rect.height() > 0))
        return;
    for (const Rect& r : damage_) {
        if (r.contains(rect))
            return;
    }
    // A few rectangles at most: past that their union is redrawn.
    constexpr std::size_t kMaxRects = 8;
    if (damage_.size() == kMaxRects) {
        Rect all = rect;
        for (const Rect& r : damage_)
            all = all.unionWith(r);
        damage_.assign(1, all);
        return;
    }
    damage_.push_back(rect);
}

void Window::setWindowLevel(double level) {
    level_ = level;
    invalidate();
}

void Window::setRootViewController(std::shared_ptr<ViewController> controller) {
    if (controller == root_)
        return;
    std::shared_ptr<ViewController> old = root_;
    bool visible = !isHidden();
    if (old) {
        if (visible)
            old->beginAppearanceTransition(false, false);
        if (old->isViewLoaded() && old->view_->superview() == this)
            old->view_->removeFromSuperview();
        if (visible)
            old->endAppearanceTransition();
    }
    root_ = std::move(controller);
    if (root_) {
        View* v = root_->view();
        v->setFrame(bounds());
        v->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
        if (visible)
            root_->beginAppearanceTransition(true, false);
        insertSubview(root_->viewShared(), 0);
        if (visible)
            root_->endAppearanceTransition();
    }
}

void Window::makeKeyWindow() {
    Application::shared().makeKey(this);
}

void Window::makeKeyAndVisible() {
    setHidden(false);
    makeKeyWindow();
}

bool Window::isKeyWindow() const {
    return Application::shared().keyWindow() == this;
}

void Window::hiddenDidChange() {
    bool visible = !isHidden();
    Application::shared().windowVisibilityChanged(this, visible);
    if (root_) {
        root_->beginAppearanceTransition(visible, false);
        root_->endAppearanceTransition();
    }
}

Responder* Window::nextResponder() const {
    return &Application::shared();
}

void Window::layoutSubviews() {
    if (root_ && root_->isViewLoaded() && root_->view_->superview() == this) {
        root_->view_->setFrame(bounds());
    }
}

}  // namespace ui
