#include "chat/screen/TDShowInfoMemberListView.h"

#include <algorithm>

#include "platform/media/ImageResources.h"
#include "chat/screen/core/ChatMentions.h"
#include "platform/ui/Animator.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Font.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

TDShowInfoMemberListView::TDShowInfoMemberListView() : ui::View(ui::Rect{}) {
    content_ = std::make_shared<ui::View>(ui::Rect{});
    content_->setBackgroundColor(ui::Color::white());
    table_ = std::make_shared<ui::TableView>(ui::Rect{});
    table_->setDataSource(this);
    table_->setDelegate(this);
    content_->addSubview(table_);
    addSubview(content_);
    gesView_ = std::make_shared<ui::View>(ui::Rect{});
    gesView_->setBackgroundColor(ui::Color(0, 0, 0, 0.3));
    std::weak_ptr<bool> alive = alive_;
    gesView_->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(
        [this, alive](ui::GestureRecognizer&) {
            if (!alive.expired() && handleHiddenViewEvent)
                handleHiddenViewEvent();
        }));
    addSubview(gesView_);
}

TDShowInfoMemberListView::~TDShowInfoMemberListView() {
    *alive_ = false;
    table_->setDataSource(nullptr);
    table_->setDelegate(nullptr);
}

double TDShowInfoMemberListView::listHeight(double hostHeight) const {
    return std::min(kRowHeight * static_cast<double>(members_.size()), hostHeight * 2.0 / 3.0);
}

void TDShowInfoMemberListView::autoLayoutSubViews() {
    if (!host_)
        return;
    const double w = host_->bounds().width();
    const double h = host_->bounds().height();
    setFrame({0, -h, w, h});
    const double list = listHeight(h);
    content_->setFrame({0, 0, w, list});
    table_->setFrame({0, 0, w, list});
    gesView_->setFrame({0, list, w, h - list});
}

void TDShowInfoMemberListView::initWithInfoMemberViewByList(std::vector<foundation::Json> members,
                                                            ui::View& host) {
    members_ = std::move(members);
    host_ = &host;
    autoLayoutSubViews();
    table_->reloadData();
}

bool TDShowInfoMemberListView::getMemberViewIsShowOrHidden() const { return frame().origin.y >= 0; }

bool TDShowInfoMemberListView::showOrHiddenInfoMemberView() {
    if (isShowingAnimation_ || !host_)
        return false;
    const bool hidden = frame().origin.y < 0;
    const double w = host_->bounds().width();
    const double h = host_->bounds().height();
    const double list = listHeight(h);
    content_->setFrame({0, 0, w, list});
    table_->setFrame({0, 0, w, list});
    gesView_->setFrame({0, list, w, 0});
    setFrame({0, hidden ? -list : 0, w, list});
    isShowingAnimation_ = true;
    std::weak_ptr<bool> alive = alive_;
    ui::Animator::animate(
        kSlideDuration, 0, ui::Animator::Curve::EaseOut,
        [this, hidden, w, list] { setFrame({0, hidden ? 0 : -list, w, list}); },
        [this, alive, hidden, w, h](bool) {
            if (alive.expired())
                return;
            autoLayoutSubViews();
            setFrame({0, hidden ? 0 : -h, w, h});
            isShowingAnimation_ = false;
        });
    return true;
}

void TDShowInfoMemberListView::hiddenInfoMemberView() {
    if (getMemberViewIsShowOrHidden())
        autoLayoutSubViews();
}

void TDShowInfoMemberListView::refreshMemberViewByList(std::vector<foundation::Json> members) {
    members_ = std::move(members);
    table_->reloadData();
}

int TDShowInfoMemberListView::numberOfRows(ui::TableView& table, int section) {
    (void)table;
    (void)section;
    return static_cast<int>(members_.size());
}

std::shared_ptr<ui::TableViewCell> TDShowInfoMemberListView::cellForRow(ui::TableView& table,
                                                                        const ui::IndexPath& path) {
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Default,
                                                    "TDShowInfoMemListCell");
    cell->setSelectionStyle(ui::TableViewCell::SelectionStyle::None);
    const double w = table.bounds().width();
    cell->setFrame({0, 0, w, kRowHeight});
    if (path.row < 0 || static_cast<std::size_t>(path.row) >= members_.size())
        return cell;
    const auto& member = members_[static_cast<std::size_t>(path.row)];
    auto avatar = std::make_shared<ui::ImageView>(ui::Rect{12, 10, 40, 40});
    avatar->setImage(media::ImageResources::shared().imageNamed("Default_Avatar"));
    avatar->setCornerRadius(4);
    avatar->setClipsToBounds(true);
    cell->contentView()->addSubview(avatar);
    auto name = std::make_shared<ui::Label>(ui::Rect{62, 10, w - 74, 20});
    name->setText(chatcore::recordText(member, "name"));
    name->setFont(ui::Font::system(15));
    cell->contentView()->addSubview(name);
    auto dept = std::make_shared<ui::Label>(ui::Rect{62, 32, w - 74, 18});
    dept->setText(chatcore::recordText(member, "deptname"));
    dept->setFont(ui::Font::system(12));
    dept->setTextColor(ui::Color::gray());
    cell->contentView()->addSubview(dept);
    return cell;
}

double TDShowInfoMemberListView::heightForRow(ui::TableView& table, const ui::IndexPath& path) {
    (void)table;
    (void)path;
    return kRowHeight;
}

void TDShowInfoMemberListView::didSelectRow(ui::TableView& table, const ui::IndexPath& path) {
    (void)table;
    if (path.row >= 0 && static_cast<std::size_t>(path.row) < members_.size() && handleSelectMember)
        handleSelectMember(members_[static_cast<std::size_t>(path.row)]);
}
