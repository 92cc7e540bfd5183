// The business opportunities and the project circles: a new opportunity
// raised in its form, the business list with its closed page and an
// opportunity's track, the leader's invitations, the found page's strip of
// projects; the raiser's shard.

#include <memory>
#include <string>
#include <vector>

#include "app/MySingleton.h"
#include "business/BusinessServer.h"
#include "business/detail/TDCircleBusinessDetailViewController.h"
#include "business/forms/BusinessFormScreen.h"
#include "business/forms/TDNPBusinessViewController.h"
#include "business/invite/TDInviteCell.h"
#include "business/invite/TDInviteDetailViewController.h"
#include "business/invite/TDInviteViewController.h"
#include "business/list/TDBusinessListViewController.h"
#include "business/track/TDBusHistoryViewController.h"
#include "platform/foundation/JsonText.h"
#include "processes/found/TDFoundViewController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/AlertWindow.h"
#include "shell/AppBusinessScreens.h"
#include "tests/integration/StackControl.h"
#include "tests/integration/replies/ReplyWalk.h"
#include "tests/integration/replies/WalkTaps.h"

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

// "商机单", pushed on the found page.
business::TDBusinessListViewController* businessList(Walk& walk) {
    walk.tab(3);
    auto screen = shell::makeBusinessList(walk.app(), {});
    auto* list = dynamic_cast<business::TDBusinessListViewController*>(screen.get());
    walk.push(screen);
    if (list)
        walk.settle();
    return list;
}

void list(Walk& walk) {
    auto* list = businessList(walk);
    if (!list)
        return;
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
    auto* found = foundPage(walk);
    if (!found)
        return;
    found->loadProjectList();
    walk.settle();
}

// The devserver's business control route, as the operator's side acts.
foundation::Json businessControl(const std::string& route, const Json& body) {
    httplib::Client client = controlClient();
    auto reply = client.Post("/_control/business/" + route, body.dump(), "application/json");
    return reply ? Json::parse(reply->body, nullptr, false) : Json();
}

// A new opportunity of the second service, raised on sound replies, taken
// on by its administrator and applied to finish: its raiser rates it.
std::string raiseToFinish(Walk& walk) {
    raise(walk);
    walk.reset();
    std::string id;
    business::BusinessServer::jsonRpc()->call(
        business::BusinessServer::Call::kHdBusinessList,
        {{"status", "2"}, {"page_no", "1"}, {"row_no", "9"}},
        [&](const Json& reply, const foundation::Status&) {
            id = foundation::jsonMemberTextOr(
                foundation::jsonElement(foundation::jsonMemberArray(reply, "CIRCLE_LIST"), 0), "BUSINESS_ID");
            if (id.empty())
                id = "-";
        });
    walk.expect([&] { return !id.empty(); }, "the raised opportunity");
    if (id.empty() || id == "-")
        return {};
    for (const char* step : {"handle", "apply_finish"})
        businessControl("step", {{"business_id", id}, {"step", step}});
    return id;
}

// From the list (read on sound replies, scrolled down to a first-service
// opportunity): that one's form, then the raised one's form, ended from its
// bar with the sheet's first level.
void formsAndEnd(Walk& walk, const std::string& raised) {
    auto* list = businessList(walk);
    if (!list)
        return;
    walk.takeAlerts();
    auto* page = list->uncloseTableView();
    auto firstService = [page] { return rowWhere(page->businessItemArray(), "SJ_TYPE", "1"); };
    auto raisedOne = [page, &raised] { return rowWhere(page->businessItemArray(), "BUSINESS_ID", raised); };
    for (int more = 0; more < 8 && firstService() < 0; ++more) {
        page->loadMore();
        walk.settle();
    }
    walk.expect([&] { return firstService() >= 0; }, "a first-service opportunity");
    walk.expect([&] { return raisedOne() >= 0; }, "the raised opportunity");
    // The two rows as shown when tapped: the list may read itself again,
    // bent, when it is back on top.
    std::vector<Json> tapped;
    for (const int row : {firstService(), raisedOne()})
        if (row >= 0)
            tapped.push_back(page->businessItemArray()[static_cast<std::size_t>(row)]);
    walk.bendFromHere();
    for (const Json& row : tapped) {
        if (!page->clickBusinessItemhandeleEvent)
            continue;
        page->clickBusinessItemhandeleEvent(row);
        auto* form = walk.awaitTop<business::BusinessFormScreen>("an opportunity's form");
        if (!form)
            continue;
        walk.settle();
        walk.takeAlerts();
        form->endBusiness();
        if (auto sheet = form->currentSheet()) {
            sheet->clickButton(0);
            walk.settle();
        }
        walk.takeAlerts();
        if (auto* nav = form->navigationController())
            nav->popToViewController(list, false);
        walk.settle();
    }
}

