#pragma once
// The app's navigation-bar look and its image bar buttons, for every screen:
// bold white 18-point titles on the bar picture (the app's green where the
// picture is missing), and image buttons of a given size at either end of a
// navigation item.

#include <functional>
#include <string>

#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"

namespace navstyle {

void setNavigationBGImage(ui::NavigationBar& bar);

// An image button of `width` x `height` at the left of the item (left out on
// a tablet, where the split view gives the way back).
void setLeftBarButtonItem(ui::NavigationItem& item, const std::string& image,
                          const std::string& highlightedImage, std::function<void()> action,
                          double width, double height);
void setRightBarButtonItem(ui::NavigationItem& item, const std::string& image,
                           const std::string& highlightedImage, std::function<void()> action,
                           double width, double height);

}  // namespace navstyle
