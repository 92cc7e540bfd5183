// The app on the stack while the operator's servers answer nonsense: the
// devserver bends every JSON reply (members dropped, texts and numbers
// swapped, arrays for objects, huge texts, deep nesting, all of them mixed),
// and the administrator walks the home tab, its chart, the find-expert
// screen and a person card under each. The app never falls; where the
// reply is refused outright the screens say so as they do for a broken
// server, and nothing of it is kept; once the server answers soundly again
// the home tab shows its figures.

#include <gtest/gtest.h>
#include <httplib.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/MySingleton.h"
#include "app/MySingletonFindExpertAB.h"
#include "app/MySingletonProfile.h"
#include "app/MySingletonSettings.h"
#include "experts/ExpertViewController.h"
#include "experts/PersonalInfoViewController.h"
#include "home/ColumnChartViewController.h"
#include "home/FirstViewController.h"
#include "net/JsonRpcMethods.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/http/HttpClient.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/AlertWindow.h"
#include "platform/ui/NavigationController.h"
#include "shell/AppDelegate.h"
#include "shell/VeskoMain.h"
#include "tests/integration/SignInOnStack.h"
#include "tests/integration/StackControl.h"
#include "tests/integration/StackFixture.h"
#include "tests/integration/TestUsers.h"

namespace integration {
namespace {

using foundation::Json;

const std::string kAdmin = "13800000001";
const std::string kExpert = "13800000002";

// The texts the screens show for a reply they cannot use.
const std::set<std::string> kFailureTexts = {
    "连接失败，请检查你的网络设置。",
    "当前服务器繁忙或网络异常,请稍后再试!",
    "服务器异常,无法同步专家信息。请稍后再试，或联系系统管理人员。",
    "服务器或网络异常,无法同步专家信息。请稍后再试，或联系系统管理人员。",
    "在线专家同步失败，请检查网络设置，或联系系统管理人员。",
};

class Control {
  public:
    Control() : client_(controlClient()) {}

    void mangle(const std::string& how, int seed) {
        auto done = client_.Post("/_control/mangle?how=" + how + "&seed=" + std::to_string(seed),
                                 "", "text/plain");
        ASSERT_TRUE(done && done->status == 200) << how;
    }
    void stopMangling() {
        auto done = client_.Post("/_control/mangle", "", "text/plain");
        ASSERT_TRUE(done && done->status == 200);
    }
    // The sequence number of the newest request served.
    std::int64_t newest() {
        const Json list = requests();
        return list.empty() ? 0 : list.back().value("sequence", std::int64_t{0});
    }
    // Whether a request whose path ends with `tail` was served after `since`.
    bool served(std::int64_t since, const std::string& tail) {
        for (const Json& r : requests()) {
            if (r.value("sequence", std::int64_t{0}) > since &&
                r.value("path", std::string()).ends_with(tail))
                return true;
        }
        return false;
    }

  private:
    Json requests() {
        auto got = client_.Get("/_control/requests");
        if (!got || got->status != 200)
            return Json::array();
        const Json reply = Json::parse(got->body, nullptr, false);
        return reply.is_object() && reply.contains("requests") ? reply["requests"] : Json::array();
    }
    httplib::Client client_;
};

// The alert messages up now; the alerts are taken down.
std::vector<std::string> takeAlerts() {
    std::vector<std::string> messages;
    for (const auto& overlay : ui::AlertWindow::shared().overlays())
        if (auto* alert = dynamic_cast<ui::AlertView*>(overlay.get()))
            messages.push_back(alert->message());
    ui::AlertWindow::shared().reset();
    return messages;
}

bool anyFailureText(const std::vector<std::string>& messages) {
    for (const auto& m : messages)
        if (kFailureTexts.count(m))
            return true;
    return false;
}

class Walk {
  public:
    Walk(AppDelegate& delegate, Control& control) : delegate_(delegate), control_(control) {}

    home::FirstViewController* home() {
        auto* nav = dynamic_cast<ui::NavigationController*>(
            delegate_.getTabbarViewControllers().at(0).get());
        return nav ? dynamic_cast<home::FirstViewController*>(nav->viewControllers().at(0).get())
                   : nullptr;
    }
    ui::ViewController* presented() {
        return delegate_.MainTabBarController()->presentedViewController();
    }
    template <class Screen>
    Screen* presentedTop() {
        auto* nav = dynamic_cast<ui::NavigationController*>(presented());
        return nav ? dynamic_cast<Screen*>(nav->topViewController()) : nullptr;
    }
    // Lets the replies of the requests whose paths end with `tails` reach
    // the screens: served, then nothing in flight any more and what the
    // replies queued on the main queue run.
    void settle(std::int64_t since, const std::vector<std::string>& tails) {
        for (const auto& tail : tails)
            EXPECT_TRUE(waitUntil([&] { return control_.served(since, tail); })) << tail;
        EXPECT_TRUE(waitUntil([] {
            // A finished request has queued its answer before it stops counting.
            const bool quiet = JsonRpcMethods::instance().sharedQueue().transferCount() == 0;
            foundation::RunLoop::main().runUntilIdle();
            return quiet;
        }));
    }
    void dismiss() {
        if (presented())
            presented()->dismissViewController(false);
        ASSERT_TRUE(waitUntil([&] { return presented() == nullptr; }));
    }

