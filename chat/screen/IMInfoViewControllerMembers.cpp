// The chat screen's room members: the member lists, the expert call and
// the question's detail view, and the one-to-one chat a member opens.

#include "chat/screen/IMInfoViewController.h"

#include <algorithm>

#include "app/MySingleton.h"
#include "chat/screen/TDShowInfoMemberListView.h"
#include "chat/screen/TDShowQueDetailView2.h"
#include "chat/screen/TDShowRoomMemeberView.h"
#include "messaging/session/XMPPDelegate.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/ui/Alive.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "store/contacts/DBAction.h"
#include "store/messages/IMDBAction.h"

namespace {

// The tab of the conversation list.
constexpr int kMessageTab = 1;

}  // namespace

void IMInfoViewController::loadRoomMembers() {
    std::vector<std::string> mobiles;
    if (imMode == "room") {
        if (auto db = deps_.store())
            mobiles = db->getRoomMember(imJID);
    } else {
        mobiles.push_back(imJID);
    }
    roomMemberInfo_ = deps_.memberRecords ? deps_.memberRecords(mobiles)
                                          : std::vector<foundation::Json>{};
}

const std::vector<foundation::Json>& IMInfoViewController::roomMemberInfo() {
    if (!roomMemberInfo_)
        loadRoomMembers();
    return *roomMemberInfo_;
}

TDShowInfoMemberListView* IMInfoViewController::showInfoMemberListView() {
    if (!memberList_) {
        memberList_ = std::make_shared<TDShowInfoMemberListView>(app_);
        memberList_->initWithInfoMemberViewByList(roomMemberInfo(), *view());
        view()->addSubview(memberList_);
        const auto alive = ui::alive(this);
        memberList_->handleHiddenViewEvent =
            alive.bind([](IMInfoViewController& self) { self.barbtnAction(); });
        // A chosen member's person card goes over the chat; the list stays
        // open underneath.
        memberList_->handleSelectMember = alive.bind([](IMInfoViewController& self,
                                                        const foundation::Json& member) {
            self.core_->openPersonCard(foundation::jsonMemberString(member, "mobile").value_or(""));
        });
        // A member's chat control: the peer of this chat only closes the list.
        // The chat leaves the stack, so it goes from the main queue, not from
        // inside the list's own button.
        memberList_->handleSendIMMsgEvent =
            alive.bind([alive](IMInfoViewController& self, const std::string& mobile) {
                if (mobile == self.imJID) {
                    self.barbtnAction();
                    return;
                }
                foundation::DispatchQueue::main()->async(alive.bind(
                    [mobile](IMInfoViewController& later) { later.openOneToOneChat(mobile); }));
            });
    }
    return memberList_.get();
}

void IMInfoViewController::openOneToOneChat(const std::string& mobile) {
    if (mobile.empty() || mobile == app_.getUserMobile())
        return;
    auto keep = shared_from_this();
    if (auto* nav = navigationController())
        nav->popToRootViewController(false);
    // The message tab shows its list, whichever tab this chat was on.
    if (IMListHost* host = imListHost()) {
        host->popTabToRoot(kMessageTab);
        host->setSelectedBar(kMessageTab);
    }
    // The conversation list opens the chat once it is on screen again.
    foundation::DispatchQueue::main()->asyncAfter(
        std::chrono::milliseconds(100), [center = &center_, mobile] {
            center->post("gotoInfoFromMyGuoupsView", foundation::Json::array({mobile, "chat"}));
        });
}

void IMInfoViewController::barbtnAction() {
    auto* list = showInfoMemberListView();
    view()->bringSubviewToFront(list);
    if (list->showOrHiddenInfoMemberView()) {
        if (titleView_)
            titleView_->rotationAction();
        if (queDetailView_)
            queDetailView_->hiddenQueDetailView();
    }
}

TDShowQueDetailView2* IMInfoViewController::queDetailView() {
    if (!queDetailView_) {
        if (!deps_.questionDetails)
            deps_.questionDetails = makeAppQuestionDetailSource(app_);
        queDetailView_ = std::make_shared<TDShowQueDetailView2>(deps_.questionDetails, deps_.questionRows);
        queDetailView_->initWithQueDetailViewByQueId(queId, *view(), this);
    }
    return queDetailView_.get();
}

