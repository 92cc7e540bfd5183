// The project room's title and bar buttons: the task list and the project's
// detail, the stage strip or the progress card that the title's tap drops.

#include "chat/screen/project/ICTIMViewController.h"

#include <chrono>

#include "app/MySingleton.h"
#include "chat/screen/project/BusinessProgressCell.h"
#include "chat/screen/project/ProjectRoomTables.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/Alive.h"
#include "platform/ui/Animator.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Overlay.h"
#include "platform/ui/Screen.h"

namespace {

constexpr double kPressHeight = 140;
// From the room's opening to the drop of the strip or the card.
constexpr std::chrono::milliseconds kDropDelay{500};

}  // namespace

void ICTIMViewController::addNaviBarButtonItems() {
    titleView_ = std::make_shared<BarTitleView>(shared_from_this());
    titleView_->setDelegate(this);
    titleView_->setIsTapEnabled(false);
    titleView_->setIconImage(media::ImageResources::shared().imageNamed("bar-icon.png"));
    titleView_->setClipsToBounds(true);
    titleView_->setTitleString(opening_.otherName, false);
    navigationItem().setTitleView(titleView_);

    const auto alive = ui::alive(this);
    auto button = [alive](const char* image, ui::Rect frame,
                          void (ICTIMViewController::*action)()) {
        auto b = std::make_shared<ui::Button>(frame);
        b->setImage(media::ImageResources::shared().imageNamed(image));
        b->addAction(
            ui::ControlEvent::TouchUpInside,
            alive.bind([action](ICTIMViewController& self, ui::Control&) { (self.*action)(); }));
        return std::make_shared<ui::BarButtonItem>(b);
    };
    navigationItem().setLeftBarButtonItem(button("RPW_back.png", {0, 0, 20, 20}, &ICTIMViewController::backAction));
    // Laid out from the right edge: the task list outermost.
    navigationItem().setRightBarButtonItems(
        {button("td_task_list", {0, 0, 30, 40}, &ICTIMViewController::pushToTaskListView),
         button("td_item_detail", {0, 0, 30, 40}, &ICTIMViewController::pushToItemDetailView)});
}

void ICTIMViewController::push(std::shared_ptr<ui::ViewController> screen) {
    auto* nav = navigationController();
    if (!screen || !nav)
        return;
    if (core_)
        core_->putAway();
    nav->pushViewController(std::move(screen), true);
}

void ICTIMViewController::pushToTaskListView() {
    if (deps_.links.makeTaskList)
        push(deps_.links.makeTaskList(opening_.imCircleId));
}

void ICTIMViewController::pushToItemDetailView() {
    if (deps_.links.makeItemDetail)
        push(deps_.links.makeItemDetail(opening_.imCircleId));
}

void ICTIMViewController::openTaskDetail(const std::string& taskId, const std::string& stage) {
    if (deps_.links.makeTaskDetail && !taskId.empty())
        push(deps_.links.makeTaskDetail(taskId, stage));
}

bool ICTIMViewController::usesStageStrip() const {
    return opening_.businessType == "0" && deps_.stageStrip;
}

// Made out of sight above the list, white with a green frame.
ProjectStageStrip& ICTIMViewController::stageStrip() {
    if (!statusView_) {
        const double width = ui::Screen::main().bounds().width();
        statusView_ = deps_.stageStrip({10, -kPressHeight, width - 20, kStageStripHeight});
        statusView_->setBackgroundColor(ui::Color::white());
        statusView_->setCornerRadius(5);
        statusView_->setBorderWidth(2);
        statusView_->setBorderColor(ui::Color::rgb255(52, 200, 148));
        statusView_->setClipsToBounds(true);
        statusView_->setHidden(true);
        ui::setOverlaysAnything(*statusView_);
        view()->addSubview(statusView_);
    }
    return *statusView_;
}

void ICTIMViewController::enableTitleTap() {
    if (!titleView_)
        return;
    titleView_->setIsTapEnabled(true);
    titleView_->setTitleString(opening_.otherName, false);
}

