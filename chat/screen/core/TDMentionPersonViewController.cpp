/*
 * Shows a room's members other than the user and reports the picked name to the delegate. The
 * member list is filtered once, on first use, and both the row count and the cells read that same
 * list, so they agree on indexes. The table is likewise built on first request, with this
 * controller as its data source and delegate. A pick and the back button both end in a pop of the
 * navigation stack, but only a pick calls the delegate.
 */
#include "chat/screen/core/TDMentionPersonViewController.h"

#include "chat/screen/core/ChatMentions.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableViewCell.h"

TDMentionPersonViewController::TDMentionPersonViewController(std::string ownMobile)
    : ownMobile_(std::move(ownMobile)) {
    setExtendsUnderTopBar(false);
}

const std::vector<foundation::Json>& TDMentionPersonViewController::roomMemberExceptSelfArray() {
    // The filtered list is kept after the first call, so setChatMember must run before the table
    // first asks for its rows; records set later do not reach the list. A room of five that
    // includes the user gives four rows.
    if (!members_)
        members_ = chatcore::membersExceptSelf(chatMember_, ownMobile_);
    return *members_;
}

ui::TableView* TDMentionPersonViewController::chatMemberTableView() {
    if (!table_) {
        const auto b = view()->bounds();
        table_ = std::make_shared<ui::TableView>(ui::Rect{0, 0, b.width(), b.height()});
        table_->setDataSource(this);
        table_->setDelegate(this);
        table_->setTableFooterView(std::make_shared<ui::View>(ui::Rect{}));
    }
    return table_.get();
}

void TDMentionPersonViewController::loadView() {
    ui::ViewController::loadView();
}

void TDMentionPersonViewController::viewDidLoad() {
    setTitle("群成员列表");
    auto back = std::make_shared<ui::Button>(ui::Rect{0, 0, 20, 20});
    back->setImage(media::ImageResources::shared().imageNamed("RPW_back.png"));
    back->setImage(media::ImageResources::shared().imageNamed("RPW_back_press.png"),
                   ui::ControlState::Highlighted);
    back->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { backAction(); });
    navigationItem().setLeftBarButtonItem(std::make_shared<ui::BarButtonItem>(back));
    // Called for its side effect: it creates table_, which the next line adds to the view.
    chatMemberTableView();
    view()->addSubview(table_);
}

void TDMentionPersonViewController::backAction() {
    if (auto* nav = navigationController())
        nav->popViewController(true);
}

int TDMentionPersonViewController::numberOfRows(ui::TableView& table, int section) {
    (void)table;
    (void)section;
    return static_cast<int>(roomMemberExceptSelfArray().size());
}

std::shared_ptr<ui::TableViewCell> TDMentionPersonViewController::cellForRow(
    ui::TableView& table, const ui::IndexPath& path) {
    (void)table;
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Value1, "chatMember");
    const auto& members = roomMemberExceptSelfArray();
    // A row outside the list gets a blank cell instead of reading past the end of the members.
    if (path.row >= 0 && static_cast<std::size_t>(path.row) < members.size()) {
        const auto& member = members[static_cast<std::size_t>(path.row)];
        cell->textLabel()->setText(chatcore::recordText(member, "name"));
        cell->detailTextLabel()->setText(chatcore::recordText(member, "deptname"));
    }
    return cell;
}

void TDMentionPersonViewController::didSelectRow(ui::TableView& table, const ui::IndexPath& path) {
    table.deselectRow(path, true);
    const auto& members = roomMemberExceptSelfArray();
    // The delegate hears the name before the list is popped. With no delegate, or a row out of
    // range, nothing is reported but the list still closes.
    if (path.row >= 0 && static_cast<std::size_t>(path.row) < members.size() && delegate_)
        delegate_->didSelectedMentionPerson(chatcore::recordText(members[static_cast<std::size_t>(path.row)], "name"));
    if (auto* nav = navigationController())
        nav->popViewController(true);
}
