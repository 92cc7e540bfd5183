#include "processes/lists/TDShortProListViewController.h"

#include "app/ListNewMessage.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Alive.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "processes/ShortProRecord.h"
#include "processes/lists/TDShortProViewController.h"
#include "store/messages/IMDBAction.h"
#include "ui/controls/NavigationBarStyle.h"

namespace processes {

using foundation::Json;

TDShortProListViewController::TDShortProListViewController(questions::ListPageContext context)
    : TwoPageListScreen(std::move(context), questions::kOpenShortProcesses,
                        questions::kClosedShortProcesses, "未结案", "已结案") {
    setTitle("流程");
    setHidesBottomBarWhenPushed(true);
}

TDShortProListViewController::~TDShortProListViewController() {
    context().center->removeObserver(this);
}

void TDShortProListViewController::viewDidLoad() {
    TwoPageListScreen::viewDidLoad();
    hasLoaded_ = true;
    auto weak = ui::alive(this);
    navstyle::setLeftBarButtonItem(
        navigationItem(), "RPW_back.png", "RPW_back_press.png",
        [weak] {
            auto s = weak.lock();
            if (auto* nav = s ? s->navigationController() : nullptr)
                nav->popViewController(true);
        },
        20, 20);
    // The single list of the open processes, the one a tab may hold.
    navigationItem().setRightBarButtonItem(std::make_shared<ui::BarButtonItem>(
        "列表", ui::BarButtonItem::Style::Plain, [weak](ui::BarButtonItem&) {
            auto s = weak.lock();
            auto* nav = s ? s->navigationController() : nullptr;
            if (!nav)
                return;
            auto single = std::make_shared<TDShortProViewController>(s->context());
            // Pushed here rather than a tab's root: it leaves by the app's own
            // back picture, as every other pushed screen does.
            auto weakSingle = ui::alive(single.get());
            navstyle::setLeftBarButtonItem(
                single->navigationItem(), "RPW_back.png", "RPW_back_press.png",
                [weakSingle] {
                    auto screen = weakSingle.lock();
                    if (auto* stack = screen ? screen->navigationController() : nullptr)
                        stack->popViewController(true);
                },
                20, 20);
            nav->pushViewController(std::move(single), true);
        }));
}

void TDShortProListViewController::viewWillAppear(bool animated) {
    TwoPageListScreen::viewWillAppear(animated);
    if (auto* nav = navigationController())
        navstyle::setNavigationBGImage(*nav->navigationBar());
    context().center->removeObserver(this, kListNewMessage);
    context().center->addObserver(this, kListNewMessage,
                                  ui::whileAlive(this, [](TDShortProListViewController& self,
                                                          const foundation::Notification& n) {
                                      for (const auto& object : app::listNewMessageObjects(n))
                                          self.ListNewMessage(object);
                                  }));
    updateAllSubViewFrame();
}

void TDShortProListViewController::viewDidAppear(bool animated) {
    TwoPageListScreen::viewDidAppear(animated);
    if (isResetUnClose_) {
        resetUnClose(true);
        isResetUnClose_ = false;
    }
    if (hasLoaded_) {
        hasLoaded_ = false;
        reloadBoth();
    } else {
        refreshBoth();
    }
}

void TDShortProListViewController::viewWillDisappear(bool animated) {
    TwoPageListScreen::viewWillDisappear(animated);
    context().center->removeObserver(this, kListNewMessage);
}

void TDShortProListViewController::reloadBoth() {
    contentCloseView().reloadTableView();
    contentUnCloseView().reloadTableView();
}

void TDShortProListViewController::refreshBoth() {
    contentCloseView().refreshDataList();
    contentUnCloseView().refreshDataList();
}

void TDShortProListViewController::ListNewMessage(const Json& object) {
    if (!object.is_array() || object.empty()) {
        reloadBoth();
        return;
    }
    const auto room = foundation::jsonText(foundation::jsonElement(object, 1));
    if (!room || !isShortProRoom(*room))
        return;
    auto db = context().store ? context().store() : IMDBAction::instance();
    const auto top = db ? db->getTopMessageJID(*room, "room") : std::nullopt;
    if (top && top->mStyle.value_or("") == kShortProNoticeStyle)
        refreshBoth();
    else
        reloadBoth();
}

}  // namespace processes
