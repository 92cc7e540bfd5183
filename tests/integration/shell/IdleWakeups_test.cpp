// A quiet app sleeps. The whole app in-process on the stack, signed in, a
// room and a one-to-one chat arrived, the push service's long poll open,
// and the start-up's delayed work done (the cache and history checks a
// minute after the tab bar): the main thread sleeps in the app's own loop
// (as `vesko --headless` runs it) while nothing happens, and the test counts
// the context switches of every thread the app started, from
// /proc/self/task (each wake-up of a thread is at least one).
// Three quiet windows: the message tab, an open chat, and the background
// (SIGUSR1's path). The bounds are counts: what a second may cost on a
// screen and in the background, plus an allowance for each firing of the
// app's own timers that falls in the window, which go on.
//
// The arithmetic, for a 20 s window:
//   the app's timers: the 10 s network refresh (2 firings), the 15 s
//   reconnect check (2), the 30 s unsent-message check (1), the 60 s ping
//   (1) and the 120 s keep-alive (1): 7 firings of at most 3 wake-ups (the
//   thread that times it, the one that runs it, what it hands on), 21;
//   the window's own end: the test's delay on the main loop, 1;
//   a screen: 1 every 4 seconds (the push poll's renewal every 25 s among
//   them), 5, so 5 + 21 + 1 = 27;
//   the background: 1 every 10 seconds, 2, so 2 + 21 + 1 = 24.
// Measured (sanitizer build, load average about 35): 10-15 on the screens,
// 14 in the background. A thread woken every second (the HTTP loop that
// woke each second while the push poll waited) adds 20: 33-40 measured.

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>

#include "app/MySingleton.h"
#include "app/services/PushService.h"
#include "chat/parts/IMListViewController.h"
#include "chat/screen/IMInfoViewController.h"
#include "platform/foundation/AppState.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TemporaryDirectory.h"
#include "platform/ui/NavigationController.h"
#include "shell/AppDelegate.h"
#include "shell/AppLifecycle.h"
#include "shell/VeskoMain.h"
#include "tests/integration/AdminApi.h"
#include "tests/integration/RoomControl.h"
#include "tests/integration/SignInOnStack.h"
#include "tests/integration/StackFixture.h"
#include "tests/integration/XmppTestClient.h"

