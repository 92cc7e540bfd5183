// The expert groups: a department's description and a group made from the
// find-expert screen's selection bar; a group's chat with the rating that
// ends it and the group's trail; the administrator's shard.

#include <memory>
#include <optional>
#include <string>

#include "app/MySingleton.h"
#include "chat/screen/IMInfoViewController.h"
#include "experts/DescriptionViewControllers.h"
#include "experts/ExpertViewController.h"
#include "home/FirstViewController.h"
#include "questions/chat/TDExpertFlowViewController.h"
#include "shell/AppDelegate.h"
#include "tests/integration/replies/ReplyWalk.h"
#include "tests/integration/replies/WalkTaps.h"

namespace integration::walk {

namespace {

experts::ExpertViewController* findExpert(Walk& walk) {
    auto* nav = walk.tab(0);
    auto* home =
        nav ? dynamic_cast<home::FirstViewController*>(nav->viewControllers().front().get())
            : nullptr;
    auto* launcher = home ? home->animationView() : nullptr;
    if (!launcher || !launcher->handleTapFindExpertEvent)
        return nullptr;
    launcher->handleTapFindExpertEvent();
    auto* finder = walk.awaitTop<experts::ExpertViewController>("the find-expert screen");
    if (finder)
        walk.settle();
    return finder;
}

// The expert ticked and the bar's enter pressed; the room, once made, opens
// in the conversation tab. Gives the room's chat, or null.
IMInfoViewController* makeGroup(Walk& walk, experts::ExpertViewController& finder) {
    finder.didSelectExpertMobile(kExpert);
    if (auto* bar = finder.toolBarView())
        bar->enterBtnAction();
    walk.settle();
    IMInfoViewController* chat = nullptr;
    walk.expect([&] { return (chat = walk.topAs<IMInfoViewController>()) != nullptr; },
                "the group's room opened");
    walk.settle();
    return chat;
}

void descriptionAndGroup(Walk& walk) {
    auto* finder = findExpert(walk);
    if (!finder)
        return;
    walk.takeAlerts();
    // The department's "i": its description.
    if (auto* departments = finder->departmentContentView();
        departments && departments->handleDidClickDeptInfoEvent) {
        departments->handleDidClickDeptInfoEvent(finder->defaultDeptId(), "0");
        walk.awaitTop<experts::TDDeptDescViewController>("the department's description");
        walk.settle();
        walk.takeAlerts();
        if (auto* nav = finder->navigationController())
            nav->popToViewController(finder, false);
        walk.settle();
    }
    makeGroup(walk, *finder);
    walk.takeAlerts();
}

// The group's chat, as the conversation list opens it: rated with the
// sheet's first level (which ends the group), then its trail.
void ratingAndTrail(Walk& walk, const std::string& room) {
    if (room.empty())
        return;
    walk.tab(1);
    IMChatOpening opening;
    opening.imMode = "room";
    opening.imJID = room;
    opening.otherName = "专家讨论组";
    opening.imViewType = IMChatOpening::kExpertGroup;
    walk.push(walk.delegate().makeChatScreen(opening));
    auto* chat = walk.awaitTop<IMInfoViewController>("the group's chat");
    if (!chat)
        return;
    walk.settle();
    walk.takeAlerts();
    // The levels come on sound replies; the rating and the trail are bent.
    chat->onClickPost();
    walk.settle();
    walk.expect([] { return frontSheet() != nullptr; }, "the rating levels");
    walk.bendFromHere();
    if (tapSheetButton(0))
        walk.settle();
    walk.takeAlerts();
    chat->gotoFlow();
    walk.awaitTop<questions::TDExpertFlowViewController>("the group's trail");
    walk.settle();
}

}  // namespace

void addExpertScenes(std::vector<Scene>& scenes) {
    scenes.push_back({"a department's description and an expert group made",
                      7,
                      {"TDJsonGetDeptDecById", "m1_group_add", "m1_chatroom_member_add",
                       "TDJsonSaveExpertRoomId"},
                      descriptionAndGroup,
                      nullptr});
    // A new group each run, made on sound replies: rating a group ends it.
    auto room = std::make_shared<std::string>();
    Scene rated{"an expert group rated and its trail", 7,
                {"TDJsonQueryEndCaseRateList", "TDJsonRateExpert", "TDJsonQueryExpertRateEnd",
                 "TDJsonExpertFlowList"},
                [room](Walk& walk) { ratingAndTrail(walk, *room); },
                nullptr,
                [room](Walk& walk) {
                    room->clear();
                    if (auto* finder = findExpert(walk))
                        if (auto* chat = makeGroup(walk, *finder))
                            *room = chat->imJID;
                    walk.reset();
                }};
    rated.bendsLate = true;
    scenes.push_back(std::move(rated));
}

}  // namespace integration::walk
