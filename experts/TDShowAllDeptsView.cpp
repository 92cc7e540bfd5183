/*
 * Slides a two-column list of departments down over a host view and back up again.
 * initWithDataSource has to come first: it stores the host and parks the panel above it, and the
 * frame's y alone tells open from closed. showOrHiddenAllDeptsView then starts each slide, with
 * the frame cut to the list while it moves and grown to the host's size once it ends. A pick
 * travels from a half-row button through the cell to the panel and on to the host's handler;
 * neither a pick nor a tap on the dimmed area closes the panel here.
 */
#include "experts/TDShowAllDeptsView.h"

#include <chrono>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/JsonText.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Font.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Overlay.h"
#include "platform/ui/Alive.h"

namespace experts {

using foundation::Json;

namespace {
const ui::Color kCurrent = ui::Color::rgb255(52, 200, 148);
const ui::Color kOther = ui::Color::rgb255(153, 153, 153);
const ui::Color kPanel = ui::Color::rgb255(51, 51, 51, 0.95);
// The screen under the open list is dimmed: it is out of reach until the
// panel closes, and a tap there closes it.
const ui::Color kDimmed = ui::Color::black().withAlpha(0.4);

// Both halves start in the colour of a department that is not current; updateLightStatusByFirst
// sets the real one for each row.
std::shared_ptr<ui::Button> makeHalf() {
    auto half = std::make_shared<ui::Button>();
    half->titleLabel()->setFont(ui::Font::system(15));
    half->setTitleColor(kOther);
    return half;
}

std::string idOf(const Json& entry) {
    return foundation::jsonMemberString(entry, "deptid").value_or("");
}
}  // namespace

TDShowDeptsCell::TDShowDeptsCell() : ui::TableViewCell(Style::Default, kIdentifier) {
    setSelectionStyle(SelectionStyle::None);
    setBackgroundColor(ui::Color::clear());
    contentView()->setBackgroundColor(ui::Color::clear());
    first_ = makeHalf();
    second_ = makeHalf();
    first_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { tapFirstBtnAction(); });
    second_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { tapSecondBtnAction(); });
    line_ = std::make_shared<ui::View>();
    line_->setBackgroundColor(ui::Color::rgb255(80, 80, 80));
    contentView()->addSubview(first_);
    contentView()->addSubview(second_);
    contentView()->addSubview(line_);
}

void TDShowDeptsCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    // In a row 320 by 44 each half is 160 by 42, and the line lies at y 42, one high, with one
    // left free beneath it.
    const ui::Rect b = contentView()->bounds();
    const double half = b.width() / 2;
    first_->setFrame({0, 0, half, b.height() - 2});
    second_->setFrame({half, 0, half, b.height() - 2});
    line_->setFrame({0, b.height() - 2, b.width(), 1});
}

// currentDeptId must be set before this call, since the highlight is worked out here and not when
// it changes. Both entries are copied, so a later tap does not depend on the caller's data.
void TDShowDeptsCell::setFirstInfo(const Json& first, const Json* second) {
    firstInfo_ = first;
    secondInfo_ = second ? std::optional<Json>(*second) : std::nullopt;
    const auto nameOf = [](const Json& entry) -> std::optional<std::string> {
        // A missing name becomes an empty title, not nullopt, so the half stays visible and can be
        // tapped. Just a missing second entry hides a half.
        return foundation::jsonMemberString(entry, "deptname").value_or("");
    };
    setName1(nameOf(first), second ? nameOf(*second) : std::nullopt);
    updateLightStatusByFirst(idOf(first) == currentDeptId,
                             second && idOf(*second) == currentDeptId);
}

void TDShowDeptsCell::setName1(const std::optional<std::string>& name1,
                               const std::optional<std::string>& name2) {
    first_->setHidden(!name1);
    first_->setTitle(name1.value_or(""));
    second_->setHidden(!name2);
    second_->setTitle(name2.value_or(""));
}

void TDShowDeptsCell::updateLightStatusByFirst(bool firstLight, bool secondLight) {
    first_->setTitleColor(firstLight ? kCurrent : kOther);
    second_->setTitleColor(secondLight ? kCurrent : kOther);
}