namespace integration {
namespace {

using foundation::Json;
using namespace std::chrono_literals;

const std::string kUser = "13800000003";
const std::string kOwner = "13800000002";

// The length of a quiet window.
constexpr double kWindowSeconds = 20;
// What a quiet second may cost: a screen without a moving view wakes at most
// once every four seconds in all; the background at most once every ten.
constexpr double kScreenWakeupsPerSecond = 0.25;
constexpr double kBackgroundWakeupsPerSecond = 0.1;
// One firing of one of the app's own timers: the thread that times it (the
// main loop's timers wake no other), the thread that runs it, and what it
// hands on (a store query, a ping's answer).
constexpr int kWakeupsPerAppTimer = 3;
constexpr double kAppTimerPeriods[] = {10, 15, 30, 60, 120};
// The test's own delay that ends a window: the main thread alone.
constexpr int kWakeupsOfTheWindowsEnd = 1;
// Threads the test's fixture starts (the raw XMPP client's) are named so;
// they are not the app's and are left out.
constexpr std::string_view kFixtureThreadPrefix = "test-";

struct Switches {
    long total = 0;
    std::map<std::string, long> byThread;  // "tid name"
};

long field(const std::string& status, const std::string& name) {
    const auto at = status.find(name + ":");
    return at == std::string::npos ? 0 : std::atol(status.c_str() + at + name.size() + 1);
}

// The voluntary context switches of the app's threads: each
// wake-up ends with its thread going back to sleep. Involuntary switches are
// left out; they count how busy the machine is, not how often the app wakes.
Switches countSwitches() {
    Switches out;
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks)
        return out;
    while (dirent* entry = ::readdir(tasks)) {
        if (entry->d_name[0] == '.')
            continue;
        const std::string dir = std::string("/proc/self/task/") + entry->d_name;
        std::ifstream in(dir + "/status");
        std::stringstream text;
        text << in.rdbuf();
        const std::string status = text.str();
        std::string name;
        std::ifstream(dir + "/comm") >> name;
        if (name.starts_with(kFixtureThreadPrefix))
            continue;
        const long n = field(status, "voluntary_ctxt_switches");
        out.total += n;
        out.byThread[std::string(entry->d_name) + " " + name] = n;
    }
    ::closedir(tasks);
    return out;
}

// The main thread sleeps in the app's loop for the window; the wake-ups of
// every thread meanwhile, printed thread by thread.
long quietWindow(const std::string& what) {
    auto& loop = foundation::RunLoop::main();
    loop.runUntilIdle();
    const Switches before = countSwitches();
    foundation::DispatchQueue::main()->asyncAfter(
        std::chrono::duration_cast<foundation::Clock::Duration>(
            std::chrono::duration<double>(kWindowSeconds)),
        [&loop] { loop.stop(); });
    loop.run();
    const Switches after = countSwitches();
    std::cout << what << ": " << (after.total - before.total) << " wake-ups in " << kWindowSeconds
              << " s\n";
    for (const auto& [thread, n] : after.byThread) {
        const auto was = before.byThread.find(thread);
        const long woke = n - (was == before.byThread.end() ? 0 : was->second);
        if (woke > 0)
            std::cout << "  " << thread << ": " << woke << "\n";
    }
    return after.total - before.total;
}

long allowed(double perSecond) {
    double timers = 0;
    for (double period : kAppTimerPeriods)
        timers += std::ceil(kWindowSeconds / period);
    return static_cast<long>(perSecond * kWindowSeconds + timers * kWakeupsPerAppTimer) +
           kWakeupsOfTheWindowsEnd;
}

// Lets the app run, as a person would wait, for `seconds`.
void settleFor(double seconds) {
    foundation::RunLoop::main().runUntil(
        [] { return false; }, std::chrono::milliseconds(static_cast<int>(seconds * 1000)));
}

const ConversationRow* rowOf(IMListViewController& list, const std::string& key, int* index) {
    int i = 0;
    for (const auto& row : list.listArray()) {
        if (const auto* record = std::get_if<ConversationRow>(&row)) {
            const bool chat = record->mode() == "chat";
            if ((chat ? record->phoneJID() : record->roomJID()) == key) {
                *index = i;
                return record;
            }
        }
        ++i;
    }
    return nullptr;
}

TEST(IdleWakeups, AQuietAppSleepsOnItsScreensAndMoreSoInTheBackground) {
    if (!stack().hasDevserver())
        GTEST_SKIP() << "devserver not built";
    foundation::testing::TemporaryDirectory root;
    auto delegate = launchSignedIn(root.path(), kUser);
    ASSERT_TRUE(delegate);
    struct Quit {
        AppDelegate& app;
        ~Quit() {
            foundation::AppState::setInBackground(false);
            shell::quitApp(app, MySingleton::instance());
        }
    } quit{*delegate};
    // As the process entry does: the network monitor on the kernel's events.
    MySingleton::instance().installNetworkMonitor();
    shell::AppLifecycle lifecycle(delegate);
    // The push layer as the app runs it: registered, its long poll open on
    // the devserver, its thread among those counted.
    auto push = std::dynamic_pointer_cast<DevserverPushService>(PushService::shared());
    ASSERT_NE(push, nullptr) << "the app's push service is the stack's";
    ASSERT_TRUE(waitUntil([&] { return !push->tokenText().empty(); })) << "the push token";

    delegate->setSelectedBar(1);
    foundation::RunLoop::main().runUntilIdle();
    auto* nav =
        dynamic_cast<ui::NavigationController*>(delegate->getTabbarViewControllers().at(1).get());
    ASSERT_NE(nav, nullptr);
    auto list = std::dynamic_pointer_cast<IMListViewController>(nav->viewControllers().front());
    ASSERT_NE(list, nullptr);

    // A room arrives through the room service, and a one-to-one message
    // (its sound starts the tone's ticks).
    const std::string room = "idle_" + std::to_string(::getpid());
    const std::string roomJid = stack().roomJidOf(room);
    auto member = [](const std::string& user) {
        return Json{{"memberJID", stack().jidOf(user)}, {"role", "member"}};
    };
    ASSERT_EQ(roomControl("m1_chatroom_member_add",
                          {{"roomJID", roomJid},
                           {"userJID", stack().jidOf(kOwner)},
                           {"memberlist", Json::array({member(kOwner), member(kUser)})}})
                  .value("status", ""),
              "0");
    const std::string peer = "1396" + std::to_string(::getpid() % 10000000);
    ASSERT_TRUE(AdminApi(stack()).createUser(peer, "pw-peer").isOk());
    XmppTestClient client(stack());
    ASSERT_TRUE(client.connect(peer, "pw-peer", "raw").isOk());
    client.send("<message type='chat' to='" + stack().jidOf(kUser) + "' id='idle-1'><body>" +
                xmlEscape("你好") +
                "</body><x xmlns='jabber:x:vesko_devicetype' value='1'/></message>");
    int peerRow = -1;
    int roomRow = -1;
    ASSERT_TRUE(waitUntil([&] {
        list->createListArray();
        return rowOf(*list, room, &roomRow) && rowOf(*list, peer, &peerRow);
    })) << "the room's and the peer's rows";
    client.disconnect();
    settleFor(8);  // the sync after the arrivals, and the tone's five ticks
    // The start-up's last delayed work: the cache and history checks, once,
    // a minute after the tab bar (the history check notes its hour).
    ASSERT_TRUE(waitUntil([] { return !MySingleton::instance().getLastCheckTimes().empty(); },
                          std::chrono::seconds(90)))
        << "the start-up's cache and history checks";
    settleFor(2);

    // The message tab.
    const long onList = quietWindow("message tab");
    EXPECT_LE(onList, allowed(kScreenWakeupsPerSecond));

    // An open chat.
    ASSERT_TRUE(rowOf(*list, peer, &peerRow));
    list->didSelectRow(*list->listTableView(), {0, peerRow});
    ASSERT_TRUE(waitUntil([&] {
        auto* chat = dynamic_cast<IMInfoViewController*>(nav->topViewController());
        return chat && chat->imJID == peer;
    }));
    settleFor(3);
    const long inChat = quietWindow("open chat");
    EXPECT_LE(inChat, allowed(kScreenWakeupsPerSecond));

    // The background, as SIGUSR1 sends it there.
    lifecycle.enterBackground();
    EXPECT_TRUE(foundation::AppState::isInBackground());
    settleFor(2);
    const long away = quietWindow("background");
    EXPECT_LE(away, allowed(kBackgroundWakeupsPerSecond));
    lifecycle.enterForeground();
    EXPECT_FALSE(foundation::AppState::isInBackground());
}

}  // namespace
}  // namespace integration
