/*
 * Lists one level of the enterprise directory and pushes a new screen for the level below. The
 * kind of a row is decided from the shape of its JSON entry: a leading array is the people row, an
 * object with a deptid is a department, and the rest are persons. Selecting a row copies the
 * people out of the array or reads the store, then hands the result to a new controller of the
 * same class.
 */
#include "experts/TDDepartmentViewController.h"

#include "experts/DirectoryCells.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "store/contacts/DBAction.h"

namespace experts {

using foundation::Json;

namespace {

// Only the first entry may be the people list; an array at a later position does not count as one.
bool isPeopleRow(const std::vector<Json>& entries, std::size_t row) {
    return row == 0 && !entries.empty() && entries[0].is_array();
}

bool isDepartment(const Json& entry) { return entry.is_object() && entry.contains("deptid"); }

}  // namespace

TDDepartmentViewController::TDDepartmentViewController(std::shared_ptr<DBAction> store)
    : store_(std::move(store)) {
    setHidesBottomBarWhenPushed(true);
    setExtendsUnderTopBar(false);
}

// When the store gives no value the level is simply empty, so a failed lookup looks the same as a
// department with nobody in it.
std::vector<Json> TDDepartmentViewController::levelEntries(DBAction& store,
                                                           const std::string& enterCode,
                                                           const std::string& deptId) {
    return store.searchListEnterCode(enterCode, deptId, std::nullopt).value_or(std::vector<Json>{});
}

void TDDepartmentViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Screen::main().bounds());
    root->setBackgroundColor(ui::Color::white());
    table_ = std::make_shared<ui::TableView>(root->bounds());
    table_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    table_->setDataSource(this);
    table_->setDelegate(this);
    root->addSubview(table_);
    setView(root);
}

// May be called before the view is loaded: the entries are kept, and the table reads them once
// loadView has created it.
void TDDepartmentViewController::setDataSource(std::vector<Json> entries) {
    entries_ = std::move(entries);
    if (table_)
        table_->reloadData();
}

// Each of the three row kinds has its own reuse identifier, so a cell is normally reused for the
// same look.
std::shared_ptr<ui::TableViewCell> TDDepartmentViewController::cellForRow(ui::TableView& table,
                                                                          const ui::IndexPath& path) {
    const auto row = static_cast<std::size_t>(path.row);
    const Json& entry = entries_[row];
    if (isPeopleRow(entries_, row)) {
        auto cell = table.dequeueReusableCell("FirstCellIdentifier");
        if (!cell)
            cell = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Subtitle,
                                                       "FirstCellIdentifier");
        // A cell used before may hold views of another look.
        for (const auto& view : std::vector(cell->contentView()->subviews()))
            if (view.get() != cell->textLabel() && view.get() != cell->detailTextLabel())
                view->removeFromSuperview();
        cell->textLabel()->setText(foundation::localizedString("直属人员"));
        cell->textLabel()->setFont(ui::Font::named("Helvetica-Bold", 17));
        cell->setAccessoryType(ui::TableViewCell::AccessoryType::None);
        return cell;
    }
    if (isDepartment(entry)) {
        auto cell = table.dequeueReusableCell("TDDepartmentViewNotLeafNodeCell");
        if (!cell)
            cell = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Default,
                                                       "TDDepartmentViewNotLeafNodeCell");
        // A missing name, or one that is not a string, gives an empty label.
        cell->textLabel()->setText(foundation::jsonMemberString(entry, "deptname").value_or(""));
        cell->setAccessoryType(ui::TableViewCell::AccessoryType::None);
        return cell;
    }
    // The name must be a JSON string, so a number such as 15 shows as blank. The phone is read as
    // text, so a numeric 13800000009 still finds its avatar. The tick needs exactly "YES"; "NO" or
    // no value leaves it off.
    auto cell = directoryCell(table, "FindExpertCellIdentifier");
    PersonCellLook look;
    look.name = foundation::jsonMemberString(entry, "name").value_or("");
    look.ticked = foundation::jsonMemberTextOr(entry, "isSelectKey") == "YES";
    // By the mobile, as every other avatar of the app.
    if (const std::string phone = foundation::jsonMemberTextOr(entry, "phone"); showAvatar && !phone.empty())
        look.showAvatar = [shower = showAvatar, phone](const std::shared_ptr<ui::ImageView>& view) {
            // The closure holds copies of the callback and the phone, not the controller, so it
            // does not depend on this screen still being open.
            shower(view, phone);
        };
    drawPersonCell(*cell, table.bounds().width(), look);
    return cell;
}

void TDDepartmentViewController::didSelectRow(ui::TableView& table, const ui::IndexPath& path) {
    table.deselectRow(path, true);
    const auto row = static_cast<std::size_t>(path.row);
    if (row >= entries_.size())
        return;
    std::vector<Json> next;
    if (isPeopleRow(entries_, row)) {
        // Each person becomes an entry of their own. From [[A, B], D], row 0 opens a level with
        // the entries A and B, whose first entry is no longer an array and so is drawn as a
        // person.
        next.assign(entries_[0].begin(), entries_[0].end());
    } else if (isDepartment(entries_[row]) && store_) {
        // Read before the push, on the calling thread, so the new screen appears with its rows.
        // Without a store a department falls through to the branch below and nothing opens.
        next = levelEntries(*store_, enterCode_, foundation::jsonMemberTextOr(entries_[row], "deptid"));
    } else {
        return;  // a person: the level stays
    }
    auto level = std::make_shared<TDDepartmentViewController>(store_);
    // The enterprise code and avatar callback are passed on so that deeper levels can query the
    // store and load pictures too. They are copies: changing them here later does not reach a
    // level already opened.
    level->setEnterCode(enterCode_);
    level->showAvatar = showAvatar;
    level->setDataSource(std::move(next));
    // Outside a navigation controller there is nowhere to push, and the new level is discarded.
    if (auto* nav = navigationController())
        nav->pushViewController(level, true);
}

}  // namespace experts