void TDShowDeptsCell::tapFirstBtnAction() {
    // The first entry has no "absent" state of its own, so the hidden button stands for it; the
    // second half tests its optional instead.
    if (!first_->isHidden() && handleDidSelectDeptEvent)
        handleDidSelectDeptEvent(idOf(firstInfo_));
}

void TDShowDeptsCell::tapSecondBtnAction() {
    if (secondInfo_ && handleDidSelectDeptEvent)
        handleDidSelectDeptEvent(idOf(*secondInfo_));
}

TDShowAllDeptsView::TDShowAllDeptsView() {
    setClipsToBounds(true);
    bgView_ = std::make_shared<ui::View>();
    bgView_->setBackgroundColor(kPanel);
    addSubview(bgView_);
    table_ = std::make_shared<ui::TableView>(ui::Rect{});
    table_->setBackgroundColor(ui::Color::clear());
    table_->setSeparatorStyle(ui::TableView::SeparatorStyle::None);
    table_->setDataSource(this);
    table_->setDelegate(this);
    addSubview(table_);
    gesView_ = std::make_shared<ui::View>();
    gesView_->setBackgroundColor(kDimmed);
    gesView_->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(
        [this](ui::GestureRecognizer&) { tapBgViewAction(); }));
    addSubview(gesView_);
}

ui::Rect TDShowAllDeptsView::hostBounds() const {
    // Until a host is set, the panel measures itself. The host is held as a plain pointer and must
    // outlive its use here.
    return supView_ ? supView_->bounds() : bounds();
}

void TDShowAllDeptsView::pair() {
    rows_.clear();
    for (std::size_t i = 0; i < dataSource_.size(); ++i) {
        // Each even index starts a new row, so five entries give rows of 2, 2 and 1, and no row is
        // ever empty.
        if (i % 2 == 0)
            rows_.emplace_back();
        rows_.back().push_back(dataSource_[i]);
    }
}

void TDShowAllDeptsView::initWithDataSource(std::vector<Json> entries, ui::View& supView) {
    dataSource_ = std::move(entries);
    supView_ = &supView;
    // Pairing comes before the layout because contentHeight counts rows_.
    pair();
    const ui::Rect host = supView.bounds();
    // For a host 480 high the panel starts at y -480, which isOpen reads as closed.
    setFrame({0, -host.height(), host.width(), host.height()});
    setHidden(true);
    autoLayoutSubViews();
    // A drop-down menu: open, it lies over the top of the screen it drops
    // down on, the search bar included.
    ui::setOverlaysAnything(*this);
    // shared_from_this needs the panel to be owned by a shared_ptr already.
    supView.addSubview(shared_from_this());
    table_->reloadData();
}

void TDShowAllDeptsView::setDataSource_old(std::vector<Json> entries) {
    dataSource_ = std::move(entries);
    // Only the rows change. The list and its background keep their old height until the next
    // layout or slide measures them again.
    pair();
    table_->reloadData();
}

void TDShowAllDeptsView::autoLayoutSubViews() {
    const ui::Rect host = hostBounds();
    const double h = contentHeight();
    bgView_->setFrame({0, 0, host.width(), h});
    table_->setFrame({0, 0, host.width(), h});
    // The dimmed area takes what the list leaves: three rows are 132 high, so a host of 480 leaves
    // 348 from y 132 down. A list taller than the host leaves 0, not a negative height.
    gesView_->setFrame({0, h, host.width(), std::max(0.0, host.height() - h)});
}

// Cuts the panel to the list alone, so that the dimmed area does not travel with the slide. The
// origin is kept, so callers place the frame before calling this.
void TDShowAllDeptsView::onlyShowContentView() {
    const ui::Rect host = hostBounds();
    const double h = contentHeight();
    bgView_->setFrame({0, 0, host.width(), h});
    table_->setFrame({0, 0, host.width(), h});
    gesView_->setFrame({0, h, host.width(), 0});
    setFrame({frame().x(), frame().y(), host.width(), h});
}

