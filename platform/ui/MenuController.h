#pragma once
// The shared edit menu: a black bar of commands above a target rectangle.
// It shows the standard commands ("剪切", "拷贝", "粘贴", "选择", "全选",
// "删除"; see ToolkitStrings.h) and the custom items that the first
// responder (or a responder after it) can perform; choosing one performs its
// action along the responder chain and hides the menu. The menu is a view in the target's
// window while visible, so it draws and takes taps like any view; a touch
// anywhere else hides it.

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Geometry.h"

namespace ui {

class View;

inline constexpr const char* kMenuControllerWillShowMenuNotification =
    "UIMenuControllerWillShowMenuNotification";
inline constexpr const char* kMenuControllerDidHideMenuNotification =
    "UIMenuControllerDidHideMenuNotification";

struct MenuItem {
    std::string title;
    // The action name a responder answers to ("copy:", "onCopy:", ...).
    std::string action;
};

class MenuController {
  public:
    static MenuController& shared();

    const std::vector<MenuItem>& menuItems() const { return items_; }
    void setMenuItems(std::vector<MenuItem> items);

    void setTargetRect(const Rect& rect, View* inView);
    bool isMenuVisible() const { return visible_; }
    // Showing needs a target in a window and at least one command the
    // responder chain can perform; otherwise nothing shows.
    void setMenuVisible(bool visible, bool animated = false);
    // The commands shown now (or that would show).
    std::vector<MenuItem> visibleItems() const;
    // Performs the shown command at `index` and hides the menu.
    bool performItem(std::size_t index);
    // The menu's frame in its window.
    Rect menuFrame() const;
    // A touch began on `hit`: the menu hides unless the touch is on it.
    void touchBeganOn(const View* hit);

    void reset();

  private:
    MenuController() = default;
    class MenuView;

    std::vector<MenuItem> items_;
    Rect target_;
    std::weak_ptr<View> targetView_;
    bool visible_ = false;
    std::shared_ptr<MenuView> view_;
};

}  // namespace ui
