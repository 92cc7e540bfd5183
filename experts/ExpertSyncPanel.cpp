/*
 * Turns the posted sync notices into calls on the panel: a start shows it and polls the progress
 * hook, an error ends it at once, and a success lets the ring run out before the content returns.
 * One timer slot serves both phases of the ring, so starting one phase stops the other. Notices,
 * ticks and the delayed end hold weak references, so the panel must be owned by the shared pointer
 * that create returns. generation_ ties a delayed end to the success that scheduled it.
 */
#include "experts/ExpertSyncPanel.h"

#include <chrono>

#include "net/DirectorySync.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/ui/Alive.h"

namespace experts {

namespace {
constexpr double kGoingInterval = 0.2;
constexpr double kGoingAgainInterval = 0.1;
constexpr double kProgressCeiling = 0.8;
constexpr double kContentBackDelay = 1.0;
const ui::Color kRingColor = ui::Color::rgb255(37, 200, 145);
constexpr double kRingWidth = 8;

foundation::Clock::Duration seconds(double s) {
    return std::chrono::duration_cast<foundation::Clock::Duration>(std::chrono::duration<double>(s));
}

const char* const kStartNotices[] = {net::kJsonContactInfoBackSynStart};
const char* const kErrorNotices[] = {
    net::kJsonContactInfoError, net::kJsonContactInfoBackSynError,
    net::kJsonContactInfoBackSynReadFileError, net::kJsonContactInfoBackSynErrorBackGround,
    net::kJsonContactInfoBackSynReadFileErrorBackGround};
const char* const kSuccessNotices[] = {net::kJsonContactInfoOver, net::kJsonContactInfoBackSynSuccess,
                                       net::kJsonContactInfoBackSynSuccessBackGround};
}  // namespace

// The constructor is private, so make_shared cannot reach it. Nothing is observed yet; the owner
// calls observe once the panel can be weakly referenced.
std::shared_ptr<ExpertSyncPanel> ExpertSyncPanel::create(foundation::NotificationCenter& center,
                                                         std::weak_ptr<ui::View> content, Hooks hooks) {
    return std::shared_ptr<ExpertSyncPanel>(
        new ExpertSyncPanel(center, std::move(content), std::move(hooks)));
}

ExpertSyncPanel::ExpertSyncPanel(foundation::NotificationCenter& center,
                                 std::weak_ptr<ui::View> content, Hooks hooks)
    : center_(center), content_(std::move(content)), hooks_(std::move(hooks)) {
    view_ = std::make_shared<ui::View>();
    view_->setBackgroundColor(ui::Color::white());
    view_->setHidden(true);
}

ExpertSyncPanel::~ExpertSyncPanel() {
    removeObservers();
    stopTimer();
}

// Dropping earlier registrations first makes a repeated call harmless: without it each notice
// would run its action twice.
void ExpertSyncPanel::observe() {
    removeObservers();
    auto weak = ui::alive(this);
    auto on = [&](const char* name, void (ExpertSyncPanel::*action)()) {
        center_.addObserver(this, name, [weak, action](const foundation::Notification&) {
            if (auto self = weak.lock())
                ((*self).*action)();
        });
    };
    for (const char* name : kStartNotices)
        on(name, &ExpertSyncPanel::JsonContactInfoBackSynStart);
    for (const char* name : kErrorNotices)
        on(name, &ExpertSyncPanel::contactInfoError);
    for (const char* name : kSuccessNotices)
        on(name, &ExpertSyncPanel::contactInfoSuccess);
}

void ExpertSyncPanel::removeObservers() { center_.removeObserver(this); }

void ExpertSyncPanel::JsonContactInfoBackSynStart() {
    ++generation_;
    if (auto super = view_->superview())
        super->bringSubviewToFront(view_.get());
    showPanel(true);
    // layout may have run before the ring existed, so a new ring is placed here from the view's
    // current bounds.
    if (!progressLine_) {
        progressLine_ = std::make_shared<ProgressLine>();
        progressLine_->setArcFinishColor(kRingColor);
        progressLine_->setArcUnfinishColor(kRingColor);
        progressLine_->setWidth(kRingWidth);
        progressLine_->setPercent(0);
        view_->addSubview(progressLine_);
        layoutRing();
    }
    progressLine_->setHidden(false);
    startTimer(kGoingInterval, &ExpertSyncPanel::going);
}

void ExpertSyncPanel::going() {
    if (!progressLine_)
        return;
    progressLine_->setPercent(hooks_.currentProgressPercent ? hooks_.currentProgressPercent() : 0);
    // A reading of 0.85 is drawn as 0.8 and polling ends; the last fifth is left for goingAgain
    // after a success.
    if (progressLine_->percent() >= kProgressCeiling) {
        stopTimer();
        progressLine_->setPercent(kProgressCeiling);
    }
}

void ExpertSyncPanel::contactInfoSuccess() {
    stopTimer();
    // Frozen here so that goingAgain takes equal steps while the percent itself grows.
    finishPrecent_ = progressLine_ ? progressLine_->percent() : 0;
    if (progressLine_)
        startTimer(kGoingAgainInterval, &ExpertSyncPanel::goingAgain);
    // Start, success, start count 1, 2, 3: the block scheduled by the success holds 2, finds 3 and
    // leaves the new sync alone.
    const unsigned generation = ++generation_;
    auto weak = ui::alive(this);
    foundation::DispatchQueue::main()->asyncAfter(seconds(kContentBackDelay), [weak, generation] {
        auto self = weak.lock();
        // A sync that started meanwhile keeps its panel.
        if (!self || self->generation_ != generation)
            return;
        self->stopTimer();
        self->showPanel(false);
        if (self->hooks_.reload)
            self->hooks_.reload();
    });
}

// Each tick adds an eighth of what was left at the success. From 0.8 that is 0.025 a tick; from
// any start below 1 it takes eight ticks, about 0.8 s, so the ring is full before the content
// returns at 1 s.
void ExpertSyncPanel::goingAgain() {
    if (!progressLine_)
        return;
    progressLine_->setPercent(progressLine_->percent() + (1 - finishPrecent_) * 0.125);
    // Eight additions of a rounded step can end just under 1, so a small tolerance counts as full
    // and the percent is then set to exactly 1.
    if (progressLine_->percent() >= 1 - 1e-9) {
        stopTimer();
        progressLine_->setPercent(1);
    }
}

void ExpertSyncPanel::contactInfoError() {
    stopTimer();
    showPanel(false);
    if (hooks_.toast)
        hooks_.toast(foundation::localizedString(
            "服务器或网络异常,无法同步专家信息。请稍后再试，或联系系统管理人员。"));
}

void ExpertSyncPanel::appear(bool isContactLoading) {
    if (isContactLoading) {
        JsonContactInfoBackSynStart();
        return;
    }
    showPanel(false);
    stopTimer();
}

void ExpertSyncPanel::layout(const ui::Rect& frame) {
    view_->setFrame(frame);
    layoutRing();
}

// The ring's frame is in the panel's own coordinates. For bounds of 320 by 396 the side is 160, x
// is (320 - 160) / 2 = 80 and y is 198 - 80 + 20 = 138.
void ExpertSyncPanel::layoutRing() {
    if (!progressLine_)
        return;
    const ui::Rect b = view_->bounds();
    const double side = b.width() / 2;
    progressLine_->setFrame({(b.width() - side) / 2, b.height() / 2 - b.width() / 4 + 20, side, side});
}

void ExpertSyncPanel::stopTimer() {
    if (timer_)
        timer_->invalidate();
    timer_.reset();
}

// Replaces whatever timer runs, so going and goingAgain never both drive the ring. The timer
// repeats until a tick or another method stops it.
void ExpertSyncPanel::startTimer(double interval, void (ExpertSyncPanel::*tick)()) {
    stopTimer();
    auto weak = ui::alive(this);
    timer_ = foundation::Timer::scheduled(seconds(interval), true, [weak, tick](foundation::Timer&) {
        if (auto self = weak.lock())
            ((*self).*tick)();
    });
}

// Keeps the panel and the content opposite: one is hidden when the other shows. If the content is
// already gone, only the panel's view changes.
void ExpertSyncPanel::showPanel(bool shown) {
    view_->setHidden(!shown);
    if (auto content = content_.lock())
        content->setHidden(shown);
}

}  // namespace experts
