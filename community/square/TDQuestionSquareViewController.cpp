/*
 * Builds a two-segment bar over a pager and keeps the selected segment, the green underline and
 * the page shown in step. A tap goes through changeSelectPage, which marks the segment and then
 * turns the pager; a swipe comes back from the pager as a page index and marks the segment. Both
 * paths end in select. Segments, lists and pages share one index, so their order has to agree.
 */
#include "community/square/TDQuestionSquareViewController.h"

#include "community/CommunityViews.h"
#include "community/square/TDSquareListViewController.h"
#include "platform/ui/Alive.h"
#include "platform/ui/Screen.h"

namespace community {

namespace {
const ui::Color kGreen = ui::Color::rgb255(50, 201, 149);
}

TDQuestionSquareViewController::TDQuestionSquareViewController(CommunityContext context)
    : context_(context.resolved()) {}

TDQuestionSquareViewController::~TDQuestionSquareViewController() = default;

std::shared_ptr<TDSquareListViewController> TDQuestionSquareViewController::latestVCWithType(
    unsigned type) {
    return TDSquareListViewController::initWithType(type, context_);
}

// Null for a negative index, for one past the last list, and before viewDidLoad has filled lists_.
TDSquareListViewController* TDQuestionSquareViewController::list(int index) const {
    return index >= 0 && index < static_cast<int>(lists_.size()) ? lists_[static_cast<std::size_t>(index)].get()
                                                                 : nullptr;
}

void TDQuestionSquareViewController::loadView() {
    setView(makeScreenRoot(ui::Color::white()));
}

void TDQuestionSquareViewController::viewDidLoad() {
    setExtendsUnderTopBar(false);
    const double width = view()->bounds().width();
    titleLabelView_ = std::make_shared<ui::View>(ui::Rect{0, 0, width, kBarHeight});
    titleLabelView_->setBackgroundColor(ui::Color::lightGray());
    titleLabelView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    // The page owns the buttons and the buttons keep their actions, so a strong pointer in an
    // action would keep the page alive for good.
    auto weak = ui::alive(this);
    int index = 0;
    for (const char* title : {"最新动态", "最热讨论"}) {
        auto button = std::make_shared<ui::Button>(ui::Rect{index * width / 2, 0, width / 2, 38});
        button->setTitle(title);
        button->setTitleColor(ui::Color::rgb255(89, 89, 89));
        button->setTitleColor(kGreen, ui::ControlState::Selected);
        button->setBackgroundColor(ui::Color::white());
        button->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control& sender) {
            if (auto page = weak.lock())
                page->changeSelectPage(static_cast<ui::Button&>(sender));
        });
        titleLabelView_->addSubview(button);
        btns_.push_back(button);
        ++index;
    }
    btns_[0]->setSelected(true);
    // A plain pointer will do, as btns_ holds the buttons for as long as the page lives.
    currentBtn_ = btns_[0].get();
    lineView_ = std::make_shared<ui::View>(ui::Rect{0, 38, width / 2, 2});
    lineView_->setBackgroundColor(kGreen);
    titleLabelView_->addSubview(lineView_);
    view()->addSubview(titleLabelView_);

    // Same order as the titles above: type 0 under the first segment, type 1 under the second.
    lists_ = {latestVCWithType(0), latestVCWithType(1)};
    sdVC_ = std::make_shared<ScrollDisplayController>(
        std::vector<std::shared_ptr<ui::ViewController>>(lists_.begin(), lists_.end()));
    sdVC_->setAutoCycle(false);
    sdVC_->setShowPageControl(false);
    sdVC_->setCanCycle(false);
    // shared_from_this needs a page that a shared_ptr already owns.
    sdVC_->setDelegate(std::static_pointer_cast<ScrollDisplayControllerDelegate>(
        std::static_pointer_cast<TDQuestionSquareViewController>(shared_from_this())));
    addChildViewController(sdVC_);
    sdVC_->view()->setFrame({0, kBarHeight, width, view()->bounds().height() - kBarHeight});
    sdVC_->view()->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                       ui::Autoresizing::FlexibleHeight);
    view()->addSubview(sdVC_->viewShared());
}

void TDQuestionSquareViewController::select(ui::Button& button) {
    if (currentBtn_)
        currentBtn_->setSelected(false);
    button.setSelected(true);
    currentBtn_ = &button;
    const ui::Rect b = button.frame();
    // On a page 400 wide the second button is {200, 0, 200, 38}, so the line goes to {200, 38,
    // 200, 2} and ends at the bar's height of 40.
    lineView_->setFrame({b.x(), b.y() + b.height(), b.width(), 2});
}

void TDQuestionSquareViewController::changeSelectPage(ui::Button& button) {
    // A tap on the current segment stops here and does not ask the pager to turn.
    if (&button == currentBtn_)
        return;
    select(button);
    for (std::size_t i = 0; i < btns_.size(); ++i) {
        if (btns_[i].get() == &button)
            sdVC_->setCurrentPage(static_cast<int>(i));
    }
}

void TDQuestionSquareViewController::scrollDisplayViewControllerCurrentIndex(ScrollDisplayController&,
                                                                             int index) {
    if (index >= 0 && index < static_cast<int>(btns_.size()))
        select(*btns_[static_cast<std::size_t>(index)]);
}

}  // namespace community
