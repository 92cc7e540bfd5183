#pragma once
// A view that turns touches into actions: buttons, switches, text fields.
// It tracks one finger (beginTracking, continueTracking, endTracking) and
// sends the control events that finger makes to the actions registered
// for them.

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/ui/View.h"

namespace ui {

struct ControlEvent {
    enum : std::uint32_t {
        TouchDown = 1u << 0,
        TouchDownRepeat = 1u << 1,
        TouchDragInside = 1u << 2,
        TouchDragOutside = 1u << 3,
        TouchDragEnter = 1u << 4,
        TouchDragExit = 1u << 5,
        TouchUpInside = 1u << 6,
        TouchUpOutside = 1u << 7,
        TouchCancel = 1u << 8,
        ValueChanged = 1u << 12,
        EditingDidBegin = 1u << 16,
        EditingChanged = 1u << 17,
        EditingDidEnd = 1u << 18,
        EditingDidEndOnExit = 1u << 19,
        AllTouchEvents = 0x0fff,
        AllEditingEvents = 0x0f0000,
        AllEvents = 0xffffffff,
    };
};

// Bits of a control's state; the per-state properties of buttons take them.
struct ControlState {
    enum : std::uint32_t {
        Normal = 0,
        Highlighted = 1u << 0,
        Disabled = 1u << 1,
        Selected = 1u << 2,
    };
};

enum class ContentHorizontalAlignment { Center, Left, Right, Fill };
enum class ContentVerticalAlignment { Center, Top, Bottom, Fill };

class Control : public View {
  public:
    using Action = std::function<void(Control& sender)>;
    using ActionToken = std::uint64_t;

    using View::View;

    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool enabled);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted);
    std::uint32_t state() const;
    bool isTracking() const { return tracking_; }
    bool isTouchInside() const { return touchInside_; }

    ContentHorizontalAlignment contentHorizontalAlignment() const { return hAlign_; }
    void setContentHorizontalAlignment(ContentHorizontalAlignment a);
    ContentVerticalAlignment contentVerticalAlignment() const { return vAlign_; }
    void setContentVerticalAlignment(ContentVerticalAlignment a);

    // Runs `action` for each of `events`; the token removes it again.
    ActionToken addAction(std::uint32_t events, Action action);
    void removeAction(ActionToken token);
    // Removes every action for any of `events`.
    void removeActions(std::uint32_t events);
    bool hasActions(std::uint32_t events) const;
    // Runs the actions of `events` in the order they were added.
    void sendActions(std::uint32_t events);

    // A disabled control takes no touches (they go to the view behind it).
    View* hitTest(Point point) override;

    void touchesBegan(const Touches& touches, const Event& event) override;
    void touchesMoved(const Touches& touches, const Event& event) override;
    void touchesEnded(const Touches& touches, const Event& event) override;
    void touchesCancelled(const Touches& touches, const Event& event) override;

  protected:
    // Return false to stop tracking this touch.
    virtual bool beginTracking(const Touch& touch, const Event& event);
    virtual bool continueTracking(const Touch& touch, const Event& event);
    virtual void endTracking(const Touch& touch, const Event& event);
    virtual void cancelTracking(const Event& event);
    // The state changed (enabled, selected or highlighted).
    virtual void stateDidChange() {}
    // How far outside the bounds a finger may move and still count as
    // inside, as on the phone.
    static constexpr double kTouchSlop = 70;
    bool isInsideWithSlop(Point local) const;

  private:
    struct Entry {
        ActionToken token;
        std::uint32_t events;
        Action action;
    };
    std::vector<Entry> actions_;
    ActionToken nextToken_ = 1;
    bool enabled_ = true;
    bool selected_ = false;
    bool highlighted_ = false;
    bool tracking_ = false;
    bool touchInside_ = false;
    ContentHorizontalAlignment hAlign_ = ContentHorizontalAlignment::Center;
    ContentVerticalAlignment vAlign_ = ContentVerticalAlignment::Center;
};

}  // namespace ui