void IMInfoViewController::showQueDetailAction() {
    if (!conversation_.isQuestion())
        return;
    auto* detail = queDetailView();
    view()->bringSubviewToFront(detail);
    detail->showOrHiddenQueDetailView();
    // At once: no slide, the title's arrow stays as it is.
    if (memberList_)
        memberList_->hiddenInfoMemberView();
}

void IMInfoViewController::ThisRoomMemberChanged(const foundation::Json& object) {
    if (!object.is_object() || imMode != "room")
        return;
    if (foundation::jsonMemberString(object, "roomJID").value_or("") != imJID)
        return;
    const std::string operType = foundation::jsonMemberString(object, "operType").value_or("");
    if (operType == "queryData") {
        queryRoomMembers();
    } else if (operType == "refreshView") {
        loadRoomMembers();
        currentExpertAccInfo_ = expertAmongMembers();
        // The drawer keeps the rows it was made with.
        showInfoMemberListView()->refreshMemberViewByList(*roomMemberInfo_);
    }
}

void IMInfoViewController::queryRoomMembers() {
    const auto& query =
        deps_.queryRoomMembers ? deps_.queryRoomMembers : roomMemberQuery();
    if (query && imMode == "room")
        query({{"roomJID", imJID}, {"toJid", app_.getUserMobile()}});
}

// The store keeps a room's member rows in whatever order the room's sync and
// the invitations wrote them, so the last row may be the user himself or the
// owner who asked: neither is ever the expert a rating rates or a call dials.
foundation::Json IMInfoViewController::expertAmongMembers() {
    std::vector<std::string> askers{app_.getUserMobile()};
    if (imMode == "room") {
        if (auto db = deps_.store()) {
            for (auto& owner : db->getOwnerRoleByRoomJid(imJID))
                askers.push_back(std::move(owner));
        }
    }
    const auto& members = roomMemberInfo();
    for (auto it = members.rbegin(); it != members.rend(); ++it) {
        const std::string mobile = foundation::jsonMemberString(*it, "mobile").value_or("");
        if (std::find(askers.begin(), askers.end(), mobile) == askers.end())
            return *it;
    }
    return foundation::Json::object();
}

const foundation::Json& IMInfoViewController::currentExpertAccInfo() {
    if (!currentExpertAccInfo_)
        currentExpertAccInfo_ = expertAmongMembers();
    return *currentExpertAccInfo_;
}

TDShowRoomMemeberView* IMInfoViewController::showRoommemberView() {
    if (!memberDrawer_) {
        memberDrawer_ = std::make_shared<TDShowRoomMemeberView>();
        const double barHeight = core_ && core_->inputBar() ? core_->inputBar()->frame().height() : 0;
        memberDrawer_->initWithDataSource(roomMemberInfo(), *view(), barHeight);
        const ui::Rect bounds = view()->bounds();
        memberDrawer_->setFrame({bounds.width(), 0, bounds.width(), bounds.height()});
        const auto alive = ui::alive(this);
        memberDrawer_->handleHiddenViewEvent = alive.bind(
            [](IMInfoViewController& self, const std::optional<foundation::Json>& member) {
                self.showRoomMember();
                if (member) {
                    self.currentExpertAccInfo_ = *member;
                    const std::string name =
                        foundation::jsonMemberString(*member, "name").value_or("");
                    if (self.titleView_)
                        self.titleView_->setTitleString(name, false);
                    else
                        self.setTitle(name);
                }
            });
        isShowRoomViewAnimation_ = false;
    }
    return memberDrawer_.get();
}

void IMInfoViewController::showRoomMember() {
    if (isShowRoomViewAnimation_)
        return;
    auto* drawer = showRoommemberView();
    view()->bringSubviewToFront(drawer);
    const double w = view()->bounds().width();
    const double h = view()->bounds().height();
    const bool hidden = drawer->frame().x() > 0;
    drawer->setFrame({hidden ? w : 0, 0, w, h});
    isShowRoomViewAnimation_ = true;
    const auto alive = ui::alive(this);
    ui::Animator::animate(
        hidden ? 0.5 : 1.0, 0, ui::Animator::Curve::EaseOut,
        [drawer, hidden, w, h] {
            drawer->setFrame({hidden ? 0 : w, 0, w, h});
        },
        alive.bind(
            [](IMInfoViewController& self, bool) { self.isShowRoomViewAnimation_ = false; }));
}

void IMInfoViewController::callExpertAction() {
    const std::string mobile = foundation::jsonMemberString(currentExpertAccInfo(), "mobile").value_or("");
    if (!mobile.empty())
        app_.SwitchToGSM(mobile);
}

