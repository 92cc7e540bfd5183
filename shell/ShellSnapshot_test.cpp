// The main tab bar over a conversation list of several conversations with
// unread badges, the update alert over the personal page, the alerts of the
// push layer and the chat-history settings sheet, drawn with the app's font
// and compared with the reference pictures in testdata/snapshots
// (UPDATE_SNAPSHOTS=1 rewrites them).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/MySingletonCleanPrompts.h"
#include "app/services/PushService.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/render/PangoTextMeasurer.h"
#include "platform/render/ViewRenderer.h"
#include "platform/render/testing/SnapshotAssertion.h"
#include "account/MineViewController.h"
#include "account/TDInfoViewController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertWindow.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TabBar.h"
#include "shell/VeskoMain.h"
#include "shell/WindowUserPrompts.h"
#include "shell/testing/ShellTest.h"

namespace {

using shell::testing::ShellTest;

class Snapshots : public ShellTest {
  protected:
    // The app's own string table, as the window shows it (other tests see
    // the keys, as an app without a table would).
    Snapshots() : font_(render::PangoTextMeasurer::create().value()) {
        EXPECT_TRUE(foundation::LocalizedStrings::shared()
                        .loadTable("zh", shell::resourcesFolder() / "strings" / "zh.json")
                        .isOk());
    }
    ~Snapshots() override {
        (void)foundation::LocalizedStrings::shared().loadTableFromJson("zh", "{}");
    }

    void fillStore() {
        // Dates of the test clock's day (2026-01-05) and before.
        auto chat = [&](const std::string& peer, const std::string& name, const std::string& date,
                        const std::string& look, const std::string& style,
                        const std::string& body) {
            contacts->names[peer] = name;
            ASSERT_EQ(store->receivedIMToDBandMode(
                          "chat", std::string(kRoomJidOfChat), peer, peer + date, body, "kovara",
                          date, style, "2", look, "0", "model_1", "kovara", "kovara", "kovara"),
                      0);
        };
        chat("13800000002", "王芳", "2026-01-05 17:05:00", "3", "1", "下午的评审改到四点了");
        chat("13800000003", "李娜", "2026-01-05 09:12:00", "120", "2", "x");
        chat("13800000004", "刘洋", "2025-12-30 20:41:00", "0", "3", "x");
        const std::string room = "room_weekly@conference.kovara.local";
        ASSERT_EQ(store->receivedIMToDBandMode("room", room, "13800000002", "r1", "周五发布",
                                               "kovara", "2026-01-05 16:20:00", "1", "2", "7", "4",
                                               "model_1", "kovara", "kovara", "kovara"),
                  0);
        ASSERT_EQ(store->updateMessageListandMode("room", room, "产品周会", "周五发布",
                                                  "2026-01-05 16:20:00", "7", "1", "4"),
                  0);
        for (const char* member : {"13800000002", "13800000003", "13800000004", "13800000005"})
            ASSERT_EQ(store->insertNewMember(room, "member", std::string(member), "member"), 0);
    }

    ::testing::AssertionResult matches(const std::string& name) {
        return render::testing::snapshotMatches(*app->window(), APP_TEST_DATA_DIR, name);
    }

    // The alert window, where alerts and sheets are drawn above every screen.
    ::testing::AssertionResult alertMatches(const std::string& name) {
        if (!ui::AlertWindow::shared().window())
            return ::testing::AssertionFailure() << "no alert window";
        auto status = render::testing::matchesSnapshot(
            *ui::AlertWindow::shared().window(),
            std::filesystem::path(APP_TEST_DATA_DIR) / "snapshots" / (name + ".png"));
        if (!status.isOk())
            return ::testing::AssertionFailure() << status.message();
        return ::testing::AssertionSuccess();
    }

    // The one visible alert with `tag`, null when there is none.
    static ui::AlertView* shownAlert(std::int64_t tag) {
        for (const auto& overlay : ui::AlertWindow::shared().overlays())
            if (auto* alert = dynamic_cast<ui::AlertView*>(overlay.get());
                alert && alert->isVisible() && alert->tag() == tag)
                return alert;
        return nullptr;
    }

