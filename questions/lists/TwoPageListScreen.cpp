/*
 * Builds the segment bar and the pager, and keeps the marked half, the scroll position and
 * currentPage_ in step. A tap marks its half and starts an animated scroll; the pager's scroll
 * reports then update currentPage_, and they mark a half only while a finger is dragging. Index 0
 * is the open side and 1 the closed side in all the paired arrays. loadView makes the bar and an
 * empty pager, and the two list pages are created on demand by page(), at the latest when
 * updateAllSubViewFrame lays everything out.
 */
#include "questions/lists/TwoPageListScreen.h"

#include <cmath>

#include "platform/ui/Alive.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "ui/controls/NavigationBarStyle.h"

namespace questions {

TwoPageListScreen::TwoPageListScreen(ListPageContext context, int openKind, int closedKind,
                                     std::string openName, std::string closedName)
    : context_(withDefaults(std::move(context))),
      kinds_{openKind, closedKind},
      captions_{std::move(openName), std::move(closedName)} {
    setExtendsUnderTopBar(false);
}

TwoPageListScreen::~TwoPageListScreen() {
    // The pager holds a plain pointer to this screen as its delegate and is shared, so it could
    // outlive the screen; clearing the pointer stops later scroll reports from reaching a
    // destroyed object.
    if (pager_)
        pager_->setDelegate(nullptr);
}

void TwoPageListScreen::loadView() {
    // A starting size only; updateAllSubViewFrame computes the real frames from the root's bounds.
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, 320, 504});
    root->setBackgroundColor(ui::Color::rgb255(242, 242, 242));
    root->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    segmentMainView_ = std::make_shared<ui::View>(ui::Rect{0, 0, 320, kSegmentHeight});
    segmentMainView_->setBackgroundColor(ui::Color::white());
    root->addSubview(segmentMainView_);
    auto weak = ui::alive(this);
    for (int half = 0; half < 2; ++half) {
        auto button = std::make_shared<ui::Button>();
        // The button is owned by the screen's own views, so the action holds the screen weakly; a
        // strong reference would form a cycle and keep the screen alive.
        button->addAction(ui::ControlEvent::TouchUpInside, [weak, half](ui::Control&) {
            if (auto screen = weak.lock())
                half == 0 ? screen->unCloseBtnAction(true) : screen->closeBtnAction(true);
        });
        names_[half] = std::make_shared<ui::Label>();
        names_[half]->setText(captions_[half]);
        names_[half]->setTextAlignment(ui::TextAlignment::Center);
        names_[half]->setFont(ui::Font::system(15));
        // The label and the line lie on top of the button, so they must let touches through for
        // the tap to reach it.
        names_[half]->setUserInteractionEnabled(false);
        lines_[half] = std::make_shared<ui::View>();
        lines_[half]->setBackgroundColor(kSelectedColor);
        lines_[half]->setUserInteractionEnabled(false);
        button->addSubview(names_[half]);
        button->addSubview(lines_[half]);
        halves_[half] = button;
        segmentMainView_->addSubview(button);
    }
    contentView_ = std::make_shared<ui::View>();
    pager_ = std::make_shared<ui::ScrollView>();
    pager_->setPagingEnabled(true);
    pager_->setShowsHorizontalScrollIndicator(false);
    pager_->setBounces(false);
    pager_->setDelegate(this);
    contentView_->addSubview(pager_);
    root->addSubview(contentView_);
    setView(root);
    // Marks the open half without scrolling, as the pager has no size yet.
    unCloseBtnAction(false);
    currentPage_ = 0;
}

void TwoPageListScreen::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    auto* nav = navigationController();
    // As the first screen of its navigation controller there is nothing to go back to, so no back
    // button is set.
    if (!nav || nav->viewControllers().empty() || nav->viewControllers().front().get() == this)
        return;
    // Opened over another screen: the app's back button takes it away.
    auto weak = ui::alive(this);
    navstyle::setLeftBarButtonItem(
        navigationItem(), "RPW_back.png", "RPW_back_press.png",
        [weak] {
            auto screen = weak.lock();
            if (auto* nav = screen ? screen->navigationController() : nullptr)
                nav->popViewController(true);
        },
        20, 20);
}

