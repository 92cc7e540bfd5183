#pragma once
// What a view controller shows in its navigation controller's bar: a title
// or a title view, the bar buttons on either side, and the back button that
// the next controller shows to return here.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/BarButtonItem.h"

namespace ui {

class View;

class NavigationItem {
  public:
    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    const std::shared_ptr<View>& titleView() const { return titleView_; }
    void setTitleView(std::shared_ptr<View> view);
    // A title that must be read whole (a number) shrinks down to this size
    // before it is cut where the bar buttons leave it too little room; 0:
    // it keeps the bar's font and is cut.
    double titleMinimumFontSize() const { return titleMinimumFontSize_; }
    void setTitleMinimumFontSize(double size) {
        titleMinimumFontSize_ = size;
        changed();
    }

    // The first of the left or right items; setting one replaces them all.
    BarButtonItemPtr leftBarButtonItem() const;
    void setLeftBarButtonItem(BarButtonItemPtr item, bool animated = false);
    const std::vector<BarButtonItemPtr>& leftBarButtonItems() const { return left_; }
    void setLeftBarButtonItems(std::vector<BarButtonItemPtr> items, bool animated = false);
    BarButtonItemPtr rightBarButtonItem() const;
    void setRightBarButtonItem(BarButtonItemPtr item, bool animated = false);
    // Right to left, as on the phone: the first is the outermost.
    const std::vector<BarButtonItemPtr>& rightBarButtonItems() const { return right_; }
    void setRightBarButtonItems(std::vector<BarButtonItemPtr> items, bool animated = false);

    // Shown by the controller above this one; null: a back button with this
    // item's title.
    const BarButtonItemPtr& backBarButtonItem() const { return back_; }
    void setBackBarButtonItem(BarButtonItemPtr item);
    bool hidesBackButton() const { return hidesBack_; }
    void setHidesBackButton(bool hides, bool animated = false);

    // Called after every change (the bar that shows this item re-lays out).
    void setChangeHandler(std::function<void()> handler) { changed_ = std::move(handler); }

  private:
    void changed() {
        if (changed_)
            changed_();
    }

    std::string title_;
    std::shared_ptr<View> titleView_;
    double titleMinimumFontSize_ = 0;
    std::vector<BarButtonItemPtr> left_;
    std::vector<BarButtonItemPtr> right_;
    BarButtonItemPtr back_;
    bool hidesBack_ = false;
    std::function<void()> changed_;
};

}  // namespace ui
