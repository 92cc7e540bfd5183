// The home tab, its ticker, ring and charts; the find-expert screen and a
// person card; the administrator's shard.

#include <optional>

#include "app/MySingleton.h"
#include "app/MySingletonProfile.h"
#include "app/MySingletonFindExpertAB.h"
#include "experts/ExpertViewController.h"
#include "experts/PersonalInfoViewController.h"
#include "home/ColumnChartViewController.h"
#include "home/FirstViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "shell/AppDelegate.h"
#include "tests/integration/replies/ReplyWalk.h"

namespace integration::walk {

namespace {

// Home scenes start from the root controller of tab 0, which homeScreen() gives, or null when the
// tab is empty or holds another type. From it they reach the ring, whose item opens the charts,
// and the launcher, whose handler opens the find-expert screen and then a person card. Taps are
// made by calling the handlers the views expose, and each step settles before the next. Two of the
// three scenes also describe the state they leave behind as a short text.
home::FirstViewController* homeScreen(Walk& walk) {
    auto* nav = walk.tab(0);
    return nav && !nav->viewControllers().empty()
               ? dynamic_cast<home::FirstViewController*>(nav->viewControllers().front().get())
               : nullptr;
}

void homeTab(Walk& walk) {
    // Another tab is shown first, so that going to tab 0 is a real change of tab even when home
    // was already in front.
    walk.tab(1);
    home::FirstViewController* home = homeScreen(walk);
    if (!home)
        return;
    // As when a notice message comes in: the ticker asks again.
    foundation::NotificationCenter::defaultCenter().post(home::kNewNoticeMessage);
    walk.settle();
}

// Each panel of the ring opens its chart, which asks for its units.
void charts(Walk& walk) {
    home::FirstViewController* home = homeScreen(walk);
    home::MainRingView* ring = nullptr;
    if (!home || !walk.expect(
                     [&] {
                         // The ring is fetched again on each try, as it may be null or have too
                         // few views at first. Two are needed because index 1 is used below.
                         ring = home->mainRingView();
                         return ring && ring->viewsArray().size() >= 2;
                     },
                     "the ring"))
        return;
    auto* item = ring->itemOf(*ring->viewsArray()[1]);
    if (!item || !item->handleItemTapEvent)
        return;
    // Four kinds, 0 to 3, one for each of the four operations the scene lists. The item is looked
    // up once, so it has to stay valid across the resets.
    for (long long kind = 0; kind <= 3; ++kind) {
        item->handleItemTapEvent(kind);
        // A chart that does not open skips the rest of its round only; the other kinds are still
        // tapped.
        if (!walk.awaitTop<home::ColumnChartViewController>("the chart"))
            continue;
        walk.settle();
        walk.takeAlerts();
        // Leaves the chart, so that the next tap starts from the home screen again.
        walk.reset();
    }
}

// The launcher's find-expert screen, its favourites, then a favourite's card,
// made a favourite and back.
void findExpertAndCard(Walk& walk) {
    home::FirstViewController* home = homeScreen(walk);
    auto* launcher = home ? home->animationView() : nullptr;
    if (!launcher || !launcher->handleTapFindExpertEvent)
        return;
    launcher->handleTapFindExpertEvent();
    auto* finder = walk.awaitTop<experts::ExpertViewController>("the find-expert screen");
    if (!finder)
        return;
    walk.settle();
    // The favourites are asked for before the avatar tap, which goes through their view.
    finder->refreshFavourites();
    walk.settle();
    finder->favoriteExpertContentView()->handleDidClickAvatarImageEvent(kExpert, std::nullopt);
    auto* card = walk.awaitTop<experts::PersonalInfoViewController>("the person card");
    if (!card)
        return;
    walk.settle();
    card->onClickSaveBtn();
    walk.settle();
    // The same button a second time undoes the first press, so one pass covers both adding and
    // deleting the contact. The settle in between lets the first reply arrive before the second
    // press.
    card->onClickSaveBtn();
    walk.settle();
}

}  // namespace

void addHomeScenes(std::vector<Scene>& scenes) {
    scenes.push_back({"home tab", 1,
                      {"TDJsonNoticeLists", "TDHttpGetObserverTotal"},
                      homeTab,
                      [](Walk& walk) { return walk.app().getExpertUserRoleIsAdmin().value_or("-"); }});
    scenes.push_back({"statistics charts", 1,
                      {"TDHttpGetObserverQueSta", "TDHttpGetObserverQueResponse",
                       "TDHttpGetObserverQueSolved", "TDHttpGetObserverExpertSolved"},
                      charts,
                      nullptr});
    scenes.push_back({"find expert and a card", 1,
                      {"TDJsonQueryOnlineExpertListAndCallBack", "TDJsonGetABIDsInfoByUserId",
                       "TDJsonPersonDetailByPhoneNo", "TDHttpGetExpertOtherInfo", "TDJsonAddTopContact",
                       "TDJsonDelTopContact"},
                      findExpertAndCard,
                      [](Walk& walk) {
                          // The text is the city id, a colon and the cached JSON, or "-" without a
                          // cache: city "12" with nothing cached gives "12:-".
                          const std::string city = walk.app().userCityId();
                          auto cached = walk.app().getFindExpertABCacheInfo(city);
                          return city + ":" + (cached ? cached->dump() : std::string("-"));
                      }});
}

}  // namespace integration::walk
