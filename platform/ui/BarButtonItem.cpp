#include "platform/ui/BarButtonItem.h"

#include "platform/ui/Control.h"

namespace ui {

BarButtonItem::BarButtonItem(std::string title, Style style, Action action)
    : title_(std::move(title)), style_(style), action_(std::move(action)) {}

BarButtonItem::BarButtonItem(Image image, Style style, Action action)
    : image_(std::move(image)), style_(style), action_(std::move(action)) {}

BarButtonItem::BarButtonItem(std::shared_ptr<View> customView)
    : customView_(std::move(customView)) {}

void BarButtonItem::setEnabled(bool enabled) {
    enabled_ = enabled;
    if (auto shown = shown_.lock())
        shown->setEnabled(enabled);
}

void BarButtonItem::trigger() {
    if (!enabled_ || !action_)
        return;
    // The action may replace itself; run a copy.
    Action a = action_;
    a(*this);
}

}  // namespace ui
