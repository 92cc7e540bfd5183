#include "questions/lists/TDExpertListViewController.h"

#include "app/ListNewMessage.h"
#include "app/RoomIdPrefixes.h"
#include "chat/parts/TextValue.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Alive.h"
#include "platform/ui/NavigationController.h"
#include "store/messages/IMDBAction.h"
#include "ui/controls/NavigationBarStyle.h"

namespace questions {

using foundation::Json;

TDExpertListViewController::TDExpertListViewController(ListPageContext context)
    : TwoPageListScreen(std::move(context), kOpenExpertGroups, kClosedExpertGroups, "进行中",
                        "已关闭") {
    setTitle("专家");
    setHidesBottomBarWhenPushed(true);
}

TDExpertListViewController::~TDExpertListViewController() { removeNotificationForTD(); }

void TDExpertListViewController::viewDidLoad() {
    TwoPageListScreen::viewDidLoad();
    hasLoaded_ = true;
}

void TDExpertListViewController::viewWillAppear(bool animated) {
    TwoPageListScreen::viewWillAppear(animated);
    if (auto* nav = navigationController())
        navstyle::setNavigationBGImage(*nav->navigationBar());
    addNotificationForTD();
    updateAllSubViewFrame();
}

void TDExpertListViewController::viewDidAppear(bool animated) {
    TwoPageListScreen::viewDidAppear(animated);
    if (hasLoaded_) {
        hasLoaded_ = false;
        contentUnCloseView().reloadTableView();
        contentCloseView().reloadTableView();
        return;
    }
    contentUnCloseView().refreshDataList();
    contentCloseView().refreshDataList();
}

void TDExpertListViewController::viewWillDisappear(bool animated) {
    TwoPageListScreen::viewWillDisappear(animated);
    removeNotificationForTD();
}

void TDExpertListViewController::addNotificationForTD() {
    removeNotificationForTD();
    auto* center = context().center;
    using Self = TDExpertListViewController;
    center->addObserver(this, "ListNewMessage", ui::whileAlive(this, [](Self& self, const foundation::Notification& n) {
                            for (const auto& object : app::listNewMessageObjects(n))
                                self.ListNewMessage(object);
                        }));
    center->addObserver(this, "gotoInfoFromMyGuoupsView",
                        ui::whileAlive(this, [](Self& self, const foundation::Notification& n) {
                            self.gotoInfoFromMyGuoupsView(n.object);
                        }));
}

void TDExpertListViewController::removeNotificationForTD() {
    if (context().center)
        context().center->removeObserver(this);
}

void TDExpertListViewController::ListNewMessage(const Json& object) {
    const auto room = foundation::jsonText(foundation::jsonElement(object, 1));
    const auto mode = foundation::jsonText(foundation::jsonElement(object, 0));
    if (!room || !mode) {
        contentUnCloseView().reloadTableView();
        contentCloseView().reloadTableView();
        return;
    }
    if (room->starts_with(kWorkRoomFamilyPreStr))
        return;  // question, short-process and project rooms have their own lists
    auto db = context().store();
    const std::string style =
        db ? chatparts::textOf(db->GetOneQueListInfoByModeAndJID(*mode, *room).mStyle) : "";
    if (style == "1003") {
        contentUnCloseView().refreshDataList();
        contentCloseView().refreshDataList();
        return;
    }
    contentUnCloseView().reloadTableView(*room);
    contentCloseView().reloadTableView(*room);
}

void TDExpertListViewController::gotoInfoFromMyGuoupsView(const Json& object) {
    const auto room = foundation::jsonText(foundation::jsonElement(object, 0));
    const auto mode = foundation::jsonText(foundation::jsonElement(object, 1));
    if (!room || !mode)
        return;
    if (auto* nav = navigationController())
        nav->popToViewController(this, false);
    contentUnCloseView().gotoIMInfoView(*room, *mode, "");
}

}  // namespace questions
