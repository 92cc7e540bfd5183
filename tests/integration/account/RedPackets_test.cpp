// Red packets on the stack as a user meets them: the operator grants the
// entitled demo account a packet (the stack's control call, which also sends
// the system account's notice through Prosody); the personal tab shows the
// badge, the red-packet row opens the list, the packet is claimed once and a
// second claim changes nothing.

#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <sstream>

#include "account/DownloadContactsViewController.h"
#include "account/GestureLockSetViewController.h"
#include "account/MineRedPacketsViewController.h"
#include "account/MineViewController.h"
#include "account/V334SignInViewController.h"
#include "account/WelcomeViewController.h"
#include "app/MySingleton.h"
#include "messaging/session/XMPPDelegate.h"
#include "net/JsonRpcMethods.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TemporaryDirectory.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/AlertWindow.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarItem.h"
#include "shell/AppDelegate.h"
#include "shell/AppWiring.h"
#include "shell/VeskoMain.h"
#include "store/contacts/DirectoryFirstImport.h"
#include "tests/integration/SignInOnStack.h"
#include "tests/integration/StackControl.h"
#include "tests/integration/StackFixture.h"
#include "tests/integration/TestUsers.h"

namespace integration {
namespace {

using foundation::Json;
using foundation::RunLoop;

// The demo account entitled to red packets.
const std::string kEntitled = "13800000003";

TEST(RedPackets, GrantedBadgedListedAndClaimedOnce) {
    foundation::testing::TemporaryDirectory root;
    auto delegate = launchSignedIn(root.path(), kEntitled);
    ASSERT_TRUE(delegate);
    MySingleton& services = MySingleton::instance();

    // The operator grants a daily packet of 1.50 yuan.
    httplib::Client control = controlClient();
    auto granted = control.Post("/_control/redpacket?mobile=" + kEntitled + "&money=1.50&type=1",
                                "", "application/json");
    ASSERT_TRUE(granted && granted->status == 200) << (granted ? granted->body : "no answer");
    const Json grant = Json::parse(granted->body);
    ASSERT_FALSE(grant.contains("notice")) << grant.dump();
    const std::string question = grant["question_id"];

    // The notice badges the personal tab.
    auto* mineNav = dynamic_cast<ui::NavigationController*>(
        delegate->getTabbarViewControllers().at(4).get());
    ASSERT_NE(mineNav, nullptr);
    ASSERT_TRUE(waitUntil([&] { return mineNav->tabBarItem().badgeValue() == "1"; }))
        << "badge: " << mineNav->tabBarItem().badgeValue();

    // The personal page shows the row (the details give the entitlement).
    delegate->setSelectedBar(4);
    auto* mine = dynamic_cast<account::MineViewController*>(mineNav->viewControllers().at(0).get());
    ASSERT_NE(mine, nullptr);
    ASSERT_TRUE(waitUntil([&] {
        mine->viewWillAppear(false);
        RunLoop::main().runUntilIdle();
        return mine->isHasRedPackets();
    }));
    EXPECT_EQ(mine->redPacketsCount(), 1);
    mine->openRedPackets();
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(mineNav->tabBarItem().badgeValue(), "") << "opening lowers the badge";
    auto* screen = dynamic_cast<account::MineRedPacketsViewController*>(mineNav->topViewController());
    ASSERT_NE(screen, nullptr);

    // Listed (the hidden welcome packet of the system is not), not taken.
    ASSERT_TRUE(waitUntil([&] { return screen->model().packets().size() == 1; }));
    const Json packet = screen->model().packets()[0];
    EXPECT_EQ(packet["QUESTION_ID"], question);
    EXPECT_EQ(packet["MONEY"], "1.50");
    EXPECT_EQ(screen->totalMoneyLabel()->text(), "0.00元");

    // Claimed once: totals raised by 1.50 and confirmed by the server.
    screen->didSelectRow(*screen->packetsTableView(), ui::IndexPath{0, 0});
    EXPECT_EQ(screen->detailQueTitleLabel()->text(), "Kerul日红包");
    // Closed before or after the claim's answer, the list ends with it taken.
    screen->clickedClosedBtnAction();
    ASSERT_TRUE(waitUntil([&] {
        return !screen->model().isLoading() && screen->model().totalFen() == 150 &&
               screen->model().packets().size() == 1 &&
               account::RedPacketsModel::isTaken(screen->model().packets()[0]);
    }));
    EXPECT_EQ(screen->numLabel()->text(), "收到1个红包，共");
    EXPECT_EQ(screen->totalMoneyLabel()->text(), "1.50元");

    // A second claim is refused and changes nothing.
    std::optional<Json> second;
    JsonRpcMethods::instance().TDJsonOpenRedPackets(
        question, "1", [&](const Json& reply, const foundation::Status&) { second = reply; });
    ASSERT_TRUE(waitUntil([&] { return second.has_value(); }));
    EXPECT_NE((*second)["status"], "0");
    screen->getPacketsDataFromWeb(account::RedPacketsModel::Mode::Refresh);
    ASSERT_TRUE(waitUntil([&] { return !screen->model().isLoading(); }));
    EXPECT_EQ(screen->model().totalFen(), 150);
    EXPECT_EQ(screen->model().totalGift(), 1);

    shell::quitApp(*delegate, services);
}

}  // namespace
}  // namespace integration