// The stage strip drops down once, stays two seconds and rises; the
// title's tap works from then on. While it is down the list begins under it.
void ICTIMViewController::dropStageStripOnce() {
    const double width = ui::Screen::main().bounds().width();
    stageStrip();
    auto strip = statusView_;
    strip->setStatusForView(opening_.itemStatus);
    strip->setHidden(false);
    view()->bringSubviewToFront(strip.get());
    const auto alive = ui::alive(this);
    chatcore::ChatCore* core = core_.get();
    stageStripDown_ = true;
    const double downTop = listTopWith(statusBand_, true);
    ui::Animator::animate(
        1.0, 0, ui::Animator::Curve::EaseInOut,
        [strip, width, core, downTop] {
            strip->setFrame({10, kStageStripTop, width - 20, kStageStripHeight});
            if (core)
                core->setListTop(downTop);
        },
        alive.bind([alive, strip, width](ICTIMViewController& self, bool) {
            self.isShowStatusView_ = true;
            chatcore::ChatCore* core = self.core_.get();
            self.stageStripDown_ = false;
            const double upTop = self.listTopWith(self.statusBand_, false);
            ui::Animator::animate(
                0.6, 2.0, ui::Animator::Curve::EaseInOut,
                [strip, width, core, upTop] {
                    strip->setFrame({10, -kPressHeight, width - 20, kStageStripHeight});
                    if (core)
                        core->setListTop(upTop);
                },
                alive.bind([strip](ICTIMViewController& later, bool) {
                    later.isShowStatusView_ = false;
                    strip->setHidden(true);
                    later.enableTitleTap();
                }));
        }));
}

// Down, the strip folds to no height on its way up; up, it is drawn again
// for the stage and comes down at full height.
void ICTIMViewController::toggleStageStrip() {
    const double width = view()->frame().width();
    stageStrip();
    auto strip = statusView_;
    const auto alive = ui::alive(this);
    const bool show = !isShowStatusView_;
    if (show) {
        strip->setStatusForView(opening_.itemStatus);
        strip->setHidden(false);
        view()->bringSubviewToFront(strip.get());
    }
    chatcore::ChatCore* core = core_.get();
    stageStripDown_ = show;
    const double listTop = listTopWith(statusBand_, show);
    ui::Animator::animate(
        0.5, 0, ui::Animator::Curve::EaseInOut,
        [strip, width, show, core, listTop] {
            strip->setFrame(show ? ui::Rect{10, kStageStripTop, width - 20, kStageStripHeight}
                                 : ui::Rect{10, -kPressHeight, width - 20, 0});
            if (core)
                core->setListTop(listTop);
        },
        alive.bind([strip, show](ICTIMViewController& self, bool) {
            self.isShowStatusView_ = show;
            strip->setHidden(!show);
        }));
    if (titleView_)
        titleView_->rotationAction();
}

// Half a second after the room opens, the stage strip or the progress card
// drops down once. Either is made only then: the room's first frame has
// nothing of it to build, lay out or draw.
void ICTIMViewController::addPressLineView() {
    foundation::DispatchQueue::main()->asyncAfter(
        kDropDelay, ui::alive(this).bind([](ICTIMViewController& self) {
            if (self.usesStageStrip())
                self.dropStageStripOnce();
            else
                self.dropPressLineViewOnce();
        }));
}

// The progress card drops down once; the title's tap works from then on.
void ICTIMViewController::dropPressLineViewOnce() {
    const double width = ui::Screen::main().bounds().width();
    if (!pressView_) {
        pressView_ = std::make_shared<BusinessPressView>(ui::Rect{0, -kPressHeight, width, kPressHeight});
        // A panel dropped from the title over whatever the room shows.
        ui::setOverlaysAnything(*pressView_);
        view()->addSubview(pressView_);
    }
    pressView_->beganToLayoutWithStatus(opening_.imCProjectState);
    pressView_->setHidden(false);
    view()->bringSubviewToFront(pressView_.get());
    const auto alive = ui::alive(this);
    auto card = pressView_;
    ui::Animator::animate(
        1.0, 0, ui::Animator::Curve::EaseInOut,
        [card, width] {
            card->setFrame({0, 0, width, kPressHeight});
        },
        alive.bind([alive, card, width](ICTIMViewController&, bool) {
            card->isShow = true;
            ui::Animator::animate(
                0.6, 2.0, ui::Animator::Curve::EaseInOut,
                [card, width] {
                    card->setFrame({0, -kPressHeight, width, kPressHeight});
                },
                alive.bind([card](ICTIMViewController& later, bool) {
                    card->isShow = false;
                    // Up, it would stand over the bar.
                    card->setHidden(true);
                    later.enableTitleTap();
                }));
        }));
}

void ICTIMViewController::barbtnAction() {
    if (usesStageStrip()) {
        toggleStageStrip();
        return;
    }
    if (!pressView_)
        return;
    const double width = ui::Screen::main().bounds().width();
    pressView_->beganToLayoutWithStatus(opening_.imCProjectState);
    pressView_->setHidden(false);
    view()->bringSubviewToFront(pressView_.get());
    auto card = pressView_;
    const bool show = !card->isShow;
    ui::Animator::animate(0.5, 0, ui::Animator::Curve::EaseInOut,
        [card, width, show] { card->setFrame({0, show ? 0 : -kPressHeight, width, kPressHeight}); },
        [card, show](bool) {
            card->isShow = show;
            card->setHidden(!show);
        });
    if (titleView_)
        titleView_->rotationAction();
}