    // The home tab's notices and ring; what the alerts said.
    std::vector<std::string> homeTab() {
        const auto since = control_.newest();
        delegate_.setSelectedBar(1);
        delegate_.setSelectedBar(0);
        // As when a notice message comes in: the ticker asks again.
        foundation::NotificationCenter::defaultCenter().post(home::kNewNoticeMessage);
        settle(since, {"/shownoticeandrole", "/watcherfq"});
        return takeAlerts();
    }

    // The ring's middle panel opens the chart, which asks for its units.
    void chart() {
        home::MainRingView* ring = home() ? home()->mainRingView() : nullptr;
        if (!ring || ring->viewsArray().size() < 2)
            return;
        auto* item = ring->itemOf(*ring->viewsArray()[1]);
        if (!item || !item->handleItemTapEvent)
            return;
        const auto since = control_.newest();
        item->handleItemTapEvent(1);
        if (!waitUntil([&] { return presentedTop<home::ColumnChartViewController>() != nullptr; }))
            return;
        settle(since, {"/watcherqsat"});
        takeAlerts();
        dismiss();
    }

    // The launcher's find-expert screen, then the card of a favourite.
    std::vector<std::string> findExpertAndCard() {
        auto* launcher = home() ? home()->animationView() : nullptr;
        if (!launcher || !launcher->handleTapFindExpertEvent) {
            ADD_FAILURE() << "no launcher";
            return {};
        }
        auto since = control_.newest();
        launcher->handleTapFindExpertEvent();
        experts::ExpertViewController* finder = nullptr;
        EXPECT_TRUE(waitUntil(
            [&] { return (finder = presentedTop<experts::ExpertViewController>()) != nullptr; }));
        if (!finder)
            return {};
        settle(since, {"/qryonlinestaff"});
        // The favourites' pull to refresh asks for the city's experts again.
        since = control_.newest();
        finder->refreshFavourites();
        settle(since, {"/qrySpecifiedOrgByLocalgroup"});
        std::vector<std::string> alerts = takeAlerts();

        since = control_.newest();
        finder->favoriteExpertContentView()->handleDidClickAvatarImageEvent(kExpert, std::nullopt);
        EXPECT_TRUE(waitUntil([&] {
            return presentedTop<experts::PersonalInfoViewController>() != nullptr;
        }));
        settle(since, {"/qrystaffroles"});
        for (auto& m : takeAlerts())
            alerts.push_back(std::move(m));
        dismiss();
        return alerts;
    }

  private:
    AppDelegate& delegate_;
    Control& control_;
};

TEST(MangledReplies, TheScreensStandEveryBentReplyAndKeepNothingOfARefusedOne) {
    ASSERT_TRUE(stack().hasDevserver()) << "the stack runs without its devserver";
    foundation::testing::TemporaryDirectory root;
    auto delegate = launchSignedIn(root.path(), kAdmin);
    ASSERT_TRUE(delegate);
    MySingleton& services = MySingleton::instance();
    Control control;
    Walk walk(*delegate, control);

    // Soundly first: the caches the refused replies must leave alone.
    ASSERT_TRUE(waitUntil([&] { return services.getExpertUserRoleIsAdmin() == "1"; }));
    walk.homeTab();
    walk.findExpertAndCard();
    const std::string city = services.userCityId();
    ASSERT_TRUE(services.getFindExpertABCacheInfo(city).has_value())
        << "the find-expert answer of " << city;

    struct Bend {
        const char* how;
        int seed;
        bool refused;  // every reply unusable: the screens must say so
    };
    const Bend bends[] = {{"drop", 1, false},  {"drop", 2, false},   {"swap", 1, false},
                          {"arrays", 1, true}, {"huge", 1, false},   {"deep", 1, true},
                          {"mixed", 1, false}, {"mixed", 7, false}, {"mixed", 42, false}};
    for (const Bend& bend : bends) {
        SCOPED_TRACE(std::string(bend.how) + " " + std::to_string(bend.seed));
        // A reply the screens accepted may be kept, however odd; a refused one never.
        const auto expertCache = services.getFindExpertABCacheInfo(city);
        const std::string lastSync = services.getLastTime();
        control.mangle(bend.how, bend.seed);
        const auto home = walk.homeTab();
        walk.chart();
        const auto finder = walk.findExpertAndCard();
        control.stopMangling();
        if (bend.refused) {
            EXPECT_TRUE(anyFailureText(home)) << "the notices' failure is not shown";
            EXPECT_TRUE(anyFailureText(finder)) << "the card's failure is not shown";
            EXPECT_EQ(services.getFindExpertABCacheInfo(city), expertCache);
            EXPECT_EQ(services.getLastTime(), lastSync);
            EXPECT_EQ(services.getExpertUserRoleIsAdmin(), "1");
        }
    }

    // Sound replies again: the ring and the ticker show the server's figures.
    walk.homeTab();
    home::FirstViewController* home = walk.home();
    ASSERT_NE(home, nullptr);
    ASSERT_TRUE(waitUntil([&] {
        return home->mainRingView() && !home->mainRingView()->qTotal.empty() &&
               home->mainRingView()->qTotal != "0";
    }));
    // Three notices, and the first again behind them for the wrap.
    EXPECT_TRUE(waitUntil([&] { return home->noticeScrollLabelView()->titles().size() == 4; }));
    EXPECT_EQ(services.getFindExpertABCacheInfo(city).has_value(), true);

    shell::quitApp(*delegate, services);
}

}  // namespace
}  // namespace integration
