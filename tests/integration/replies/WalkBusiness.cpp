// The business opportunities and the project circles: a new opportunity
// raised in its form, the business list with its closed page and an
// opportunity's track, the leader's invitations, the found page's strip of
// projects; the raiser's shard.

#include <memory>
#include <string>

#include "app/MySingleton.h"
#include "business/BusinessServer.h"
#include "business/forms/TDNPBusinessViewController.h"
#include "business/list/TDBusinessListViewController.h"
#include "business/track/TDBusHistoryViewController.h"
#include "platform/foundation/JsonText.h"
#include "processes/found/TDFoundViewController.h"
#include "shell/AppBusinessScreens.h"
#include "tests/integration/replies/ReplyWalk.h"

namespace integration::walk {

namespace {

using foundation::Json;

void raise(Walk& walk) {
    walk.present(shell::makeNewBusiness(walk.app()));
    auto* form = walk.awaitTop<business::TDNPBusinessViewController>("the new opportunity");
    if (!form)
        return;
    walk.settle();
    walk.takeAlerts();
    form->setRowText(0, "岭南科技");
    form->setRowText(1, "园区专线扩容");
    form->setRowText(2, "新建园区需要两条互联网专线");
    form->submit();
    walk.settle();
}

void list(Walk& walk) {
    walk.tab(3);
    auto screen = shell::makeBusinessList(walk.app(), {});
    auto* list = dynamic_cast<business::TDBusinessListViewController*>(screen.get());
    walk.push(screen);
    if (!list)
        return;
    walk.settle();
    list->clickDownToEnd(true);
    walk.settle();
    std::string id;
    for (const Json& row : list->uncloseTableView()->businessItemArray())
        id = foundation::jsonMemberTextOr(row, "BUSINESS_ID");
    auto track = std::make_shared<business::TDBusHistoryViewController>(
        walk.app(), business::BusinessServer::jsonRpc());
    track->businessId = id.empty() ? "B1" : id;
    walk.push(track);
    walk.settle();
}

void invitations(Walk& walk) {
    walk.tab(3);
    walk.push(shell::makeInviteList(walk.app(), false));
    walk.settle();
}

void projects(Walk& walk) {
    auto* nav = walk.tab(3);
    auto* found = nav ? dynamic_cast<processes::TDFoundViewController*>(nav->topViewController())
                      : nullptr;
    if (!found)
        return;
    found->loadProjectList();
    walk.settle();
}

}  // namespace

void addBusinessScenes(std::vector<Scene>& scenes) {
    scenes.push_back({"a new opportunity raised", 4, {"TDaddNBBusiness"}, raise,
                      nullptr});
    scenes.push_back({"the business list and a track", 4, {"TDBusinessList", "TDBusinessHistory"},
                      list, nullptr});
    scenes.push_back({"the leader's invitations", 4, {"TDInviteList"}, invitations, nullptr});
    scenes.push_back({"the found page's projects", 4, {"TDGetItemList"}, projects, nullptr});
}

}  // namespace integration::walk
