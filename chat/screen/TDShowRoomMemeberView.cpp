#include "chat/screen/TDShowRoomMemeberView.h"

#include "chat/screen/core/ChatMentions.h"
#include "platform/ui/Font.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

TDShowRoomMemeberView::TDShowRoomMemeberView() : ui::View(ui::Rect{}) {
    gesView_ = std::make_shared<ui::View>(ui::Rect{});
    gesView_->setBackgroundColor(ui::Color(0, 0, 0, 0.3));
    std::weak_ptr<bool> alive = alive_;
    gesView_->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(
        [this, alive](ui::GestureRecognizer&) {
            if (!alive.expired())
                tapBgViewAction();
        }));
    addSubview(gesView_);
    content_ = std::make_shared<ui::View>(ui::Rect{});
    content_->setBackgroundColor(ui::Color::white());
    table_ = std::make_shared<ui::TableView>(ui::Rect{});
    table_->setDataSource(this);
    table_->setDelegate(this);
    content_->addSubview(table_);
    addSubview(content_);
}

TDShowRoomMemeberView::~TDShowRoomMemeberView() {
    *alive_ = false;
    table_->setDataSource(nullptr);
    table_->setDelegate(nullptr);
}

void TDShowRoomMemeberView::initWithDataSource(std::vector<foundation::Json> members,
                                               ui::View& host, double diffHeight) {
    members_ = std::move(members);
    const double w = host.bounds().width();
    const double h = host.bounds().height();
    setFrame({0, 0, w, h});
    const double drawer = std::min(kDrawerWidth, w);
    content_->setFrame({w - drawer, 0, drawer, std::max(h - diffHeight, 0.0)});
    table_->setFrame({0, 0, drawer, content_->frame().height()});
    gesView_->setFrame({0, 0, w - drawer, h});
    host.addSubview(shared_from_this());
    table_->reloadData();
}

void TDShowRoomMemeberView::tapBgViewAction() {
    if (handleHiddenViewEvent)
        handleHiddenViewEvent(std::nullopt);
}

int TDShowRoomMemeberView::numberOfRows(ui::TableView& table, int section) {
    (void)table;
    (void)section;
    return static_cast<int>(members_.size());
}

std::shared_ptr<ui::TableViewCell> TDShowRoomMemeberView::cellForRow(ui::TableView& table,
                                                                     const ui::IndexPath& path) {
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Default,
                                                    "TDShowRoomMemberCell");
    const double w = table.bounds().width();
    cell->setFrame({0, 0, w, kRowHeight});
    auto name = std::make_shared<ui::Label>(ui::Rect{15, 0, w - 30, kRowHeight});
    name->setFont(ui::Font::system(15));
    if (path.row >= 0 && static_cast<std::size_t>(path.row) < members_.size())
        name->setText(chatcore::recordText(members_[static_cast<std::size_t>(path.row)], "name"));
    cell->contentView()->addSubview(name);
    auto line = std::make_shared<ui::View>(ui::Rect{15, kRowHeight - 0.5, w - 15, 0.5});
    line->setBackgroundColor(ui::Color::rgb255(220, 220, 224));
    cell->contentView()->addSubview(line);
    return cell;
}

double TDShowRoomMemeberView::heightForRow(ui::TableView& table, const ui::IndexPath& path) {
    (void)table;
    (void)path;
    return kRowHeight;
}

void TDShowRoomMemeberView::didSelectRow(ui::TableView& table, const ui::IndexPath& path) {
    table.deselectRow(path, true);
    if (path.row < 0 || static_cast<std::size_t>(path.row) >= members_.size())
        return;
    if (handleHiddenViewEvent)
        handleHiddenViewEvent(members_[static_cast<std::size_t>(path.row)]);
}
