// The personal tab: the update check, the red packets and the user's own
// card; the administrator's shard.

#include "account/MineViewController.h"
#include "tests/integration/replies/ReplyWalk.h"

namespace integration::walk {

namespace {

// Three scenes share one lookup of the personal tab's page, call one method on it and let the walk
// settle before they return. The page is looked up afresh in each run, and a scene that doesn't
// find it ends without doing or reporting anything.
account::MineViewController* mine(Walk& walk) {
    auto* nav = walk.tab(4);
    // The front of the stack is its root, so the page is found even with other screens pushed over
    // it; an empty stack or a root of another type gives null.
    return nav && !nav->viewControllers().empty()
               ? dynamic_cast<account::MineViewController*>(nav->viewControllers().front().get())
               : nullptr;
}

void updateCheck(Walk& walk) {
    if (auto* screen = mine(walk)) {
        screen->checkUpdate();
        walk.settle();
    }
}

void redPackets(Walk& walk) {
    if (auto* screen = mine(walk)) {
        screen->openRedPackets();
        walk.settle();
    }
}

void ownCard(Walk& walk) {
    if (auto* screen = mine(walk)) {
        screen->openPersonCard();
        walk.settle();
    }
}

}  // namespace

// Appends to the caller's list, all on shard 6, and leaves scenes already there untouched.
void addAccountScenes(std::vector<Scene>& scenes) {
    scenes.push_back({"the update check", 6, {"TDJsonCheckUserisAllowUpdateByMobile"}, updateCheck,
                      nullptr});
    scenes.push_back({"the red packets", 6, {"TDHttpGetMyRedPacketsList"}, redPackets, nullptr});
    scenes.push_back({"the user's own card", 6, {"TDJsonPersonDetailByPhoneNo"}, ownCard, nullptr});
}

}  // namespace integration::walk
