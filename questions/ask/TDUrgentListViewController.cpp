/*
 * Shows the urgent records as a plain table, each row with a name, a mark beside it and a time at
 * the right edge, under an optional header with the rule text. Records may arrive before or after
 * the view is loaded: setDataSource stores them and reloads only if the table exists, and
 * viewDidLoad reloads once more. The cells hold no record; cellForRow fills in their texts and
 * layoutSubviews places them to fit. Selecting a row opens nothing.
 */
#include "questions/ask/TDUrgentListViewController.h"

#include <algorithm>

#include "platform/foundation/JsonText.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/ui/Alive.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextMeasurer.h"
#include "questions/ask/AskSlots.h"
#include "ui/controls/NavigationBarStyle.h"

namespace questions {

using foundation::Json;

UrgentListCell::UrgentListCell() : ui::TableViewCell(Style::Default, kIdentifier) {
    myContentView_ = std::make_shared<ui::View>();
    nameLabel_ = std::make_shared<ui::Label>(ui::Rect{15, 12, 100, 20});
    nameLabel_->setFont(ui::Font::system(15));
    nameLabel_->setTextColor(ui::Color::rgb255(50, 50, 50));
    // The mark and the date start at x = 0 because only their size and height on the row are fixed
    // here; layoutSubviews sets x once the row width and the name are known.
    logoImageView_ = std::make_shared<ui::ImageView>(ui::Rect{0, 14, 16, 16});
    logoImageView_->setImage(askPicture("TDAskUrgentStatus.png"));
    dateLabel_ = std::make_shared<ui::Label>(ui::Rect{0, 12, 120, 20});
    dateLabel_->setFont(ui::Font::system(12));
    dateLabel_->setTextColor(ui::Color::rgb255(150, 150, 150));
    dateLabel_->setTextAlignment(ui::TextAlignment::Right);
    myContentView_->addSubview(nameLabel_);
    myContentView_->addSubview(logoImageView_);
    myContentView_->addSubview(dateLabel_);
    contentView()->addSubview(myContentView_);
}

void UrgentListCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    const double W = bounds().width();
    const double H = bounds().height();
    myContentView_->setFrame({0, 0, W, H});
    // A long name is cut within half the row, short enough that its mark
    // still clears the date.
    const ui::Rect name = nameLabel_->frame();
    // On a row 320 wide, room is 160 - 15 - 10 = 135, so the name ends at 150 at the latest. The
    // mark then spans 160 to 176, and the date begins at 320 - 15 - 120 = 185.
    const double room = W / 2 - name.x() - 10;
    const double width = ui::TextMeasurer::current()
                             .size(nameLabel_->text(), nameLabel_->font(), room)
                             .width;
    // Measured text can come out wider than the room it was given, so the width is capped again.
    nameLabel_->setFrame({name.x(), name.y(), std::min(width, room), name.height()});
    const ui::Rect logo = logoImageView_->frame();
    // Must follow the name's new frame, since the mark sits 10 points after its right edge.
    logoImageView_->setFrame({nameLabel_->frame().maxX() + 10, logo.y(), logo.width(), logo.height()});
    const ui::Rect date = dateLabel_->frame();
    dateLabel_->setFrame({W - 15 - date.width(), date.y(), date.width(), date.height()});
}

TDUrgentListViewController::TDUrgentListViewController() {
    setExtendsUnderTopBar(false);
}

void TDUrgentListViewController::setDataSource(Json records) {
    // Anything that is not an array becomes an empty one, so the row count and the indexing below
    // can rely on an array.
    dataSource_ = records.is_array() ? std::move(records) : Json::array();
    if (tableView_)
        tableView_->reloadData();
}