// A circle's business order, opened from its notice's question.
void circleOrder(Walk& walk) {
    walk.tab(2);
    walk.push(shell::makeCircleBusinessDetail(walk.app(), "BO1"));
    walk.awaitTop<business::TDCircleBusinessDetailViewController>("the business order");
    walk.settle();
}

// The leader's refusal of an invitation, as the leader's app sends it;
// one already decided stays as it is.
void refuseAsLeader(const std::string& auditId) {
    (void)administratorCall("HdBusinessService/leadershipAudit",
                            {{"audit_type", "2"}, {"audit_id", auditId}, {"pro_circle_id", "P1"}});
}

// An invitation opened from the leader's list and refused there (refused,
// so that the next run's invitation is a new one to the same circle).
void invitation(Walk& walk, const std::string& auditId) {
    walk.tab(3);
    auto screen = shell::makeInviteList(walk.app(), false);
    auto* list = dynamic_cast<business::TDInviteViewController*>(screen.get());
    walk.push(screen);
    if (!list)
        return;
    walk.settle();
    walk.takeAlerts();
    const int row = rowWhere(list->dataAry(), "AUDIT_ID", auditId);
    if (row < 0) {
        walk.expect([] { return false; }, "the invitation's row");
        return;
    }
    walk.bendFromHere();
    if (list->listTableView()) {
        list->didSelectRow(*list->listTableView(), {0, row});
        if (walk.awaitTop<business::TDInviteDetailViewController>("the invitation"))
            walk.settle();
        walk.takeAlerts();
        if (auto* nav = list->navigationController())
            nav->popToViewController(list, false);
        walk.settle();
    }
    if (row < static_cast<int>(list->dataAry().size()))
        list->buttonTapped(row + business::TDInviteCell::kRefuseTag);
    walk.settle();
    // A refusal is asked for once more: the user confirms it.
    for (const auto& overlay : ui::AlertWindow::shared().overlays()) {
        if (auto* alert = dynamic_cast<ui::AlertView*>(overlay.get());
            alert && alert->message() == "确定拒绝该邀请吗？") {
            alert->clickButton(1);
            break;
        }
    }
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
    auto raised = std::make_shared<std::string>();
    Scene forms{"an opportunity's forms and its end", 4,
                {"TDBusinessDetail", "TDNBBusinessDetail", "getJingYingDanYuan", "TDEndBusiness"},
                [raised](Walk& walk) { formsAndEnd(walk, *raised); },
                nullptr,
                [raised](Walk& walk) { *raised = raiseToFinish(walk); }};
    forms.bendsLate = true;
    scenes.push_back(std::move(forms));
    scenes.push_back({"a circle's business order", 4, {"TDGetOrderDetail"}, circleOrder, nullptr,
                      [](Walk&) { businessControl("order", {{"order_id", "BO1"}}); }});
    auto audit = std::make_shared<std::string>();
    Scene invited{"an invitation opened and refused", 4, {"TDInviteDetail", "TDHandleInvite"},
                  [audit](Walk& walk) { invitation(walk, *audit); }, nullptr,
                  [audit](Walk& walk) {
                      // A bent run leaves its invitation waiting, and the server takes
                      // no second one for the same person: the leader refuses it first.
                      if (!audit->empty())
                          refuseAsLeader(*audit);
                      const Json made = businessControl("invite", {{"circle_id", "P1"}, {"invitee", kUser}});
                      *audit = foundation::jsonMemberTextOr(made, "audit_id");
                      walk.expect([&] { return !audit->empty(); }, "an invitation made");
                  }};
    invited.bendsLate = true;
    scenes.push_back(std::move(invited));
}

}  // namespace integration::walk
