/*
 * Shows a list of names in a table, one to a row, where a tap does nothing but clear the
 * selection. The names may be set before or after the view loads, because the table reads
 * listArray_ whenever it asks for rows. loadView builds the table, and viewWillAppear adds the
 * back button and the title.
 */
#include "experts/TDShotProcessTable.h"

#include "experts/BackButton.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"

namespace experts {

namespace {
// Lets cellForRow find the label again in a cell it did not just create.
constexpr int kNameTag = 1;
}

TDShotProcessTable::TDShotProcessTable() {
    setHidesBottomBarWhenPushed(true);
    setExtendsUnderTopBar(false);
}

void TDShotProcessTable::setListArray(std::vector<std::string> names) {
    listArray_ = std::move(names);
    // Before loadView there is no table; the stored names are then read when it first loads.
    if (table_)
        table_->reloadData();
}

void TDShotProcessTable::loadView() {
    auto root = std::make_shared<ui::View>(ui::Screen::main().bounds());
    root->setBackgroundColor(ui::Color::white());
    table_ = std::make_shared<ui::TableView>(root->bounds(), ui::TableView::Style::Plain);
    table_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    table_->setDataSource(this);
    table_->setDelegate(this);
    root->addSubview(table_);
    setView(root);
}

void TDShotProcessTable::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    installBackButton(*this);
    setTitle(foundation::localizedString("短流程列表"));
}

void TDShotProcessTable::backAction() {
    if (auto* nav = navigationController())
        nav->popViewController(true);
}

std::shared_ptr<ui::TableViewCell> TDShotProcessTable::cellForRow(ui::TableView& table,
                                                                  const ui::IndexPath& path) {
    // One cell per row position, made once.
    const std::string identifier = "ShotProcessRow" + std::to_string(path.row);
    auto cell = table.dequeueReusableCell(identifier);
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Default, identifier);
        // In a table 320 wide the label gets 300, with 10 free on each side; 8 above and 44 high
        // leave 8 below in a row of 60.
        auto label = std::make_shared<ui::Label>(ui::Rect{10, 8, table.bounds().width() - 20, 44});
        label->setFont(ui::Font::system(17));
        label->setTag(kNameTag);
        cell->contentView()->addSubview(label);
    }
    // Set outside the creation branch, so a reused cell shows the current name after setListArray.
    if (auto* label = dynamic_cast<ui::Label*>(cell->contentView()->viewWithTag(kNameTag)))
        label->setText(listArray_.at(static_cast<std::size_t>(path.row)));
    return cell;
}

void TDShotProcessTable::didSelectRow(ui::TableView& table, const ui::IndexPath& path) {
    table.deselectRow(path, true);
}

}  // namespace experts
