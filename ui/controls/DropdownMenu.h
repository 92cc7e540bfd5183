#pragma once
// A list menu that slides down from the top edge of a screen's content over
// a dimmed background, one row of text per item. A tap on a row goes to the
// delegate (the menu stays open: the owner closes it); a tap on the dimmed
// background closes the menu.

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/TableView.h"
#include "platform/ui/View.h"

class DropdownMenuDelegate {
  public:
    virtual ~DropdownMenuDelegate() = default;
    // Section 0, the item's index as the row.
    virtual void menuItemSelected(const ui::IndexPath& path) = 0;
    // Sent as the menu starts to move: true when it was open (it is closing).
    virtual void dropdownAnimated(bool wasOpen) = 0;
};

class DropdownMenu : public ui::View, public ui::TableViewDataSource, public ui::TableViewDelegate {
  public:
    static constexpr double kRowHeight = 45;
    // The list keeps the width of the screen it was made for.
    static constexpr double kTableWidth = 320;
    static constexpr const char* kCellIdentifier = "menuListCell";

    // Closed: hidden, one screen height above its place.
    DropdownMenu();

    const std::vector<std::string>& menuItems() const { return menuItems_; }
    // The owner calls loadMenu() afterwards.
    void setMenuItems(std::vector<std::string> items) { menuItems_ = std::move(items); }
    ui::TableView* menuTableView() const { return menuTableView_.get(); }
    ui::View* bgView() const { return bgView_.get(); }
    // Not owned.
    DropdownMenuDelegate* delegate() const { return delegate_; }
    void setDelegate(DropdownMenuDelegate* delegate) { delegate_ = delegate; }
    bool isFullyOpen() const { return fullyOpen_; }
    double animationDuration() const { return animationDuration_; }
    double menuHeight() const { return menuHeight_; }

    // Sizes the list for the items and puts it just above the top edge.
    void loadMenu();
    // Opens a closed menu or closes an open one.
    void animateDropDown();
    // Closes at once, telling nobody.
    void resetDropDown();
    void tapbg(ui::GestureRecognizer& recognizer);

    // --- The list's data source and delegate ---
    int numberOfSections(ui::TableView& table) override;
    int numberOfRows(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table,
                                                  const ui::IndexPath& path) override;
    void didSelectRow(ui::TableView& table, const ui::IndexPath& path) override;

  private:
    std::vector<std::string> menuItems_;
    std::shared_ptr<ui::TableView> menuTableView_;
    std::shared_ptr<ui::View> bgView_;
    DropdownMenuDelegate* delegate_ = nullptr;
    bool fullyOpen_ = false;
    double animationDuration_ = 0.3;
    double menuHeight_ = 0;
};

using DropdownMenuPtr = std::shared_ptr<DropdownMenu>;
