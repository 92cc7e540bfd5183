#pragma once
// A button of a navigation bar: a title, a picture or a custom view, and the
// action run when it is tapped.

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Color.h"
#include "platform/ui/Image.h"

namespace ui {

class Control;
class View;

class BarButtonItem {
  public:
    enum class Style { Plain, Bordered, Done };
    using Action = std::function<void(BarButtonItem& sender)>;

    BarButtonItem() = default;
    BarButtonItem(std::string title, Style style, Action action);
    BarButtonItem(Image image, Style style, Action action);
    explicit BarButtonItem(std::shared_ptr<View> customView);

    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    const Image& image() const { return image_; }
    void setImage(Image image) { image_ = std::move(image); }
    const std::shared_ptr<View>& customView() const { return customView_; }
    void setCustomView(std::shared_ptr<View> view) { customView_ = std::move(view); }
    Style style() const { return style_; }
    void setStyle(Style style) { style_ = style; }
    bool isEnabled() const { return enabled_; }
    // Also enables or disables the button the bar shows for this item.
    void setEnabled(bool enabled);
    // The button a navigation bar made for this item (kept weakly).
    void setShownControl(std::weak_ptr<Control> control) { shown_ = std::move(control); }
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    // Zero: as wide as its content.
    double width() const { return width_; }
    void setWidth(double width) { width_ = width; }
    std::optional<Color> tintColor() const { return tint_; }
    void setTintColor(const Color& color) { tint_ = color; }

    void setAction(Action action) { action_ = std::move(action); }
    // Neither title, picture, view nor action: room between items (a fixed
    // space of `width`), shown as no button.
    bool isSpace() const { return title_.empty() && image_.isNull() && !customView_ && !action_; }
    // Runs the action when enabled (what a tap on the bar's button does).
    void trigger();

  private:
    std::string title_;
    Image image_;
    std::shared_ptr<View> customView_;
    Style style_ = Style::Plain;
    bool enabled_ = true;
    int tag_ = 0;
    double width_ = 0;
    std::optional<Color> tint_;
    Action action_;
    std::weak_ptr<Control> shown_;
};

using BarButtonItemPtr = std::shared_ptr<BarButtonItem>;

}  // namespace ui
