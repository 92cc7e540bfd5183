/*
 * Shows a grouped table with a subset of a fixed list of titles and opens a card screen from one
 * row. loadView makes the table, and viewDidLoad then fills the titles before making the screen
 * the table's data source and delegate. Rows pass through shownEntries to find their title, so a
 * row number and a title's position are different things. The card screen comes from a function
 * given to the constructor, which keeps this code free of its type.
 */
#include "account/PersonalViewController.h"

#include "account/AccountResources.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/ui/Alive.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"

namespace account {

using foundation::localizedString;

namespace {
// A row as shown, not a position in titleArray_: row 4 is entry 6 there. It has to move along with
// any change to shownEntries.
constexpr int kPersonCardRow = 4;
}

PersonalViewController::PersonalViewController(PersonCardMaker makePersonCard)
    : makePersonCard_(std::move(makePersonCard)) {
    setHidesBottomBarWhenPushed(true);
}

// The table is the screen's whole view, and viewDidLoad relies on it being there.
void PersonalViewController::loadView() {
    moreTableView_ =
        std::make_shared<ui::TableView>(ui::Screen::main().bounds(), ui::TableView::Style::Grouped);
    moreTableView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                        ui::Autoresizing::FlexibleHeight);
    setView(moreTableView_);
}

void PersonalViewController::viewDidLoad() {
    setExtendsUnderTopBar(false);
    // Entries 3 and 4 are kept in the list but not shown.
    titleArray_.clear();
    // The order is fixed by shownEntries, which picks titles by position: inserting or removing a
    // key here shifts what the rows show.
    for (const char* key : {"Account information", "更改昵称", "Change password", "企业认证", "分享",
                            "我的二维码", "完善资料"})
        titleArray_.push_back(localizedString(key));
    setTitle(localizedString("个人信息"));
    auto back = std::make_shared<ui::Button>(ui::Rect{0, 0, 20, 20});
    back->setImage(accountImage("RPW_back.png"));
    back->setImage(accountImage("RPW_back_press.png"), ui::ControlState::Highlighted);
    // The screen holds the button through its navigation item, so a strong capture would keep the
    // two alive for ever.
    auto weak = ui::alive(this);
    back->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
        if (auto self = weak.lock())
            self->backAction();
    });
    navigationItem().setLeftBarButtonItem(std::make_shared<ui::BarButtonItem>(back));
    moreTableView_->setDataSource(this);
    moreTableView_->setDelegate(this);
}

void PersonalViewController::backAction() {
    if (auto* nav = navigationController())
        nav->popViewController(true);
}

int PersonalViewController::numberOfRows(ui::TableView&, int) {
    return static_cast<int>(shownEntries().size());
}

std::shared_ptr<ui::TableViewCell> PersonalViewController::cellForRow(ui::TableView&,
                                                                      const ui::IndexPath& path) {
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Subtitle,
                                                    "CellIdentifier");
    cell->setAccessoryType(ui::TableViewCell::AccessoryType::DisclosureIndicator);
    cell->setSelectionStyle(ui::TableViewCell::SelectionStyle::Blue);
    // Row 3, for instance, gives entry 5, "我的二维码". A row or entry out of range yields a cell
    // without text rather than a read past the end.
    const auto entries = shownEntries();
    if (path.section == 0 && path.row >= 0 && static_cast<std::size_t>(path.row) < entries.size() &&
        entries[static_cast<std::size_t>(path.row)] < titleArray_.size())
        cell->textLabel()->setText(titleArray_[entries[static_cast<std::size_t>(path.row)]]);
    return cell;
}

double PersonalViewController::heightForRow(ui::TableView&, const ui::IndexPath&) {
    return 45;
}

double PersonalViewController::heightForHeader(ui::TableView&, int) {
    return 15;
}

double PersonalViewController::heightForFooter(ui::TableView&, int) {
    return 15;
}

void PersonalViewController::didSelectRow(ui::TableView& table, const ui::IndexPath& path) {
    // Done before the early return, so rows that open nothing lose their highlight too.
    table.deselectRow(path, true);
    if (path.row != kPersonCardRow || !makePersonCard_)
        return;
    // The maker may return null, in which case nothing is pushed.
    if (auto card = makePersonCard_()) {
        card->setHidesBottomBarWhenPushed(true);
        if (auto* nav = navigationController())
            nav->pushViewController(std::move(card), true);
    }
}

}  // namespace account
