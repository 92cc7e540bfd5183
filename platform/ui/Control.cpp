#include "platform/ui/Control.h"

#include <algorithm>

namespace ui {

void Control::setEnabled(bool enabled) {
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    if (!enabled)
        highlighted_ = false;
    stateDidChange();
    setNeedsDisplay();
}

void Control::setSelected(bool selected) {
    if (selected == selected_)
        return;
    selected_ = selected;
    stateDidChange();
    setNeedsDisplay();
}

void Control::setHighlighted(bool highlighted) {
    if (highlighted == highlighted_)
        return;
    highlighted_ = highlighted;
    stateDidChange();
    setNeedsDisplay();
}

std::uint32_t Control::state() const {
    std::uint32_t s = ControlState::Normal;
    if (highlighted_)
        s |= ControlState::Highlighted;
    if (!enabled_)
        s |= ControlState::Disabled;
    if (selected_)
        s |= ControlState::Selected;
    return s;
}

void Control::setContentHorizontalAlignment(ContentHorizontalAlignment a) {
    hAlign_ = a;
    setNeedsLayout();
}

void Control::setContentVerticalAlignment(ContentVerticalAlignment a) {
    vAlign_ = a;
    setNeedsLayout();
}

Control::ActionToken Control::addAction(std::uint32_t events, Action action) {
    ActionToken t = nextToken_++;
    actions_.push_back({t, events, std::move(action)});
    return t;
}

void Control::removeAction(ActionToken token) {
    actions_.erase(std::remove_if(actions_.begin(), actions_.end(),
                                  [&](const Entry& e) { return e.token == token; }),
                   actions_.end());
}

void Control::removeActions(std::uint32_t events) {
    actions_.erase(std::remove_if(actions_.begin(), actions_.end(),
                                  [&](const Entry& e) { return (e.events & events) != 0; }),
                   actions_.end());
}

bool Control::hasActions(std::uint32_t events) const {
    return std::any_of(actions_.begin(), actions_.end(),
                       [&](const Entry& e) { return (e.events & events) != 0; });
}

void Control::sendActions(std::uint32_t events) {
    // An action may remove actions or release the control; run copies and
    // keep the control alive meanwhile.
    std::shared_ptr<View> self = sharedView();
    std::vector<Entry> list = actions_;
    for (Entry& e : list) {
        if ((e.events & events) && e.action)
            e.action(*this);
    }
}

View* Control::hitTest(Point point) {
    if (!enabled_)
        return nullptr;
    return View::hitTest(point);
}

bool Control::isInsideWithSlop(Point p) const {
    return bounds().insetBy(-kTouchSlop, -kTouchSlop).contains(p);
}

bool Control::beginTracking(const Touch&, const Event&) {
    return true;
}

bool Control::continueTracking(const Touch&, const Event&) {
    return true;
}

void Control::endTracking(const Touch&, const Event&) {}

void Control::cancelTracking(const Event&) {}

void Control::touchesBegan(const Touches& touches, const Event& event) {
    if (touches.empty() || !enabled_)
        return;
    const Touch& t = *touches.front();
    std::shared_ptr<View> self = sharedView();
    touchInside_ = true;
    tracking_ = beginTracking(t, event);
    setHighlighted(true);
    std::uint32_t events = ControlEvent::TouchDown;
    if (t.tapCount() > 1)
        events |= ControlEvent::TouchDownRepeat;
    sendActions(events);
}

void Control::touchesMoved(const Touches& touches, const Event& event) {
    if (touches.empty() || !enabled_)
        return;
    const Touch& t = *touches.front();
    std::shared_ptr<View> self = sharedView();
    bool wasInside = touchInside_;
    touchInside_ = isInsideWithSlop(t.locationInView(this));
    setHighlighted(touchInside_);
    if (tracking_)
        tracking_ = continueTracking(t, event);
    std::uint32_t events =
        touchInside_ ? ControlEvent::TouchDragInside : ControlEvent::TouchDragOutside;
    if (wasInside != touchInside_) {
        events |= touchInside_ ? ControlEvent::TouchDragEnter : ControlEvent::TouchDragExit;
    }
    sendActions(events);
}

void Control::touchesEnded(const Touches& touches, const Event& event) {
    if (touches.empty())
        return;
    const Touch& t = *touches.front();
    std::shared_ptr<View> self = sharedView();
    touchInside_ = isInsideWithSlop(t.locationInView(this));
    if (tracking_)
        endTracking(t, event);
    tracking_ = false;
    setHighlighted(false);
    if (!enabled_)
        return;
    sendActions(touchInside_ ? ControlEvent::TouchUpInside : ControlEvent::TouchUpOutside);
    touchInside_ = false;
}

void Control::touchesCancelled(const Touches&, const Event& event) {
    std::shared_ptr<View> self = sharedView();
    if (tracking_)
        cancelTracking(event);
    tracking_ = false;
    touchInside_ = false;
    setHighlighted(false);
    sendActions(ControlEvent::TouchCancel);
}

}  // namespace ui