// Returns the page of a half, making it on the first call. The slot is filled before
// initWithMsgListType receives this screen as host, so a callback that asks for the same page
// finds it instead of building a second one.
TDQueAndShortContentView& TwoPageListScreen::page(int half) {
    auto& slot = half == 0 ? unClosePage_ : closePage_;
    if (!slot) {
        slot = TDQueAndShortContentView::loadFromLayout(context_);
        slot->setFrame(pager_ ? ui::Rect{half * pager_->bounds().width(), 0,
                                         pager_->bounds().width(), pager_->bounds().height()}
                              : ui::Rect{});
        slot->initWithMsgListType(kinds_[half], *this);
        if (pager_)
            pager_->addSubview(slot);
    }
    return *slot;
}

TDQueAndShortContentView& TwoPageListScreen::contentUnCloseView() { return page(0); }
TDQueAndShortContentView& TwoPageListScreen::contentCloseView() { return page(1); }

// Must run whenever the root's size changes. With a root of 320 x 504 each half is 160 wide, its
// label 38 high with the 2 point line below, and the pager is 320 x 464 with content 640 wide.
// Calling page() here also creates any list page not made so far.
void TwoPageListScreen::updateAllSubViewFrame() {
    auto* root = view();
    const double width = root->bounds().width();
    const double half = width / 2;
    segmentMainView_->setFrame({0, 0, width, kSegmentHeight});
    for (int i = 0; i < 2; ++i) {
        halves_[i]->setFrame({i * half, 0, half, kSegmentHeight});
        names_[i]->setFrame({0, 0, half, kSegmentHeight - 2});
        lines_[i]->setFrame({0, kSegmentHeight - 2, half, 2});
    }
    const double height = root->bounds().height() - kSegmentHeight;
    contentView_->setFrame({0, kSegmentHeight, width, height});
    pager_->setFrame({0, 0, width, height});
    pager_->setContentSize({width * 2, height});
    for (int i = 0; i < 2; ++i) {
        auto& p = page(i);
        p.setFrame({i * width, 0, width, height});
    }
    // Keeps the shown page in place after a width change.
    pager_->setContentOffset({static_cast<double>(currentPage_) * width, 0});
}

// Changes the look of the bar only; scrolling and currentPage_ are left to the callers.
void TwoPageListScreen::select(int half) {
    for (int i = 0; i < 2; ++i) {
        lines_[i]->setHidden(i != half);
        names_[i]->setTextColor(i == half ? kSelectedColor : ui::Color::black());
    }
}

// Does not touch currentPage_; scrollViewDidScroll updates it as the animation passes the middle.
void TwoPageListScreen::unCloseBtnAction(bool scroll) {
    select(0);
    if (scroll && pager_)
        pager_->setContentOffset({0, 0}, true);
}

void TwoPageListScreen::closeBtnAction(bool scroll) {
    select(1);
    if (scroll && pager_)
        pager_->setContentOffset({pager_->bounds().width(), 0}, true);
}

void TwoPageListScreen::resetUnClose(bool animated) {
    select(0);
    // Recorded at once instead of waiting for a scroll report, which may not come if the pager is
    // already at the open page.
    currentPage_ = 0;
    if (pager_)
        pager_->setContentOffset({0, 0}, animated);
}

void TwoPageListScreen::scrollViewDidScroll(ui::ScrollView& pager) {
    const double width = pager.bounds().width();
    // Before layout the width is zero and the division below would have no meaning.
    if (width <= 0)
        return;
    // The nearer page counts as shown: at width 320 an offset of 150 rounds to page 0 and 170 to
    // page 1.
    const auto shown = static_cast<std::int64_t>(std::lround(pager.contentOffset().x / width));
    if (shown == currentPage_)
        return;
    currentPage_ = shown;
    // Scrolls started by code end here, because the caller that started them has already marked
    // the half.
    if (!pager.isDragging())
        return;
    if (shown == 0)
        select(0);
    else if (shown == 1)
        select(1);
}

}  // namespace questions
