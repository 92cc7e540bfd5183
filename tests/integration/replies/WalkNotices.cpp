// The notices: the list from the home tab, a notice opened from its row
// (read once), the bulletins behind "公告"; the administrator's shard.

#include "home/FirstViewController.h"
#include "notices/TDBulletinListViewController.h"
#include "notices/TDNoticeDetailViewController.h"
#include "notices/TDNoticeListViewController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"
#include "tests/integration/replies/ReplyWalk.h"

namespace integration::walk {

namespace {

notices::TDNoticeListViewController* noticeList(Walk& walk) {
    auto* nav = walk.tab(0);
    auto* home = nav ? dynamic_cast<home::FirstViewController*>(nav->viewControllers().front().get())
                     : nullptr;
    if (!home)
        return nullptr;
    home->clickDownNoticeView();
    return walk.awaitTop<notices::TDNoticeListViewController>("the notice list");
}

void listAndBulletins(Walk& walk) {
    auto* list = noticeList(walk);
    if (!list)
        return;
    walk.settle();
    if (auto item = list->navigationItem().rightBarButtonItem()) {
        item->trigger();
        walk.awaitTop<notices::TDBulletinListViewController>("the bulletins");
        walk.settle();
    }
}

// A notice opened from its row on sound replies; its detail and read record bent.
void detail(Walk& walk) {
    auto* list = noticeList(walk);
    if (!list || !walk.expect([&] { return !list->noticeArray().empty(); }, "the notices"))
        return;
    walk.bendFromHere();
    list->didSelectRow(*list->noticeTableView(), {0, 0});
    if (walk.awaitTop<notices::TDNoticeDetailViewController>("the notice"))
        walk.settle();
}

}  // namespace

void addNoticeScenes(std::vector<Scene>& scenes) {
    scenes.push_back({"the notice list and the bulletins", 1,
                      {"TDJsonNoticeLists", "TDBulletinList", "TDSaveBulletinListTime"},
                      listAndBulletins,
                      nullptr});
    Scene opened{"a notice opened and read", 1,
                 {"TDJsonNoticeDetails", "TDJsonNOticeChangeStatus"},
                 detail,
                 nullptr};
    opened.bendsLate = true;
    scenes.push_back(std::move(opened));
}

}  // namespace integration::walk
