/*
 * Puts three launcher items on a turnable circle and serves as the circle's data source and
 * delegate. At rest the circle listens for a long press; onDragMessage swaps that for panning, and
 * dragEndCircleViewCell settles which item is on top, tells the tab bar handler and starts a
 * five-second wait. After it the top item fades out and the long press comes back. A new drag or
 * drag end cancels the wait, and lockGesView_ covers the circle while it fades.
 */
#include "home/TDRotateView.h"

#include <chrono>
#include <cstdio>

#include "platform/media/ImageResources.h"
#include "platform/ui/Alive.h"
#include "platform/ui/Animator.h"

namespace home {

namespace {

constexpr double kPi = 3.141592653589793;

struct CellSpec {
    const char* picture;
    const char* name;
};
// The position here is the cell's index and tag, and the tap handler picks its action by the same
// number, so the order must match there.
const CellSpec kCells[] = {
    {"shot_process.png", "短流程"}, {"find_per.png", "找专家"}, {"ask_quest.png", "提问题"}};

}  // namespace

TDRotateView::TDRotateView() {
    circleView_ = std::make_shared<SCHCircleView>();
    lockGesView_ = std::make_shared<ui::View>();
    lockGesView_->setHidden(true);
    addSubview(circleView_);
    addSubview(lockGesView_);
}

// The circle holds plain pointers to this object, so they are cleared in case the circle outlives
// it.
TDRotateView::~TDRotateView() {
    circleView_->circle_view_data_source = nullptr;
    circleView_->circle_view_delegate = nullptr;
}

// Frames come first, because the centre and radius callbacks read bounds(), and the circle needs
// its source and delegate before reloadData. A null container leaves everything untouched.
void TDRotateView::initWithBySuperView(ui::View* container) {
    if (!container)
        return;
    const ui::Rect all{0, 0, container->bounds().width(), container->bounds().height()};
    setFrame(all);
    circleView_->setFrame(all);
    lockGesView_->setFrame(all);
    lockGesView_->setHidden(true);
    circleView_->circle_view_data_source = this;
    circleView_->circle_view_delegate = this;
    circleView_->show_circle_style = SCHCircleView::kShowWinding;
    circleView_->reloadData();
    circleView_->addLongPressGes();
    container->addSubview(shared_from_this());
}

std::optional<ui::Point> TDRotateView::centerOfCircleView(SCHCircleView&) {
    return ui::Point{bounds().width() / 2, bounds().height() / 2};
}

std::optional<double> TDRotateView::radiusOfCircleView(SCHCircleView&) {
    return bounds().width() > 320 ? 110 : 80;
}

std::optional<double> TDRotateView::deviationRadianOfCircleView(SCHCircleView&) {
    return kPi;
}

std::shared_ptr<SCHCircleViewCell> TDRotateView::cellAtIndex(SCHCircleView&, long long index) {
    const bool narrow = bounds().width() <= 320;
    auto cell = std::make_shared<viewCell>(ui::Rect{0, 0, narrow ? 80.0 : 100.0,
                                                    narrow ? 110.0 : 130.0});
    cell->setTag(static_cast<int>(index));
    cell->nameLabel->setText(std::to_string(index));
    cell->nameLabel->setFont(ui::Font::system(narrow ? 16 : 20));
    cell->nameLabel->setTextColor(ui::Color{0.2, 0.2, 0.2, 1});
    if (index >= 0 && index < 3) {
        cell->image_view->setImage(media::ImageResources::shared().imageNamed(kCells[index].picture));
        cell->nameLabel->setText(kCells[index].name);
        // The first item starts invisible, the state the fade leaves a top item in.
        if (index == 0)
            cell->setAlpha(0);
    }
    cell->updateSubViewSize();
    // The cell outlives no launcher: it reaches the launcher weakly.
    auto weak = ui::alive(this);
    cell->handleTapGesEvent = [weak](long long tag) {
        auto self = weak.lock();
        if (!self)
            return;
        const std::function<void()>* action = tag == 0   ? &self->handleTapShortProEvent
                                              : tag == 1 ? &self->handleTapFindExpertEvent
                                              : tag == 2 ? &self->handleTapAskQueEvent
                                                         : nullptr;
        if (action && *action)
            (*action)();
    };
    return cell;
}

void TDRotateView::onDragMessage() {
    cancelPendingHide();
    circleView_->removeLongPressGes();
    circleView_->addPanGes();
}

// Runs when a drag has ended. An index past the last cell falls back to 0; with no cells at all it
// stops before the timer.
void TDRotateView::dragEndCircleViewCell(SCHCircleViewCell*, long long) {
    cancelPendingHide();
    const long long n = static_cast<long long>(circleView_->cells().size());
    const long long k = circleView_->currentIndex() < n ? circleView_->currentIndex() : 0;
    updateViewCellReceiveTapEventByIndex(k);
    updateTabbarByIndex(k);
    if (k >= n)
        return;
    pendingHide_ = true;
    // The timer keeps the generation it started with and does nothing if that has changed by the
    // time it fires. The cell is held weakly, so a reload in between can drop it.
    const unsigned generation = hideGeneration_;
    auto weak = ui::alive(this);
    std::weak_ptr<ui::View> cell = circleView_->cells()[static_cast<std::size_t>(k)];
    foundation::DispatchQueue::main()->asyncAfter(std::chrono::seconds(5), [weak, cell,
                                                                           generation] {
        auto self = weak.lock();
        auto top = std::static_pointer_cast<SCHCircleViewCell>(cell.lock());
        if (!self || !top || generation != self->hideGeneration_)
            return;
        self->pendingHide_ = false;
        self->hiddenAnimationTopCell(*top);
    });
}

// Panning is off and the cover is up for the two-second fade; the completion brings back the long
// press and then lifts the cover.
void TDRotateView::hiddenAnimationTopCell(SCHCircleViewCell& cell) {
    lockGesView_->setHidden(false);
    circleView_->removePanGes();
    auto weak = ui::alive(this);
    ui::Animator::animate(
        2.0, 0, ui::Animator::Curve::EaseOut, [&cell] { cell.setAlpha(0); },
        [weak](bool) {
            if (auto self = weak.lock()) {
                self->circleView_->addLongPressGes();
                self->lockGesView_->setHidden(true);
            }
        });
}

// The item on top loses its tap and the others get theirs: with index 0, only 1 and 2 react.
void TDRotateView::updateViewCellReceiveTapEventByIndex(long long index) {
    for (const auto& c : circleView_->cells()) {
        if (auto* cell = dynamic_cast<viewCell*>(c.get()))
            cell->tag() == index ? cell->removeTapGes() : cell->addTapGes();
    }
}

// Hands over the two indices that follow the top one, wrapping at the end. With three cells, index
// 1 gives 2 and 0, and index 2 gives 0 and 1. The cover is up while the handler runs.
void TDRotateView::updateTabbarByIndex(long long index) {
    if (!handleUpdateTabbarEvent)
        return;
    const long long n = static_cast<long long>(circleView_->cells().size());
    lockGesView_->setHidden(false);
    const long long first = index + 1 < n ? index + 1 : 0;
    const long long second = first + 1 < n ? first + 1 : 0;
    handleUpdateTabbarEvent(first, second);
    lockGesView_->setHidden(true);
}

}  // namespace home
