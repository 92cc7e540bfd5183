/*
 * Feeds a table view from a list of JSON member records and passes a chosen record to a callback.
 * A new list is stored first and then the table reloads, which makes it ask for the row count,
 * heights and cells again. Rows and choices both find their record through one bounds-checked
 * lookup. Two free functions supply the dimmed tap area and the slide animation for a panel.
 */
#include "chat/screen/MemberPanelTable.h"

#include "platform/ui/Animator.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Overlay.h"

namespace chatscreen {

MemberPanelTable::MemberPanelTable(std::string identifier, double rowHeight, MakeRow makeRow,
                                   FillRow fillRow, SelectMember selectMember)
    : identifier_(std::move(identifier)),
      rowHeight_(rowHeight),
      makeRow_(std::move(makeRow)),
      fillRow_(std::move(fillRow)),
      selectMember_(std::move(selectMember)),
      table_(std::make_shared<ui::TableView>(ui::Rect{})) {
    table_->setDataSource(this);
    table_->setDelegate(this);
}

// The table is handed out as a shared pointer and can outlive this object, so both links back to
// it are cleared here.
MemberPanelTable::~MemberPanelTable() {
    table_->setDataSource(nullptr);
    table_->setDelegate(nullptr);
}

// Pointers obtained from `memberAt` earlier must not be used after this call, since the old
// records are gone.
void MemberPanelTable::setMembers(std::vector<foundation::Json> members) {
    members_ = std::move(members);
    table_->reloadData();
}

// With three members, rows 0 to 2 give a record, while -1 and 3 give null. The pointer refers into
// `members_` and is not owned by the caller.
const foundation::Json* MemberPanelTable::memberAt(const ui::IndexPath& path) const {
    if (path.row < 0 || static_cast<std::size_t>(path.row) >= members_.size())
        return nullptr;
    return &members_[static_cast<std::size_t>(path.row)];
}

int MemberPanelTable::numberOfRows(ui::TableView& table, int section) {
    (void)table;
    (void)section;
    return static_cast<int>(members_.size());
}

std::shared_ptr<ui::TableViewCell> MemberPanelTable::cellForRow(ui::TableView& table,
                                                                const ui::IndexPath& path) {
    // Three sources in turn: a reused row, one from `makeRow_`, then a plain default row, so a
    // missing or failing maker still yields a cell.
    auto cell = table.dequeueReusableCell(identifier_);
    if (!cell)
        cell = makeRow_ ? makeRow_(identifier_) : nullptr;
    if (!cell)
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Default, identifier_);
    // The width is set on each request because a reused row may still have the one from an earlier
    // layout; the origin is left alone.
    const ui::Rect frame = cell->frame();
    cell->setFrame({frame.x(), frame.y(), table.bounds().width(), rowHeight_});
    if (const auto* member = memberAt(path); member && fillRow_)
        fillRow_(*cell, *member);
    return cell;
}

double MemberPanelTable::heightForRow(ui::TableView& table, const ui::IndexPath& path) {
    (void)table;
    (void)path;
    return rowHeight_;
}

void MemberPanelTable::didSelectRow(ui::TableView& table, const ui::IndexPath& path) {
    // A copy: the choice may replace the rows.
    if (const auto* member = memberAt(path); member && selectMember_) {
        const foundation::Json chosen = *member;
        selectMember_(table, path, chosen);
    }
}

std::shared_ptr<ui::View> makePanelTapArea(std::function<void()> tapped) {
    auto area = std::make_shared<ui::View>(ui::Rect{});
    area->setBackgroundColor(ui::Color(0, 0, 0, 0.3));
    // The dimmed rest of the chat below a dropped-down panel: it lies over
    // whatever is there and takes the taps that close the panel.
    ui::setOverlaysAnything(*area);
    area->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(
        [tapped = std::move(tapped)](ui::GestureRecognizer&) {
            if (tapped)
                tapped();
        }));
    return area;
}

void slidePanelOverHost(ui::View& panel, const ui::View& host, bool down, double seconds) {
    const double w = host.bounds().width();
    const double h = host.bounds().height();
    // The start position is set outside the animation, so the slide begins there wherever the
    // panel was. For a host 600 high, down runs from y = -600 to 0 and up from 0 to -600.
    panel.setFrame({0, down ? -h : 0, w, h});
    // The block holds a plain pointer, so the panel must still exist when it runs.
    ui::View* moved = &panel;
    ui::Animator::animate(seconds, 0, ui::Animator::Curve::EaseOut, [moved, down, w, h] {
        moved->setFrame({0, down ? 0 : -h, w, h});
    });
}

}  // namespace chatscreen
