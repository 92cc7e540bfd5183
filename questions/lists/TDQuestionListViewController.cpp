#include "questions/lists/TDQuestionListViewController.h"

#include "app/ListNewMessage.h"
#include "app/MySingletonTDQuestion.h"
#include "chat/parts/TextValue.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/JsonText.h"
#include "platform/ui/Alive.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "questions/latest/TDMsgInfoViewController.h"
#include "questions/lists/QuestionNotices.h"
#include "store/messages/IMDBAction.h"
#include "ui/controls/NavigationBarStyle.h"

namespace questions {

using foundation::Json;

TDQuestionListViewController::TDQuestionListViewController(ListPageContext context)
    : TwoPageListScreen(std::move(context), kOpenQuestions, kClosedQuestions, "未结案", "已结案") {
    setTitle("问题");
    setHidesBottomBarWhenPushed(true);
}

TDQuestionListViewController::~TDQuestionListViewController() {
    context().center->removeObserver(this);
}

void TDQuestionListViewController::viewDidLoad() {
    TwoPageListScreen::viewDidLoad();
    isNeedRefresh_ = false;
    isResetUnClose_ = false;
    hasLoaded_ = true;
    using Self = TDQuestionListViewController;
    navigationItem().setRightBarButtonItem(std::make_shared<ui::BarButtonItem>(
        "最新消息", ui::BarButtonItem::Style::Plain,
        ui::whileAlive(this, [](Self& self, ui::BarButtonItem&) { self.showLatestMessages(); })));
    context().center->addObserver(
        this, "NotifyChangePhoneNum",
        ui::whileAlive(this, [](Self& self, const foundation::Notification&) { self.isNeedRefresh_ = true; }));
}

void TDQuestionListViewController::showLatestMessages() {
    MsgInfoContext latest;
    latest.files.app = context().app;
    latest.store = context().store;
    latest.center = context().center;
    presentViewController(
        std::make_shared<ui::NavigationController>(std::make_shared<TDMsgInfoViewController>(std::move(latest))),
        true);
}

void TDQuestionListViewController::viewWillAppear(bool animated) {
    TwoPageListScreen::viewWillAppear(animated);
    if (auto* nav = navigationController())
        navstyle::setNavigationBGImage(*nav->navigationBar());
    refreshList_.clear();
    context().center->removeObserver(this, "ListNewMessage");
    context().center->addObserver(this, "ListNewMessage",
                                  ui::whileAlive(this, [](TDQuestionListViewController& self,
                                                          const foundation::Notification& n) {
                                      for (const auto& object : app::listNewMessageObjects(n))
                                          self.ListNewMessage(object);
                                  }));
    updateAllSubViewFrame();
}

void TDQuestionListViewController::viewDidAppear(bool animated) {
    TwoPageListScreen::viewDidAppear(animated);
    if (isResetUnClose_) {
        resetUnClose(false);
        isResetUnClose_ = false;
    }
    if (hasLoaded_) {
        const std::int64_t unread =
            contentCloseView().reloadTableView() + contentUnCloseView().reloadTableView();
        // The tab's badge counts more than the pages know: they are stale.
        const std::string badge = navigationController()
                                      ? navigationController()->tabBarItem().badgeValue()
                                      : tabBarItem().badgeValue();
        if (chatparts::integerValue(std::string_view(badge)) > unread)
            refreshBoth();
    } else {
        refreshBoth();
    }
    hasLoaded_ = false;
    isNeedRefresh_ = false;
}

void TDQuestionListViewController::viewWillDisappear(bool animated) {
    TwoPageListScreen::viewWillDisappear(animated);
    context().center->removeObserver(this, "ListNewMessage");
}

void TDQuestionListViewController::viewDidDisappear(bool animated) {
    TwoPageListScreen::viewDidDisappear(animated);
    if (hasPages()) {
        contentUnCloseView().cacheMsgList();
        contentCloseView().cacheMsgList();
    }
}

void TDQuestionListViewController::reloadBoth() {
    contentUnCloseView().reloadTableView();
    contentCloseView().reloadTableView();
}

void TDQuestionListViewController::refreshBoth() {
    contentCloseView().refreshDataList();
    contentUnCloseView().refreshDataList();
}

void TDQuestionListViewController::ListNewMessage(const Json& object) {
    const auto mode = foundation::jsonText(foundation::jsonElement(object, 0));
    const auto room = foundation::jsonText(foundation::jsonElement(object, 1));
    if (!mode || !room) {
        reloadBoth();
        return;
    }
    if (!MySingletonTDQuestion::isQuestionRoomID(*room))
        return;
    refreshList_.push_back({*room, *mode});
    foundation::DispatchQueue::main()->asyncAfter(
        std::chrono::milliseconds(static_cast<int>(kStatusCheckDelaySeconds * 1000)),
        ui::whileAlive(this, [](TDQuestionListViewController& self) {
            if (!self.refreshList_.empty())
                self.refreshWhenQuestionStatusChanged();
        }));
}

void TDQuestionListViewController::refreshWhenQuestionStatusChanged() {
    auto db = context().store();
    const auto changes = std::move(refreshList_);
    refreshList_.clear();
    for (const RoomChange& change : changes) {
        if (db && isQuestionStatusChanged(*db, change.roomjid, change.mode)) {
            refreshBoth();
            return;
        }
    }
    reloadBoth();
}

}  // namespace questions