    foundation::ScopedLocalTimeZone zone_{"Asia/Shanghai"};
    ui::ScopedTextMeasurer font_;
};

TEST_F(Snapshots, TheTabBarOverTheConversationList) {
    fillStore();
    launchToTabBar();
    engine->setIsXmppStatus(kXmppStatusConnected);
    app->setSelectedBar(1);
    settle();
    EXPECT_TRUE(matches("tabbar_conversation_list"));
}

TEST_F(Snapshots, TheConversationListWhileDisconnected) {
    fillStore();
    launchToTabBar();
    engine->setIsXmppStatus(kXmppStatusDisconnected);
    app->setSelectedBar(1);
    settle();
    EXPECT_TRUE(matches("conversation_list_disconnected"));
}

// The personal tab scrolled to its end: its last row, signing out, rests
// above the tab bar, not under it.
TEST_F(Snapshots, ThePersonalTabsLastRowClearsTheTabBar) {
    launchToTabBar();
    app->setSelectedBar(4);
    settle();
    auto* tab = dynamic_cast<ui::NavigationController*>(app->getTabbarViewControllers().at(4).get());
    ASSERT_NE(tab, nullptr);
    auto* mine = dynamic_cast<account::MineViewController*>(tab->viewControllers().at(0).get());
    ASSERT_NE(mine, nullptr);
    ui::TableView& table = *mine->mineTableView();
    const double end = table.contentSize().height + table.contentInset().bottom - table.bounds().height();
    table.setContentOffset({0, std::max(end, -table.contentInset().top)});
    settle();
    const int sections = table.numberOfSections();
    ASSERT_GT(sections, 0);
    const int rows = table.numberOfRows(sections - 1);
    ASSERT_GT(rows, 0);
    const ui::Rect last = table.convertRect(table.rectForRow({sections - 1, rows - 1}), nullptr);
    ui::View* bar = mine->tabBarController()->tabBar();
    const ui::Rect barFrame = bar->convertRect(bar->bounds(), nullptr);
    EXPECT_LE(last.maxY(), barFrame.minY() + 0.5) << "the last row lies under the tab bar";
    // The bar is opaque and no page runs under it, so no row is ever seen
    // through its icons while the page scrolls.
    const ui::Rect page = table.convertRect(table.bounds(), nullptr);
    EXPECT_LE(page.maxY(), barFrame.minY() + 0.5) << "the page runs under the tab bar";
    EXPECT_FALSE(static_cast<ui::TabBar*>(bar)->isTranslucent());
    EXPECT_TRUE(matches("tabbar_personal_page_end"));
}

// A page pushed from a tab that hides the tab bar fills the screen down
// to its bottom edge, where the bar was.
TEST_F(Snapshots, TheKnowledgePageFillsTheScreenWhereTheTabBarWas) {
    launchToTabBar();
    app->setSelectedBar(4);
    settle();
    auto* tab = dynamic_cast<ui::NavigationController*>(app->getTabbarViewControllers().at(4).get());
    ASSERT_NE(tab, nullptr);
    auto page = std::make_shared<account::TDInfoViewController>(nullptr, "about:blank");
    tab->pushViewController(page, false);
    settle();
    app->window()->layoutIfNeeded();  // as the window does before it draws
    ASSERT_NE(page->infoWebView(), nullptr);
    const ui::Rect shown = page->infoWebView()->convertRect(page->infoWebView()->bounds(), nullptr);
    const ui::Rect pageView = page->view()->convertRect(page->view()->bounds(), nullptr);
    EXPECT_EQ(pageView.maxY(), app->window()->bounds().height());
    EXPECT_EQ(shown, pageView);
    EXPECT_TRUE(page->tabBarController()->tabBar()->isHidden());
    EXPECT_TRUE(matches("knowledge_page_from_personal_tab"));
}

TEST_F(Snapshots, TheUpdateAlertOverThePersonalPage) {
    env.app().setUserPrompts(WindowUserPrompts::create());
    launchToTabBar();
    app->setSelectedBar(4);
    settle();
    auto* tab = dynamic_cast<ui::NavigationController*>(app->getTabbarViewControllers().at(4).get());
    ASSERT_NE(tab, nullptr);
    auto* mine = dynamic_cast<account::MineViewController*>(tab->viewControllers().at(0).get());
    ASSERT_NE(mine, nullptr);
    server->replies["getclientupdate"] = foundation::Json{{"status", "0"}, {"isupdate", "1"}};
    server->replies["check_update"] =
        "<message><status>0</status><versioninfo><version>99.1</version>"
        "<content>更快的消息同步，修复了已知问题。</content>"
        "<url>http://127.0.0.1:9090/install/AppStoreFrontier/index20.html</url>"
        "</versioninfo></message>";
    mine->checkUpdate();
    ui.advance(1);
    const auto& overlays = ui::AlertWindow::shared().overlays();
    ASSERT_FALSE(overlays.empty());
    auto* alert = dynamic_cast<ui::AlertView*>(overlays.back().get());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->tag(), kUpdateAlertTag);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "立即更新");
    ASSERT_NE(ui::AlertWindow::shared().window(), nullptr);
    auto status = render::testing::matchesSnapshot(
        *ui::AlertWindow::shared().window(),
        std::filesystem::path(APP_TEST_DATA_DIR) / "snapshots" / "update_alert.png");
    EXPECT_TRUE(status.isOk()) << status.message();
}

TEST_F(Snapshots, TheNotificationsOffAlert) {
    auto push = std::make_shared<RecordingPushService>();
    push->notificationsEnabled = false;
    PushService::setShared(push);
    struct Unset {
        ~Unset() { PushService::setShared(nullptr); }
    } unset;
    launchToTabBar();
    settle();
    push->giveToken("token");
    ui.advance(1);
    ASSERT_NE(shownAlert(AppDelegate::kNotificationSetAlertTag), nullptr);
    EXPECT_TRUE(alertMatches("notifications_off_alert"));
    // The home tab's notice request went to the test's server, which keeps
    // it unanswered: no failure of a real attempt lands on the alert.
    ASSERT_FALSE(homeServer->requests.empty());
    EXPECT_EQ(homeServer->requests.front().what, "shownoticeandrole");
}

TEST_F(Snapshots, TheNotificationAlertOfATarget) {
    launchToTabBar();
    settle();
    app->showAlertViewByMsg("您关注的公告有了新的回复", 110024, "新公告");
    ui.advance(1);
    ASSERT_NE(shownAlert(110024), nullptr);
    EXPECT_TRUE(alertMatches("notification_target_alert"));
}

TEST_F(Snapshots, TheChatHistorySettingsSheet) {
    launchToTabBar();
    settle();
    foundation::NotificationCenter::defaultCenter().post(kShowCleanMsgVCNotice);
    ui.advance(1);
    ASSERT_NE(app->cleanMsgSettingSheet(), nullptr);
    // Sheets rise in the alert window too.
    EXPECT_TRUE(alertMatches("chat_history_settings_sheet"));
}

}  // namespace
