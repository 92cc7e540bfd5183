/*
 * Shows one shared bar of command buttons near a target rectangle. The target has to be set first;
 * showing then asks the first responder which commands apply, builds a button for each, and adds
 * the bar to the target's window. A tap comes back as an index, which is looked up in a newly
 * built command list, and the action goes to the first responder once the bar is gone. The bar
 * exists only while the menu is visible, so the flag and the view change together.
 */
#include "platform/ui/MenuController.h"

#include <algorithm>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ToolkitStrings.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {

constexpr double kHeight = 36;
constexpr double kArrowGap = 8;
constexpr double kItemPadding = 12;

// Titles are the toolkit's text keys.
const MenuItem kStandard[] = {
    {"Cut", "cut:"},       {"Copy", "copy:"},           {"Paste", "paste:"},
    {"Select", "select:"}, {"Select All", "selectAll:"}, {"Delete", "delete:"},
};

Responder* chainStart() {
    return Application::shared().firstResponder();
}

}  // namespace

class MenuController::MenuView : public View {
  public:
    void setItems(const std::vector<MenuItem>& items) {
        for (auto& b : buttons_)
            b->removeFromSuperview();
        buttons_.clear();
        double x = 0;
        for (std::size_t i = 0; i < items.size(); ++i) {
            auto b = std::make_shared<Button>();
            b->setTitle(items[i].title);
            b->titleLabel()->setFont(Font::system(14));
            b->setTitleColor(Color::white());
            b->setTitleColor(Color::white(0.6, 1), ControlState::Highlighted);
            // The font has to be set before this measurement. Titles 28 and 30 wide give buttons
            // of 52 and 54, the second starting at 52, and a bar 106 wide.
            Size s = b->sizeThatFits({});
            b->setFrame({x, 0, s.width + 2 * kItemPadding, kHeight});
            x += s.width + 2 * kItemPadding;
            b->addAction(ControlEvent::TouchUpInside,
                         [i](Control&) { MenuController::shared().performItem(i); });
            addSubview(b);
            buttons_.push_back(b);
        }
        width_ = x;
        setBackgroundColor(Color::white(0.1, 0.9));
        setCornerRadius(6);
        setClipsToBounds(true);
    }
    double width() const { return width_; }

  private:
    std::vector<std::shared_ptr<Button>> buttons_;
    double width_ = 0;
};

MenuController& MenuController::shared() {
    // Created on first use and never deleted, so it is still there while other statics are
    // destroyed at exit.
    static MenuController* m = new MenuController();
    return *m;
}

void MenuController::setMenuItems(std::vector<MenuItem> items) {
    items_ = std::move(items);
}

// The rectangle is in the view's own coordinates. A null view clears the target, and showing then
// does nothing.
void MenuController::setTargetRect(const Rect& rect, View* inView) {
    target_ = rect;
    targetView_ = inView ? inView->weak_from_this() : std::weak_ptr<View>();
}

std::vector<MenuItem> MenuController::visibleItems() const {
    std::vector<MenuItem> out;
    Responder* r = chainStart();
    if (!r)
        return out;
    for (const MenuItem& m : kStandard) {
        if (r->canPerformAction(m.action))
            out.push_back({toolkitString(m.title), m.action});
    }
    for (const MenuItem& m : items_) {
        if (r->canPerformAction(m.action))
            out.push_back(m);
    }
    return out;
}

Rect MenuController::menuFrame() const {
    auto view = targetView_.lock();
    if (!view || !view_)
        return {};
    Window* w = view->window();
    if (!w)
        return {};
    Rect t = view->convertRect(target_, w);
    double width = view_->width();
    // Centred on the target but 4 points from the window's sides: in a window 320 wide, a 106 wide
    // menu over a target centred at 30 moves from -23 to 4. The inner max keeps the upper limit
    // from falling below 4 for a very wide menu, since std::clamp requires ordered limits.
    double x =
        std::clamp(t.midX() - width / 2, 4.0, std::max(4.0, w->bounds().width() - width - 4));
    // Where the target can be seen: its clipping ancestors (a table under
    // the title bar) and the window below the status bar. The menu stays in
    // there, so it never lies over the bar of the screen it belongs to.
    Rect seen = {0, 20, w->bounds().width(), std::max(0.0, w->bounds().height() - 20)};
    for (View* v = view->superview(); v && v != w; v = v->superview()) {
        if (v->clipsToBounds())
            seen = seen.intersection(v->convertRect(v->bounds(), w));
    }
    // With 20 as the top of what is seen, a target at 100 puts the menu at 56. One from 50 to 80
    // would give 6, so the menu goes below, at 88.
    double y = t.minY() - kHeight - kArrowGap;
    // No room above: below the target, or inside it when it fills what is seen.
    if (y < seen.minY()) {
        y = t.maxY() + kArrowGap;
        if (y + kHeight > seen.maxY())
            y = std::max(seen.minY(), t.minY()) + kArrowGap;
    }
    return {x, y, width, kHeight};
}

void MenuController::setMenuVisible(bool visible, bool) {
    // Showing a menu that is already visible neither moves nor rebuilds it; it has to be hidden
    // first to follow a new target.
    if (visible == visible_)
        return;
    if (!visible) {
        visible_ = false;
        if (view_)
            view_->removeFromSuperview();
        view_.reset();
        // Posted after the state is cleared, so an observer finds the menu hidden and can show it
        // again.
        foundation::NotificationCenter::defaultCenter().post(kMenuControllerDidHideMenuNotification,
                                                             nullptr, nullptr, this);
        return;
    }
    auto view = targetView_.lock();
    Window* w = view ? view->window() : nullptr;
    std::vector<MenuItem> items = visibleItems();
    if (!w || items.empty())
        return;
    foundation::NotificationCenter::defaultCenter().post(kMenuControllerWillShowMenuNotification,
                                                         nullptr, nullptr, this);
    view_ = std::make_shared<MenuView>();
    view_->setItems(items);
    visible_ = true;
    // The frame takes its width from the view, so the view must exist and have its items by now;
    // otherwise the rectangle would be empty.
    view_->setFrame(menuFrame());
    w->addSubview(view_);
}

bool MenuController::performItem(std::size_t index) {
    // The list is taken before hiding, because observers of the hide notification may change the
    // items or the first responder.
    std::vector<MenuItem> items = visibleItems();
    if (index >= items.size())
        return false;
    setMenuVisible(false);
    Responder* r = chainStart();
    return r && r->performAction(items[index].action);
}

void MenuController::touchBeganOn(const View* hit) {
    // A touch on the menu must leave it up, or the button would be gone before the touch ends. A
    // null hit counts as elsewhere.
    if (!visible_ || (hit && view_ && hit->isDescendantOf(view_.get())))
        return;
    setMenuVisible(false);
}

// Unlike hiding, this posts no notification, and it also drops the custom items and the target.
void MenuController::reset() {
    if (view_)
        view_->removeFromSuperview();
    view_.reset();
    visible_ = false;
    items_.clear();
    targetView_.reset();
}

}  // namespace ui