void TDUrgentListViewController::loadView() {
    // The size is only a starting value; the table's autoresizing mask lets it follow the root
    // view.
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, 320, 504});
    root->setBackgroundColor(ui::Color::white());
    tableView_ = std::make_shared<ui::TableView>(root->bounds());
    tableView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                    ui::Autoresizing::FlexibleHeight);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    root->addSubview(tableView_);
    // The header is built here but not attached; initWithView gives it to the table only when
    // there is a rule to show.
    headView_ = std::make_shared<ui::View>();
    headView_->setBackgroundColor(ui::Color::rgb255(248, 248, 248));
    ruleLabel_ = std::make_shared<ui::Label>();
    ruleLabel_->setFont(ui::Font::system(14));
    ruleLabel_->setTextColor(ui::Color::rgb255(100, 100, 100));
    ruleLabel_->setNumberOfLines(0);
    headView_->addSubview(ruleLabel_);
    setView(root);
}

void TDUrgentListViewController::viewDidLoad() {
    initWithView();
}

void TDUrgentListViewController::initWithView() {
    setTitle(foundation::localizedString("加急列表"));
    // The bar button holds the controller weakly, so the two do not keep each other alive, and a
    // press after the controller is gone does nothing.
    auto weak = ui::alive(this);
    navstyle::setLeftBarButtonItem(
        navigationItem(), "RPW_back.png", "RPW_back_press.png",
        [weak] {
            if (auto s = weak.lock())
                s->backAction();
        },
        20, 20);
    // The records may have come before the table existed.
    tableView_->reloadData();
    // Without a rule the table gets no header at all, rather than an empty grey band.
    if (urgentRule_.empty())
        return;
    const double W = view()->bounds().width();
    const double H = view()->bounds().height();
    ruleLabel_->setText(urgentRule_);
    // Measured at the label's own width, the view less 15 points on each side; a different width
    // would wrap the lines differently and give the wrong height.
    const double h = ui::TextMeasurer::current().size(urgentRule_, ruleLabel_->font(), W - 30).height;
    // The text height is capped at the view's height, and 30 adds the margins above and below:
    // text 51 high gives a header of 81 and a label of 51. The frames are set before the table
    // takes the header.
    headView_->setFrame({0, 0, W, std::min(h, H) + 30});
    ruleLabel_->setFrame({15, 15, W - 30, std::min(h, H)});
    tableView_->setTableHeaderView(headView_);
}

void TDUrgentListViewController::backAction() {
    if (auto* nav = navigationController())
        nav->popViewController(true);
}

int TDUrgentListViewController::numberOfRows(ui::TableView&, int) {
    return static_cast<int>(dataSource_.size());
}

std::shared_ptr<ui::TableViewCell> TDUrgentListViewController::cellForRow(ui::TableView& table,
                                                                          const ui::IndexPath& path) {
    // A missing cell, or one of another type, gives null here and leads to a new cell.
    auto cell = std::dynamic_pointer_cast<UrgentListCell>(
        table.dequeueReusableCell(UrgentListCell::kIdentifier));
    if (!cell) {
        cell = std::make_shared<UrgentListCell>();
        cell->setFrame({0, 0, table.bounds().width(), kRowHeight});
    }
    const auto row = static_cast<std::size_t>(path.row);
    // An index past the end yields a null record, so both texts come out empty. The conditional
    // produces a temporary, which the const reference keeps alive until the end of the function.
    const Json& record = row < dataSource_.size() ? dataSource_[row] : Json();
    cell->nameLabel()->setText(foundation::jsonMemberString(record, "LOGIN_NAME").value_or(""));
    cell->dateLabel()->setText(foundation::jsonMemberTextOr(record, "OPR_TIME", ""));
    // A reused cell still has the layout of its previous name, and the mark's position depends on
    // the new name's width.
    cell->setNeedsLayout();
    return cell;
}

double TDUrgentListViewController::heightForRow(ui::TableView&, const ui::IndexPath&) {
    return kRowHeight;
}

void TDUrgentListViewController::didSelectRow(ui::TableView& table, const ui::IndexPath& path) {
    // The highlight is cleared at once, as a row has no action of its own.
    table.deselectRow(path, true);
}

}  // namespace questions
