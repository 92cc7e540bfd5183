/*
 * Lays a member table against the right edge of a host view and a tap area over the width left
 * beside it. A chosen row and a tap on the strip both end in handleHiddenViewEvent, the first with
 * the member's record and the second with an empty optional. Nothing here hides or removes the
 * panel, so closing it is up to whoever sets that handler. The callbacks reach the panel through
 * lifetime_, so one that fires after the panel has gone does nothing.
 */
#include "chat/screen/TDShowRoomMemeberView.h"

#include "chat/screen/core/ChatMentions.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/Overlay.h"
#include "platform/ui/TableViewCell.h"

namespace {

constexpr const char* kRowIdentifier = "TDShowRoomMemberCell";
constexpr int kNameTag = 1;

// A row: the member's name over a hairline.
std::shared_ptr<ui::TableViewCell> makeNameRow(const std::string& identifier) {
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Default, identifier);
    const double w = TDShowRoomMemeberView::kDrawerWidth;
    const double h = TDShowRoomMemeberView::kRowHeight;
    cell->setFrame({0, 0, w, h});
    auto name = std::make_shared<ui::Label>(ui::Rect{15, 0, w - 30, h});
    name->setFont(ui::Font::system(15));
    name->setTag(kNameTag);
    name->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    cell->contentView()->addSubview(name);
    // With a 50-point row the hairline sits at y 49.5, inset 15 on the left like the name but
    // running on to the right edge.
    auto line = std::make_shared<ui::View>(ui::Rect{15, h - 0.5, w - 15, 0.5});
    line->setBackgroundColor(ui::Color::rgb255(220, 220, 224));
    line->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    cell->contentView()->addSubview(line);
    cell->bringSubviewToFront(cell->contentView());
    return cell;
}

}  // namespace

TDShowRoomMemeberView::TDShowRoomMemeberView()
    : ui::View(ui::Rect{}),
      rows_(
          kRowIdentifier, kRowHeight, makeNameRow,
          [](ui::TableViewCell& row, const foundation::Json& member) {
              // The label is found by its tag because only the cell is passed in; a cell without
              // such a label is left as it is.
              if (auto* name = dynamic_cast<ui::Label*>(row.contentView()->viewWithTag(kNameTag)))
                  name->setText(chatcore::recordText(member, "name"));
          },
          [panel = lifetime_.of(this)](ui::TableView& table, const ui::IndexPath& path,
                                       const foundation::Json& member) {
              // The row is deselected before the handler runs, since the handler may take the
              // whole panel down.
              table.deselectRow(path, true);
              if (auto self = panel.lock(); self && self->handleHiddenViewEvent)
                  self->handleHiddenViewEvent(member);
          }) {
    gesView_ = chatscreen::makePanelTapArea(
        lifetime_.bind(this, [](TDShowRoomMemeberView& self) { self.tapBgViewAction(); }));
    addSubview(gesView_);
    content_ = std::make_shared<ui::View>(ui::Rect{});
    content_->setBackgroundColor(ui::Color::white());
    content_->addSubview(rows_.tableView());
    addSubview(content_);
}

TDShowRoomMemeberView::~TDShowRoomMemeberView() {
    // Members are destroyed in reverse order and lifetime_ is declared first, so left alone it
    // would end last, after the table and views whose callbacks depend on it.
    lifetime_.end();
}

void TDShowRoomMemeberView::initWithDataSource(std::vector<foundation::Json> members,
                                               ui::View& host, double diffHeight) {
    const double w = host.bounds().width();
    const double h = host.bounds().height();
    setFrame({0, 0, w, h});
    // A host narrower than 200 points is covered completely and the strip gets zero width. For a
    // 320 x 480 host and a diffHeight of 50 the drawer is at x 120, 200 wide and 430 high, while
    // the strip is 120 wide and keeps the full 480.
    const double drawer = std::min(kDrawerWidth, w);
    content_->setFrame({w - drawer, 0, drawer, std::max(h - diffHeight, 0.0)});
    rows_.tableView()->setFrame({0, 0, drawer, content_->frame().height()});
    gesView_->setFrame({0, 0, w - drawer, h});
    // A panel over the chat, the rest of it dimmed: it lies over whatever
    // is there until it is closed.
    ui::setOverlaysAnything(*this);
    // shared_from_this needs the panel to be owned by a shared_ptr already, which is why this
    // cannot be done in the constructor.
    host.addSubview(shared_from_this());
    rows_.setMembers(std::move(members));
}

void TDShowRoomMemeberView::tapBgViewAction() {
    if (handleHiddenViewEvent)
        handleHiddenViewEvent(std::nullopt);
}
