// The home tab on the stack as the administrator demo account meets it:
// signed in, the ring shows the statistics server's figures and turns, its
// middle panel opens the chart, a bar opens the ranking, which drills into
// a unit; the operator publishes a notice (the stack's control call, which
// sends the system account's notice message through Prosody): the ticker
// shows its title first and the notice badge one more, until it is read.

#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <optional>
#include <sstream>

#include "app/MySingleton.h"
#include "experts/ExpertViewController.h"
#include "home/ColumnChartViewController.h"
#include "home/FirstViewController.h"
#include "home/TDObserver3ViewController.h"
#include "net/JsonRpcMethods.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TemporaryDirectory.h"
#include "platform/ui/NavigationController.h"
#include "shell/AppDelegate.h"
#include "shell/VeskoMain.h"
#include "tests/integration/SignInOnStack.h"
#include "tests/integration/StackControl.h"
#include "tests/integration/StackFixture.h"

namespace integration {
namespace {

using foundation::Json;

const std::string kAdmin = "13800000001";

TEST(HomeTab, TheAdministratorTurnsTheRingDrillsDownAndSeesANewNotice) {
    foundation::testing::TemporaryDirectory root;
    auto delegate = launchSignedIn(root.path(), kAdmin);
    ASSERT_TRUE(delegate);
    MySingleton& services = MySingleton::instance();

    auto* homeNav = dynamic_cast<ui::NavigationController*>(
        delegate->getTabbarViewControllers().at(0).get());
    ASSERT_NE(homeNav, nullptr);
    auto* home = dynamic_cast<home::FirstViewController*>(homeNav->viewControllers().at(0).get());
    ASSERT_NE(home, nullptr);

    // The details request stored the administrator flag; coming back to the
    // tab shows the ring with the server's figures.
    ASSERT_TRUE(waitUntil([&] { return services.getExpertUserRoleIsAdmin() == "1"; }));
    delegate->setSelectedBar(1);
    delegate->setSelectedBar(0);
    ASSERT_TRUE(waitUntil([&] {
        return home->mainRingView() && !home->mainRingView()->qTotal.empty() &&
               home->mainRingView()->satisfiedRingItem()->labelTop()->text() ==
                   "提问题" + home->mainRingView()->qTotal + "单";
    }));
    EXPECT_NE(home->mainRingView()->qTotal, "0");
    // The seed's three notices are unread.
    ASSERT_TRUE(waitUntil([&] { return home->noticeScrollLabelView()->titles().size() == 4; }));  // and the first again

    // Turn the ring: a drag to the left past a quarter of the screen brings
    // the response panel to the middle.
    home::MainRingView& ring = *home->mainRingView();
    ui::View* response = ring.viewsArray()[2].get();
    for (int i = 0; i < 40 && ring.viewsArray()[1].get() != response; ++i)
        ring.panGestureChangedFunction({-8, 0}, ui::GestureState::Changed);
    ring.panGestureChangedFunction({0, 0}, ui::GestureState::Ended);
    EXPECT_EQ(ring.viewsArray()[1].get(), response);
    ASSERT_TRUE(waitUntil([&] { return !ring.isSwitchOver(); }));

    // Modal screens are presented by the outermost container, the tab bar.
    auto presented = [&]() -> ui::ViewController* {
        return delegate->MainTabBarController()->presentedViewController();
    };
    // The middle panel opens its chart; the first branch's bar its ranking.
    ring.itemOf(*ring.viewsArray()[1])->handleItemTapEvent(1);
    home::ColumnChartViewController* chart = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        auto* nav = dynamic_cast<ui::NavigationController*>(presented());
        chart = nav ? dynamic_cast<home::ColumnChartViewController*>(nav->topViewController())
                    : nullptr;
        return chart && chart->dataInfoArr().size() > 13;
    }));
    std::size_t beijing = 0;
    while (beijing < chart->deptNameArr().size() && chart->deptNameArr()[beijing] != "北京分公司")
        ++beijing;
    ASSERT_LT(beijing, chart->deptNameArr().size());
    chart->NoticeWithSelectBarChart(static_cast<long long>(beijing));
    home::TDObserver3ViewController* ranking = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        ranking = dynamic_cast<home::TDObserver3ViewController*>(
            chart->navigationController()->topViewController());
        return ranking && ranking->dataList().size() > 1;
    }));
    EXPECT_EQ(ranking->title(), "北京分公司");
    int product = -1;
    for (std::size_t i = 0; i < ranking->dataList().size(); ++i)
        if (ranking->dataList()[i].value("deptName", "") == "产品部")
            product = static_cast<int>(i);
    ASSERT_GT(product, 0);
    ranking->didSelectRow(*ranking->dataTableView(), {0, product});
    home::TDObserver3ViewController* groups = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        groups = dynamic_cast<home::TDObserver3ViewController*>(
            chart->navigationController()->topViewController());
        return groups && groups != ranking && groups->dataList().size() == 4;
    }));
    chart->onClickRightBar();
    ASSERT_TRUE(waitUntil([&] { return presented() == nullptr; }));

    // The badge counts the unread notices: the seed's three.
    auto badge = [&] {
        return home->noticeBadgeView()->isHidden() ? std::string()
                                                   : home->noticeBadgeLabel()->text();
    };
    ASSERT_TRUE(waitUntil([&] { return badge() == "3"; })) << badge();
    // They are no messages: coming back to the tab, the message area counts none.
    delegate->setSelectedBar(1);
    delegate->setSelectedBar(0);
    EXPECT_TRUE(home->badgeView()->isHidden());
    EXPECT_EQ(home->msgCountLabel()->text(), "");

    // The operator publishes a notice: the ticker shows it first, the badge one more.
    httplib::Client control = controlClient();
    const Json notice = {{"title", "机房割接通知"}, {"content", "今晚机房割接。"},
                         {"mobile", kAdmin}};
    auto published = control.Post("/_control/notice", notice.dump(), "application/json");
    ASSERT_TRUE(published && published->status == 200)
        << (published ? published->body : "no answer");
    ASSERT_FALSE(Json::parse(published->body).contains("notice")) << published->body;
    ASSERT_TRUE(waitUntil([&] {
        const auto titles = home->noticeScrollLabelView()->titles();
        return !titles.empty() && titles[0] == "  机房割接通知 ";
    })) << "ticker did not change";
    ASSERT_TRUE(waitUntil([&] { return badge() == "4"; })) << badge();

    // Reading it: the detail sends the notice's read record and, going back,
    // tells the app; the badge is down by one and the ticker leaves it out.
    const std::string noticeId = Json::parse(published->body).value("id", "");
    std::optional<Json> recorded;
    JsonRpcMethods::instance().TDJsonNOticeChangeStatus(
        {{"phone_no", kAdmin}, {"read_id", noticeId}},
        [&](const Json& reply, const foundation::Status&) { recorded = reply; });
    ASSERT_TRUE(waitUntil([&] { return recorded.has_value(); }));
    ASSERT_EQ(recorded->value("status", ""), "0") << recorded->dump();
    foundation::NotificationCenter::defaultCenter().post(home::kNewNoticeMessage);
    ASSERT_TRUE(waitUntil([&] { return badge() == "3"; })) << badge();
    EXPECT_NE(home->noticeScrollLabelView()->titles().at(0), "  机房割接通知 ");

    // The launcher's "找专家" opens the find-expert screen over the directory.
    ASSERT_NE(home->animationView(), nullptr);
    ASSERT_TRUE(home->animationView()->handleTapFindExpertEvent);
    home->animationView()->handleTapFindExpertEvent();
    ASSERT_TRUE(waitUntil([&] {
        auto* nav = dynamic_cast<ui::NavigationController*>(presented());
        return nav && dynamic_cast<experts::ExpertViewController*>(nav->topViewController());
    }));
    presented()->dismissViewController(false);
    ASSERT_TRUE(waitUntil([&] { return presented() == nullptr; }));

    shell::quitApp(*delegate, services);
}

}  // namespace
}  // namespace integration
