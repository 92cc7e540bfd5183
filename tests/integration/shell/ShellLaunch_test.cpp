// The app against the local stack, headless: launched signed out, it signs
// in with a demo account, passes the gesture lock set-up and opens the main
// tab bar with its messaging engine online; messages another client sends
// fill the conversation list with unread badges; the 30 s sweep and the 15 s
// reconnect run on the virtual clock; log-off returns to sign-in; a first
// entry through the directory download screen fetches the enterprise
// directory into the new account's contacts store; quitting stops what runs.
//
// The app is wired once for the program (the messaging engine is one per
// process), so the cases run in order and build on each other.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>

#include "account/AccountServices.h"
#include "account/DownloadContactsViewController.h"
#include "account/GestureLockSetViewController.h"
#include "account/V334SignInViewController.h"
#include "account/WelcomeViewController.h"
#include "app/MySingleton.h"
#include "chat/parts/IMListCell.h"
#include "chat/parts/IMListViewController.h"
#include "messaging/session/XMPPDelegate.h"
#include "net/JsonRpcMethods.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TemporaryDirectory.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/AlertWindow.h"
#include "platform/ui/Application.h"
#include "platform/xmpp/Element.h"
#include "shell/AppDelegate.h"
#include "shell/AppWiring.h"
#include "shell/EngineRooms.h"
#include "shell/VeskoMain.h"
#include "store/contacts/DBAction.h"
#include "store/contacts/DirectoryFirstImport.h"
#include "store/messages/IMDBAction.h"
#include "tests/integration/AdminApi.h"
#include "tests/integration/AppOnStack.h"
#include "tests/integration/StackFixture.h"
#include "tests/integration/TestUsers.h"
#include "tests/integration/XmppTestClient.h"

namespace integration {
namespace {

using namespace std::chrono_literals;
using foundation::Json;
using foundation::RunLoop;

const char* const kUser = "13800000002";
const char* const kPassword = "123456";

// One app for the whole program, with the conversation list of its message tab.
class App {
  public:
    static App& shared() {
        static App app;
        return app;
    }

    AppDelegate& delegate() { return app_.delegate(); }
    MySingleton& services() { return app_.services(); }
    std::shared_ptr<MessagingEngine> engine() { return services().messagingEngine(); }

    IMListViewController* list() {
        auto tabs = delegate().getTabbarViewControllers();
        auto* nav = dynamic_cast<ui::NavigationController*>(tabs.at(1).get());
        return nav ? dynamic_cast<IMListViewController*>(nav->topViewController()) : nullptr;
    }

