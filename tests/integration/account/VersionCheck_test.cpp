// The personal tab's version check on the stack: without an offer the user
// hears the app is the newest; once the operator offers a newer version (the
// stack's control call) the check shows the update alert, whose one button
// hands the download page to the browser and ends the app.

#include <gtest/gtest.h>
#include <httplib.h>

#include "account/MineViewController.h"
#include "app/MySingleton.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TemporaryDirectory.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/AlertWindow.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "shell/AppDelegate.h"
#include "shell/VeskoMain.h"
#include "tests/integration/SignInOnStack.h"
#include "tests/integration/StackControl.h"
#include "tests/integration/StackFixture.h"

namespace integration {
namespace {

using foundation::RunLoop;

// Taps the version-check row twice, before and after an offer is posted to the stack, and reads
// the answer from the last visible alert in the overlay list. The effects that would leave the
// test, opening a browser and ending the process, are caught by handlers that record the address
// and the exit code. The handlers go in before the first tap, and the first notice must be gone
// before the offer is checked.
ui::AlertView* shownAlert() {
    const auto& overlays = ui::AlertWindow::shared().overlays();
    for (auto it = overlays.rbegin(); it != overlays.rend(); ++it)
        if (auto* alert = dynamic_cast<ui::AlertView*>(it->get()); alert && alert->isVisible())
            return alert;
    return nullptr;
}

// Taps the version-check row as the user does.
void tapVersionCheck(account::MineViewController& mine) {
    // Finds the row by its text, so the test does not depend on where it stands: a match at
    // sections[2][1] selects IndexPath{2, 1}. Without a match the failure is recorded and the
    // caller goes on.
    const auto& sections = mine.sections();
    for (int s = 0; s < static_cast<int>(sections.size()); ++s)
        for (int r = 0; r < static_cast<int>(sections[s].size()); ++r)
            if (sections[s][r].text == "版本检测") {
                mine.didSelectRow(*mine.mineTableView(), ui::IndexPath{s, r});
                return;
            }
    ADD_FAILURE() << "no version-check row";
}

TEST(VersionCheck, ShowsTheNewestNoticeOrTheOperatorsOffer) {
    foundation::testing::TemporaryDirectory root;
    auto delegate = launchSignedIn(root.path(), "13800000002");
    ASSERT_TRUE(delegate);
    MySingleton& services = MySingleton::instance();
    std::vector<std::string> opened;
    // Returning true reports the address as opened, so no browser is needed.
    ui::Application::shared().setOpenURLHandler([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    std::optional<int> exitCode;
    // Stands in for the real exit, which would end the test program before its checks.
    services.setProcessTerminator([&](int code) { exitCode = code; });

    delegate->setSelectedBar(4);
    auto* mineNav = dynamic_cast<ui::NavigationController*>(
        delegate->getTabbarViewControllers().at(4).get());
    ASSERT_NE(mineNav, nullptr);
    auto* mine = dynamic_cast<account::MineViewController*>(mineNav->viewControllers().at(0).get());
    ASSERT_NE(mine, nullptr);
    RunLoop::main().runUntilIdle();

    // No offer: the app is the newest.
    tapVersionCheck(*mine);
    ui::AlertView* alert = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (alert = shownAlert()) != nullptr; }));
    EXPECT_EQ(alert->message(), "您目前已是最新版本.");
    alert->clickButton(0);
    ASSERT_TRUE(waitUntil([&] { return shownAlert() == nullptr; }));

    // The operator offers a newer version.
    httplib::Client control = controlClient();
    const std::string page = devserverAddress() + "/install/AppStoreFrontier/index20.html";
    httplib::Params offer{{"version", "99.1"}, {"url", page}, {"notes", "更快的消息同步"}};
    // The page address and the Chinese notes hold characters a query cannot carry as they are, so
    // the parameters go through the library's encoder.
    auto set = control.Post("/_control/version?" + httplib::detail::params_to_query_str(offer), "",
                            "application/json");
    ASSERT_TRUE(set && set->status == 200) << (set ? set->body : "no answer");

    tapVersionCheck(*mine);
    // Waits for the tag and not just for an alert, so another notice on top cannot be taken for
    // the offer.
    ASSERT_TRUE(waitUntil([&] {
        alert = shownAlert();
        return alert && alert->tag() == kUpdateAlertTag;
    })) << "showing: " << (shownAlert() ? shownAlert()->message() : "nothing");
    EXPECT_EQ(alert->title(), services.getCurrAppName() + "有新的版本99.1");
    EXPECT_EQ(alert->message(), "更快的消息同步");
    ASSERT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "立即更新");
    alert->clickButton(0);
    // The exit comes after the page is handed over, so once the code is set the list is complete:
    // exactly one address, the one offered.
    ASSERT_TRUE(waitUntil([&] { return exitCode.has_value(); }));
    EXPECT_EQ(opened, std::vector<std::string>{page});
    EXPECT_EQ(*exitCode, 0);

    ASSERT_TRUE(control.Post("/_control/version", "", "application/json"));
    // The handler writes to the local list, so it is taken out before the case returns.
    ui::Application::shared().setOpenURLHandler(nullptr);
    shell::quitApp(*delegate, services);
}

}  // namespace
}  // namespace integration