bool TDShowAllDeptsView::showOrHiddenAllDeptsView() {
    // A call during a slide is refused, since both the frame and the flag are still waiting for
    // the completion to settle them.
    if (isShowingAnimation_)
        return false;
    isShowingAnimation_ = true;
    const ui::Rect host = hostBounds();
    const double h = contentHeight();
    // The completions run after the slide, so they receive the panel through this handle and not
    // through a captured this.
    const auto alive = ui::alive(this);
    if (!isOpen()) {
        setHidden(false);
        // The starting position is set outside the animation: with three rows the panel moves from
        // y -132 to 0.
        setFrame({0, -h, host.width(), h});
        onlyShowContentView();
        ui::Animator::animate(kSlideSeconds, 0, ui::Animator::Curve::EaseOut,
                              [this, host, h] { setFrame({0, 0, host.width(), h}); },
                              alive.bind([](TDShowAllDeptsView& self, bool) {
                                  // Only now does the panel cover the whole host, which brings in
                                  // the dimmed area and its tap. The flag is cleared last, when
                                  // the layout is complete.
                                  self.setFrame(self.hostBounds());
                                  self.autoLayoutSubViews();
                                  self.isShowingAnimation_ = false;
                              }));
    } else {
        setHidden(true);
        // The open panel is as high as the host, so it is first cut to the list; the slide then
        // has to cover just the list's height.
        setFrame({0, 0, host.width(), h});
        onlyShowContentView();
        ui::Animator::animate(kSlideSeconds, 0, ui::Animator::Curve::EaseOut,
                              [this, host, h] { setFrame({0, -h, host.width(), h}); },
                              alive.bind([](TDShowAllDeptsView& self, bool) {
                                  const ui::Rect b = self.hostBounds();
                                  // Parks the panel a full host height up. With no rows the slide
                                  // ends at y 0, which would still count as open, so this frame is
                                  // what marks it closed.
                                  self.setFrame({0, -b.height(), b.width(), b.height()});
                                  self.autoLayoutSubViews();
                                  self.isShowingAnimation_ = false;
                              }));
    }
    // True means that a slide has started, not that it has finished.
    return true;
}

void TDShowAllDeptsView::tapBgViewAction() {
    if (handleHiddenViewEvent)
        handleHiddenViewEvent();
}

std::shared_ptr<ui::TableViewCell> TDShowAllDeptsView::cellForRow(ui::TableView& table,
                                                                const ui::IndexPath& path) {
    auto reused = std::dynamic_pointer_cast<TDShowDeptsCell>(
        table.dequeueReusableCell(TDShowDeptsCell::kIdentifier));
    auto cell = reused ? reused : std::make_shared<TDShowDeptsCell>();
    const auto& row = rows_.at(static_cast<std::size_t>(path.row));
    // Has to precede setFirstInfo, which compares the entries with it.
    cell->currentDeptId = currentDeptId_;
    // The pointer to the second entry is needed just for this call, as the cell keeps its own
    // copy.
    cell->setFirstInfo(row[0], row.size() > 1 ? &row[1] : nullptr);
    const auto alive = ui::alive(this);
    // Set on reused cells too, replacing the handler from their last use.
    cell->handleDidSelectDeptEvent = alive.bind([alive](TDShowAllDeptsView& self, const std::string& id) {
        // Stored before the host is told, so a handler that reads currentDeptId already gets the
        // new one.
        self.currentDeptId_ = id;
        if (self.handleDidSelectDeptEvent)
            self.handleDidSelectDeptEvent(id);
        // The highlight moves once the panel has closed.
        foundation::DispatchQueue::main()->asyncAfter(
            std::chrono::duration_cast<foundation::Clock::Duration>(
                std::chrono::duration<double>(kRefillDelay)),
            alive.bind([](TDShowAllDeptsView& later) { later.table_->reloadData(); }));
    });
    return cell;
}

void TDShowAllDeptsView::didSelectRow(ui::TableView& table, const ui::IndexPath& path) {
    // Picks come from the two buttons, so selecting the row itself has no meaning and is undone.
    table.deselectRow(path, false);
}

}  // namespace experts