  private:
    AppOnStack& app_ = AppOnStack::shared();
};

template <class Screen>
Screen* topOf(ui::ViewController* root) {
    if (auto* nav = dynamic_cast<ui::NavigationController*>(root))
        root = nav->topViewController();
    return dynamic_cast<Screen*>(root);
}

// Draws the same pattern twice on the lock's set-up screen and waits for the
// tab bar it opens.
bool setLockAndEnter(AppDelegate& delegate, const std::string& pattern) {
    auto* setUp =
        topOf<account::GestureLockSetViewController>(delegate.window()->rootViewController());
    if (!setUp)
        return false;
    setUp->gestureLockViewDidEndWithPasscode(*setUp->lockView(), pattern);
    setUp->gestureLockViewDidEndWithPasscode(*setUp->lockView(), pattern);
    return waitUntil(
        [&] { return delegate.window()->rootViewController() == delegate.MainTabBarController(); });
}

TEST(ShellLaunch, SignsInSetsTheLockAndOpensTheTabBarOnline) {
    App& app = App::shared();
    AppDelegate& delegate = app.delegate();
    // A first launch shows the guide pages: the user pages to the last one
    // and taps the enter button; signed out, that opens sign-in.
    auto* welcome = topOf<account::WelcomeViewController>(delegate.WelcomeViewController());
    ASSERT_NE(welcome, nullptr);
    ASSERT_TRUE(waitUntil([&] { return welcome->isShowingGuide(); }));
    auto* guide = welcome->welcomeScrollView();
    guide->setContentOffset({2 * guide->bounds().width(), 0});
    welcome->onClickEnterAPP();
    ASSERT_TRUE(waitUntil([&] {
        return delegate.window()->rootViewController() == delegate.AppNavigationController();
    }));
    auto* signIn =
        topOf<account::V334SignInViewController>(delegate.window()->rootViewController());
    ASSERT_NE(signIn, nullptr);

    // The password form, as a user types it.
    signIn->sivcNumTextField()->setText(kUser);
    signIn->sivcPwdTextField()->setText(kPassword);
    signIn->onClickSignInBtn();
    ASSERT_TRUE(waitUntil([&] {
        return topOf<account::GestureLockSetViewController>(
                   delegate.window()->rootViewController()) != nullptr;
    })) << "signed in, the set-up screen of the gesture lock";
    EXPECT_EQ(app.services().getUserMobile(), kUser);
    EXPECT_EQ(app.services().getUserSigninStatus(), kSigninStatusSignedIn);
    EXPECT_EQ(delegate.gestureLockOperationType(), AppDelegate::kLockAtStart);

    // The same pattern twice sets the lock and opens the tab bar.
    ASSERT_TRUE(setLockAndEnter(delegate, "0,4,8,5"));
    EXPECT_EQ(account::AccountServices::of(app.services())
                  ->gestureLock()
                  .getMobileNumberPrivatePassWord(),
              "0,4,8,5");
    EXPECT_TRUE(delegate.areAppTimersRunning());
    ASSERT_TRUE(waitUntil([&] { return app.engine()->isXmppStatus() == kXmppStatusConnected; }));
}

// The row of a conversation key in the list, or null.
const ConversationRow* rowOf(IMListViewController& list, const std::string& key) {
    for (const auto& row : list.listArray()) {
        const auto* record = std::get_if<ConversationRow>(&row);
        if (!record)
            continue;
        const bool chat = record->mode() == "chat";
        if ((chat ? record->phoneJID() : record->roomJID()) == key)
            return record;
    }
    return nullptr;
}

IMListCell* cellTitled(IMListViewController& list, const std::string& title) {
    list.listTableView()->reloadData();
    list.listTableView()->layoutIfNeeded();
    for (auto* visible : list.listTableView()->visibleCells())
        if (auto* cell = dynamic_cast<IMListCell*>(visible);
            cell && cell->labelTitle()->text() == title)
            return cell;
    return nullptr;
}

TEST(ShellLaunch, MessagesFromAnotherClientFillTheListWithBadges) {
    App& app = App::shared();
    AppDelegate& delegate = app.delegate();
    ASSERT_EQ(app.engine()->isXmppStatus(), kXmppStatusConnected);
    delegate.setSelectedBar(1);
    RunLoop::main().runUntilIdle();
    auto* list = app.list();
    ASSERT_NE(list, nullptr);

    const std::string peer = "13960001001";
    ASSERT_TRUE(AdminApi(stack()).createUser(peer, "pw-peer").isOk());
    XmppTestClient client(stack());
    ASSERT_TRUE(client.connect(peer, "pw-peer", "raw").isOk());

    // One-to-one messages make a row; this app counts no unread chats.
    for (int i = 1; i <= 2; ++i)
        client.send("<message type='chat' to='" + stack().jidOf(kUser) + "' id='chat-" +
                    std::to_string(i) + "'><body>" + xmlEscape("第" + std::to_string(i) + "条") +
                    "</body><x xmlns='jabber:x:vesko_devicetype' value='1'/></message>");
    ASSERT_TRUE(waitUntil([&] { return rowOf(*list, peer) != nullptr; }));
    EXPECT_EQ(rowOf(*list, peer)->look(), "0");

    // A room the user created ("<prefix>_<n>_<own mobile>_0"): the peer opens
    // it, the app joins, and the peer writes three messages.
    const std::string room = "kovara_1_" + std::string(kUser) + "_0";
    const std::string roomJid = room + "@" + stack().mucDomain;
    client.send("<presence to='" + roomJid + "/" + peer +
                "_raw'><x xmlns='http://jabber.org/protocol/muc'/></presence>");
    ASSERT_TRUE(client.waitFor([&](const Element& e) {
        return e.name == "presence" && e.attr("from") == roomJid + "/" + peer + "_raw";
    }));
    client.send("<iq type='set' id='configure' to='" + roomJid +
                "'><query xmlns='http://jabber.org/protocol/muc#owner'><x xmlns='jabber:x:data' "
                "type='submit'/></query></iq>");
    ASSERT_TRUE(client.waitFor([&](const Element& e) {
        return e.name == "iq" && e.attr("id") == "configure" && e.attr("type") == "result";
    }));
    const std::string nick = std::string(kUser) + "_" + app.services().getIMResourceName();
    // The app enters it as its screens do: a room it never entered is no room of the user's.
    shell::joinEngineRoom(room);
    ASSERT_TRUE(client.waitFor([&](const Element& e) {
        return e.name == "presence" && e.attr("from") == roomJid + "/" + nick;
    }));
    for (int i = 1; i <= 3; ++i)
        client.send("<message type='groupchat' to='" + roomJid + "' id='room-" + std::to_string(i) +
                    "'><body>" + xmlEscape("周会" + std::to_string(i)) +
                    "</body><x xmlns='jabber:x:vesko_devicetype' value='1'/></message>");

    ASSERT_TRUE(waitUntil([&] {
        const auto* row = rowOf(*list, room);
        return row && row->look() == "3";
    })) << "the room's conversation with 3 unread messages";
    ASSERT_TRUE(waitUntil(
        [&] { return delegate.getTabbarViewControllers()[1]->tabBarItem().badgeValue() == "3"; }));
    EXPECT_EQ(delegate.expertBadgeNum(), 3);
    // The icon counts the unread notices the home tab keeps in the notice
    // room too.
    auto messages = IMDBAction::instance();
    ASSERT_TRUE(messages);
    EXPECT_TRUE(waitUntil([&] {
        return ui::Application::shared().iconBadgeNumber() == 3 + messages->getTDNoticeTotalLookValues();
    })) << ui::Application::shared().iconBadgeNumber();

    IMListCell* cell = cellTitled(*list, std::string(rowOf(*list, room)->phoneJID()));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->badgeLabel()->text(), "3");
    EXPECT_FALSE(cell->badgeLabel()->isHidden());
    EXPECT_EQ(cell->labelSubtitle()->text(), "周会3");
    client.disconnect();
}

// The README's way to start a conversation without a room or a directory:
// the admin API writes the first message as the user. The user's own app
// gets the server's copy and shows the conversation as its own message.
TEST(ShellLaunch, AFirstMessageTheAdminApiWritesShowsInTheWritersList) {
    App& app = App::shared();
    ASSERT_EQ(app.engine()->isXmppStatus(), kXmppStatusConnected);
    app.delegate().setSelectedBar(1);
    RunLoop::main().runUntilIdle();
    auto* list = app.list();
    ASSERT_NE(list, nullptr);

    const std::string peer = "13960001002";
    ASSERT_TRUE(AdminApi(stack()).createUser(peer, "pw-peer").isOk());
    ASSERT_TRUE(AdminApi(stack())
                    .send({{"from", stack().jidOf(kUser)},
                           {"to", stack().jidOf(peer)},
                           {"type", "chat"},
                           {"id", "admin-first"},
                           {"body", "你好"}})
                    .isOk());
    ASSERT_TRUE(waitUntil([&] { return rowOf(*list, peer) != nullptr; }))
        << "the writer's list has no row for the conversation";
    const ConversationRow* row = rowOf(*list, peer);
    EXPECT_EQ(row->message(), "你好");
    EXPECT_EQ(row->look(), "0");
    const MessageInfo stored = IMDBAction::instance()->GetOneMessageInfoByID("admin-first");
    EXPECT_EQ(stored.mFrom, "1") << "filed as the user's own message";
    EXPECT_EQ(stored.mPhoneJID, peer);
}

TEST(ShellLaunch, TheSweepAndTheReconnectRunOnTheClock) {
    App& app = App::shared();
    foundation::ScopedVirtualClock clock;
    // Timers made on the real clock stay there: start them anew on this one.
    app.delegate().startAppTimer();

    auto store = IMDBAction::instance();
    ASSERT_TRUE(store);
    ASSERT_EQ(store->receivedIMToDBandMode("chat", std::string(kRoomJidOfChat), "13960001001",
                                           "never-sent", "hello", "0", "2026-01-05 17:30:00", "1",
                                           "1", "0", "0", "kovara", "kovara", "kovara", "kovara"),
              0);
    clock->advance(30s);
    ASSERT_TRUE(waitUntil(
        [&] { return store->GetOneMessageInfoByID("never-sent").mMessageStatus == "4"; }));

    app.engine()->disconnectXMPP();
    ASSERT_TRUE(waitUntil([&] { return app.engine()->isXmppStatus() == kXmppStatusDisconnected; }));
    clock->advance(15s);
    ASSERT_TRUE(waitUntil([&] { return app.engine()->isXmppStatus() == kXmppStatusConnected; }));
    app.delegate().stopAppTimer();
}

TEST(ShellLaunch, LogOffReturnsToSignIn) {
    App& app = App::shared();
    AppDelegate& delegate = app.delegate();
    ASSERT_EQ(delegate.window()->rootViewController(), delegate.MainTabBarController());
    account::AccountServices::of(app.services())->reSignIn().reSignInForSwitchAccount();
    ASSERT_TRUE(waitUntil([&] {
        return delegate.window()->rootViewController() == delegate.AppNavigationController();
    }));
    EXPECT_FALSE(delegate.areAppTimersRunning());
    EXPECT_EQ(delegate.gestureLockOperationType(), AppDelegate::kLockReset);
    EXPECT_EQ(app.services().userDefaults().string(kUserNameKey), "");
    EXPECT_EQ(app.services().getUserMobile(), "");
    EXPECT_NE(app.services().getUserSigninStatus(), kSigninStatusSignedIn);
    EXPECT_EQ(ui::Application::shared().iconBadgeNumber(), 0);
    EXPECT_TRUE(waitUntil([&] { return app.engine()->isXmppDisconnect(); }));
}

// The newest alert on screen, or null.
ui::AlertView* shownAlert() {
    const auto& overlays = ui::AlertWindow::shared().overlays();
    for (auto it = overlays.rbegin(); it != overlays.rend(); ++it)
        if (auto* alert = dynamic_cast<ui::AlertView*>(it->get()))
            return alert;
    return nullptr;
}

bool waitForAlert(int tag) {
    return waitUntil([&] {
        auto* alert = shownAlert();
        return alert && alert->tag() == tag;
    });
}

// Registration (a later screen) ends by signing the new account in and, while
// the account has no contacts store yet, pushing the directory download
// screen. The test does the registration's part with the same server calls,
// then uses the screen as a person would.
TEST(ShellLaunch, AFirstEntryFetchesTheDirectoryThroughTheDownloadScreen) {
    App& app = App::shared();
    AppDelegate& delegate = app.delegate();
    auto* signInNavigation =
        dynamic_cast<ui::NavigationController*>(delegate.window()->rootViewController());
    ASSERT_NE(signInNavigation, nullptr) << "signed out, the sign-in screens";

    const std::string newcomer = "13800000003";
    // Shared with the reply, which may come after a failed wait.
    auto signedIn = std::make_shared<std::optional<std::string>>();
    JsonRpcMethods::instance().JsonSignInV2(
        Json{{"141_username", "0086" + newcomer}, {"141_password", kPassword}},
        [signedIn](const Json& notice, const foundation::Status&) {
            *signedIn = notice.value("json_notice_status", std::string("<none>"));
        });
    ASSERT_TRUE(waitUntil([&] { return signedIn->has_value(); }));
    ASSERT_EQ(**signedIn, "0");
    ASSERT_EQ(app.services().getUserMobile(), newcomer);
    ASSERT_EQ(app.services().getUserDBIsInit(), "NO") << "a new account has no contacts store";

    account::AccountContext context;
    context.app = &app.services();
    context.host = delegate.weak_from_this();
    auto screen = std::make_shared<account::DownloadContactsViewController>(context);
    signInNavigation->pushViewController(screen, false);
    RunLoop::main().runUntilIdle();

    // "Sync company contacts", agreed to; the directory comes from the
    // devserver's seed and is imported into the new store.
    screen->onClickDownloadContacts();
    ASSERT_TRUE(waitForAlert(contacts::kAlertDownload));
    shownAlert()->clickButton(1);
    ASSERT_TRUE(waitForAlert(contacts::kAlertImported)) << "the directory imported";
    EXPECT_EQ(app.services().getUserDBIsInit(), "YES");
    EXPECT_EQ(app.services().getUserSigninStatus(), kSigninStatusSignedIn);
    EXPECT_EQ(app.services().getLastTime().size(), 14u) << "the directory's time is kept";
    auto store = DBAction::instance();
    ASSERT_TRUE(store);
    EXPECT_EQ(store->nameFromContactInfoTableEnterCode(std::string("1000000000000001"), "E001")
                  .value_or("<none>"),
              "张伟");

    // Confirming enters the app: the new account sets its own lock first.
    shownAlert()->clickButton(0);
    ASSERT_TRUE(waitUntil([&] {
        return topOf<account::GestureLockSetViewController>(
                   delegate.window()->rootViewController()) != nullptr;
    }));
    ASSERT_TRUE(setLockAndEnter(delegate, "2,4,6,8"));
    ASSERT_TRUE(waitUntil([&] { return app.engine()->isXmppStatus() == kXmppStatusConnected; }));
}

// Last: the app quits as the window's close does, and nothing of it runs
// while the program ends (the stack goes down after this, which would
// otherwise start the engine's reconnection).
TEST(ShellLaunch, QuittingStopsTheTimersAndTheEngine) {
    App& app = App::shared();
    ASSERT_TRUE(app.delegate().areAppTimersRunning());
    shell::quitApp(app.delegate(), app.services());
    EXPECT_FALSE(app.delegate().areAppTimersRunning());
    EXPECT_TRUE(waitUntil([&] { return app.engine()->isXmppDisconnect(); }));
}

}  // namespace
}  // namespace integration
