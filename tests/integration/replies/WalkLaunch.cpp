// What the app asks only as it starts, when the server ends its session or
// when a stranger writes: the app ended and started again on
// the same documents with the replies bent from its first request (the wall
// clock a day on, so that the once-a-day entry report goes out too, and the
// custom-information package, the welcome picture and the phone book's
// users' labels asked for as at every entry, and the own photo changed on
// another phone fetched); a
// password change that finds its session ended and renews it under a bent
// renewal; the phone book's registration check after a directory sync; a
// stranger's expression, which the app fetches; another user's photo,
// changed on another phone, fetched when that user writes; the update check
// with its XML answer bent; the find-expert screen's projects pulled. After
// every bent
// start the app must be on its tab bar, and a sound start must bring the
// session back.

#include <gtest/gtest.h>

#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "account/GestureLockViewController.h"
#include "account/MineViewController.h"
#include "account/ModifyPasswordController.h"
#include "app/GlobalCache.h"
#include "app/MySingleton.h"
#include "app/MySingletonCustomInfo.h"
#include "app/MySingletonReport.h"
#include "app/avatar/AvatarLoader.h"
#include "app/services/AddressBook.h"
#include "chat/parts/IMListViewController.h"
#include "chat/screen/IMInfoViewController.h"
#include "experts/ExpertViewController.h"
#include "experts/TDProjectsView.h"
#include "home/FirstViewController.h"
#include "messaging/session/XMPPDelegate.h"
#include "net/JsonRpcMethods.h"
#include "net/RpcOperations.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/AlertWindow.h"
#include "platform/ui/Animator.h"
#include "shell/AppDelegate.h"
#include "shell/VeskoMain.h"
#include "store/contacts/DBAction.h"
#include "store/messages/ConversationRow.h"
#include "store/messages/IMDBAction.h"
#include "tests/integration/AdminApi.h"
#include "tests/integration/RoomControl.h"
#include "tests/integration/SignInFlow.h"
#include "tests/integration/StackControl.h"
#include "tests/integration/StackFixture.h"
#include "tests/integration/XmppTestClient.h"
#include "tests/integration/replies/ReplyWalk.h"
#include "tests/integration/replies/WalkTaps.h"

namespace integration::walk {

namespace {

// The app started again: a shard of its own, since every run starts it
// twice; the rest in the other.
constexpr int kOtherShard = 10;
constexpr int kLaunchShard = 11;
constexpr const char* kPattern = "0,1,2,5";

// The real clock, with its wall time a whole number of days ahead: "today"
// moves on while every timer and delay keeps running as before.
class DaysAheadClock final : public foundation::Clock {
  public:
    explicit DaysAheadClock(std::shared_ptr<Clock> real) : real_(std::move(real)) {}
    TimePoint now() const override { return real_->now(); }
    WallTime wallNow() const override {
        return real_->wallNow() + std::chrono::hours(24) * days_.load();
    }
    Token schedule(TimePoint deadline, std::function<void()> fn) override {
        return real_->schedule(deadline, std::move(fn));
    }
    bool cancel(Token token) override { return real_->cancel(token); }
    void nextDay() { ++days_; }

  private:
    std::shared_ptr<Clock> real_;
    std::atomic<int> days_{0};
};

DaysAheadClock& daysAhead() {
    // Never taken down: the app's threads read the time until the end.
    static DaysAheadClock* clock = [] {
        auto made = std::make_shared<DaysAheadClock>(foundation::Clock::currentShared());
        foundation::Clock::setCurrent(made);
        return made.get();
    }();
    return *clock;
}

bool onTabBar(Walk& walk) {
    return walk.delegate().window() &&
           walk.delegate().window()->rootViewController() == walk.delegate().MainTabBarController();
}

bool sessionUp() {
    auto engine = messaging::XMPPDelegate::instance();
    return engine && engine->isXmppStatus() == kXmppStatusConnected;
}

httplib::Client control() {
    return controlClient();
}

// The app ended as a user ends it, then started again on the same
// documents: the welcome, the start's gesture lock drawn, the tab bar. True
// once on the tab bar (with its session, on sound replies).
bool relaunch(Walk& walk) {
    walk.reset();
    walk.settle();
    shell::quitApp(walk.delegate(), walk.app());
    walk.settle();
    auto next = AppDelegate::create();
    next->didFinishLaunchingWithOptions();
    walk.relaunched(next);
    using Clock = std::chrono::steady_clock;
    // It ends on the tab bar, bent or not: the bound is for a start that
    // never does, generous for a loaded machine.
    const auto deadline = Clock::now() + std::chrono::seconds(120);
    int drawn = 0;
    while (Clock::now() < deadline) {
        foundation::RunLoop::main().runUntil([] { return false; }, std::chrono::milliseconds(30));
        if (auto* lock = dynamic_cast<account::GestureLockViewController*>(
                topScreen(walk.delegate()));
            lock && drawn < 3 && ui::Animator::runningCount() == 0) {
            lock->gestureLockViewDidEndWithPasscode(*lock->lockView(), kPattern);
            ++drawn;
        }
        if (onTabBar(walk) && (!walk.sound() || sessionUp()))
            return true;
    }
    return false;
}

std::string enterLogKey(Walk& walk) {
    return walk.app().getUserMobile() + "_submitEnterAppLogDate";
}

// The labels the app keeps of the phone book's users.
std::string keptLabel(const char* mobile) {
    const auto info = GlobalCache::getCached<foundation::Json>(mobile, GlobalCache::kUserInformation);
    return info && info->is_object() && info->contains("UI_label") ? (*info)["UI_label"].dump()
                                                                   : "-";
}

// What a start keeps: the server list and the session, the custom-information
// package's version, the welcome picture's address, the users' labels.
std::string launchKept(Walk& walk) {
    return "servers=" + walk.app().userDefaults().array(kUserServerListKey).dump() +
           " session=" + walk.app().getUserSessionId() +
           " package=" + walk.app().getCustomInfoVersion() +
           " welcome=" + walk.app().userDefaults().string(kUserBGURLKey) +
           " labels=" + keptLabel(kAdmin) + "," + keptLabel(kExpert);
}

// A sound start brings what each entry asks for: the deployment's package
// installed (its support account answered from it), the welcome picture
// stored with its address, the labels of the phone book's users kept.
void startBroughtItsQueries(Walk& walk) {
    walk.expect([&] { return walk.app().getCustomInfoVersion() == "1"; },
                "the custom-information package installed");
    EXPECT_EQ(walk.app().getCustomInfoValueForKey(kCustomInfoSupportUserNameKey), "10000");
    walk.expect(
        [&] {
            const std::string address = walk.app().userDefaults().string(kUserBGURLKey);
            return address.find("/welcome/bg_") != std::string::npos &&
                   std::filesystem::exists(std::filesystem::path(walk.app().getSpecialImagePath()) /
                                           kWelcomeImageFileName);
        },
        "the welcome picture stored with its address");
    walk.expect([] { return keptLabel(kAdmin) == "\"产品\"" && keptLabel(kExpert) == "\"专家\""; },
                "the phone book's users' labels kept");
}

void startAgain(Walk& walk) {
    const std::string entered = walk.app().userDefaults().string(enterLogKey(walk));
    const bool started = relaunch(walk);
    walk.settle();
    // Bent or not, the start ends on the tab bar, where the user goes on.
    EXPECT_TRUE(started) << "the app did not come back to its tab bar";
    // A refused entry report is sent again next time (the sound start after
    // this one sends it).
    if (walk.bend() && walk.bend()->refused)
        EXPECT_EQ(walk.app().userDefaults().string(enterLogKey(walk)), entered)
            << "a refused entry report was taken as sent";
    if (started && walk.sound())
        startBroughtItsQueries(walk);
    if (started) {
        walk.tab(1);
        walk.tab(4);
        walk.tab(0);
    }
}

// After a bent start, a sound one brings the whole app back.
void startSound(Walk& walk) {
    ui::AlertWindow::shared().reset();
    EXPECT_TRUE(relaunch(walk)) << "a sound start after a bent one did not reach its session";
    walk.settle();
}

// ---- The ended session ----

void endSession(Walk& walk) {
    auto done = control().Post("/_control/expire-session?mobile=" + walk.app().getUserMobile(),
                               "", "text/plain");
    ASSERT_TRUE(done && done->status == 200);
}

// The personal tab's password change, to the same password: the server says
// the session ended, the app renews it (the renewal's reply bent) and asks
// again.
void renewedPasswordChange(Walk& walk) {
    auto* nav = walk.tab(4);
    auto* mine = nav && !nav->viewControllers().empty()
                     ? dynamic_cast<account::MineViewController*>(nav->viewControllers().front().get())
                     : nullptr;
    if (!mine)
        return;
    mine->openPasswordChange();
    auto* screen = walk.awaitTop<account::ModifyPasswordController>("the password form");
    if (!screen)
        return;
    screen->field(account::kOldPasswordFieldTag)->setText("123456");
    screen->field(account::kNewPasswordFieldTag)->setText("123456");
    screen->field(account::kConfirmPasswordFieldTag)->setText("123456");
    // The change's "session ended" comes sound; the renewal after it is bent.
    walk.bendFromHere("/plugins/contacts/apis", 1);
    screen->shouldReturn(*screen->field(account::kConfirmPasswordFieldTag));
    walk.settle();
    walk.expect([&] { return walk.topAs<account::ModifyPasswordController>() == screen; },
                "the password form still up");
    if (walk.sound())
        walk.expect(
            [] {
                for (const auto& overlay : ui::AlertWindow::shared().overlays())
                    if (auto* alert = dynamic_cast<ui::AlertView*>(overlay.get());
                        alert && alert->tag() == account::kPasswordChangedAlertTag)
                        return true;
                return false;
            },
            "the password changed after the renewal");
}

std::string sessionKept(Walk& walk) {
    return "session=" + walk.app().getUserSessionId() +
           " password=" + walk.app().getUserPassword().value_or("none");
}

// A changed password drops the messaging session; it comes back on its own.
void sessionBack(Walk& walk) {
    ui::AlertWindow::shared().reset();
    if (!waitUntil([] { return sessionUp(); }, std::chrono::seconds(120)))
        ADD_FAILURE() << "the messaging session did not come back";
    walk.settle();
}

// ---- A stranger's expression ----

int strangers = 0;

std::string stranger() {
    return "1396151" + std::to_string(1000 + strangers);
}

void newStranger(Walk&) {
    ++strangers;
    ASSERT_TRUE(AdminApi(stack()).createUser(stranger(), "pw-stranger").isOk());
}

// Someone the user has never heard of sends an expression the app does
// not have: the app fetches it.
void strangerWrites(Walk& walk) {
    const int expressions = sentCount("get_expression_url");
    XmppTestClient client(stack());
    ASSERT_TRUE(client.connect(stranger(), "pw-stranger", "raw").isOk());
    client.send("<message type='chat' to='" + stack().jidOf(walk.app().getUserMobile()) +
                "' id='walk-expr-" + std::to_string(strangers) +
                "'><body>m1_extend_msg@@@kovara-vesko@@@v1.0|||type=3|||name=walk_" +
                std::to_string(strangers) +
                ".gif|||desc=大笑</body><x xmlns='jabber:x:vesko_devicetype' value='1'/></message>");
    walk.expectFromServer([&] { return sentCount("get_expression_url") > expressions; },
                          "the stranger's expression asked for", std::chrono::seconds(20));
    walk.settle();
    client.disconnect();
}

// The expressions kept.
std::string expressionsKept(Walk& walk) {
    std::string kept = "expressions=";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(walk.app().getExprfilePath(), error))
        kept += entry.path().filename().string() + ",";
    return kept;
}

// ---- The phone book's registration check ----

// The phone's address book (its vCard stand-in) holds two of the stack's
// users and two numbers nobody uses; the app imports it as at a first
// sign-in, and asks whether there is a network as the process entry does.
void phoneBook(Walk& walk) {
    static const bool imported = [&walk] {
        const char* numbers[] = {"13800000001", "13800000002", "13977001001", "13977001002"};
        std::ofstream book(VCardAddressBook::defaultFile());
        int i = 0;
        for (const char* n : numbers)
            book << "BEGIN:VCARD\r\nVERSION:3.0\r\nN:通讯录" << i++ << ";;;;\r\nTEL;TYPE=CELL:" << n
                 << "\r\nEND:VCARD\r\n";
        book.close();
        bool ended = false;
        auto& center = foundation::NotificationCenter::defaultCenter();
        center.addObserver(&ended, kAccessContactEndNotice, [&ended](const auto&) { ended = true; });
        walk.app().accessContact();
        EXPECT_TRUE(waitUntil([&] { return ended; })) << "the phone book imported";
        center.removeObserver(&ended);
        if (!walk.app().isHaveNetwork()) {
            walk.app().installNetworkMonitor();
            walk.app().nwStatusRefresher()->nwStatusRefresh();
        }
        return true;
    }();
    (void)imported;
}

// `mobile` changes the photo on another phone: the user's next start, or
// the next screen that shows that person, finds the server's photo newer
// than the one kept and fetches it.
void photoChangedElsewhere(const std::string& mobile) {
    static int changes = 0;
    // One pixel, its colour changed each time so that the server's stamp moves on.
    const std::string pixels[] = {
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==",
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVQI12MwTjvzHwAEmgJliPxpZQAAAABJRU5ErkJggg=="};
    const foundation::Json body = {{"version", "1.0"},
                                   {"id", "123456"},
                                   {"type", "m1_contact_photo_upload"},
                                   {"action", "request"},
                                   {"username", mobile},
                                   {"photo_type", "png"},
                                   {"photo_content", pixels[changes++ % 2]}};
    // The server's stamp has whole seconds: a change in the same second as
    // the last would not count as newer.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    // That phone's connection, where `mobile` signed in.
    auto phone = newConnection();
    ASSERT_TRUE(signInOn(*phone, mobile));
    const foundation::Json reply =
        rpcOn(*phone, "httpserver/common/apis/m1_contact_photo_upload/v1.0",
              "m1_contact_photo_upload", body);
    ASSERT_TRUE(reply.is_object() && reply.value("status", "") == "0") << reply.dump();
}

// The phone book, with its two users of the stack marked as users, as the
// registration check marks them: the start asks for their labels.
void phoneBookUsers(Walk& walk) {
    phoneBook(walk);
    auto store = DBAction::instance();
    ASSERT_TRUE(store);
    ASSERT_EQ(store->updateRegistSatusForArray(std::vector<std::string>{kAdmin, kExpert},
                                               std::string("0")),
              0);
}

// The personal tab's "同步通讯录", confirmed: after the directory, the app
// asks which phone-book numbers belong to users (that answer bent).
void registrationCheck(Walk& walk) {
    const int checks = sentCount("m1_contact_imregstatus");
    auto* nav = walk.tab(4);
    auto* mine = nav && !nav->viewControllers().empty()
                     ? dynamic_cast<account::MineViewController*>(nav->viewControllers().front().get())
                     : nullptr;
    if (!mine)
        return;
    walk.bendFromHere("/plugins/contacts/apis");
    mine->confirmContactSync();
    foundation::RunLoop::main().runUntilIdle();
    tapAlertButton(1);
    walk.expect([&] { return sentCount("m1_contact_imregstatus") > checks; },
                "the phone book's registration asked for", std::chrono::seconds(30));
    walk.expect([] { return !JsonRpcMethods::instance().syncing(); }, "the directory stored",
                std::chrono::seconds(30));
    walk.settle();
    // The answer is stored off the main queue.
    waitUntil([] { return false; }, std::chrono::milliseconds(500));
}

// The phone-book numbers marked as users.
std::string registrationsKept(Walk&) {
    auto marked = DBAction::instance()->searchVeskoUserManageFlag("0", "1");
    std::string kept = "marked=";
    if (marked)
        for (const auto& number : *marked)
            kept += number + ",";
    return kept;
}

// ---- The update check ----

void offerVersion(Walk&) {
    auto done = control().Post(
        "/_control/version?version=99.0.0&url=http://127.0.0.1/vesko.ipa&notes=walk", "",
        "text/plain");
    ASSERT_TRUE(done && done->status == 200);
}

// The personal tab's "检查更新": the server offers a version, the app asks
// the conference service for it (its XML answer bent).
void checkUpdate(Walk& walk) {
    auto* nav = walk.tab(4);
    auto* mine = nav && !nav->viewControllers().empty()
                     ? dynamic_cast<account::MineViewController*>(nav->viewControllers().front().get())
                     : nullptr;
    if (!mine)
        return;
    walk.bendFromHere("/plugins/conferenceService");
    mine->checkUpdate();
    walk.settle();
    // No later start may find the offer.
    auto done = control().Post("/_control/version", "", "text/plain");
    EXPECT_TRUE(done && done->status == 200);
}

// ---- The find-expert screen's projects ----

void pullProjects(Walk& walk) {
    auto* nav = walk.tab(0);
    auto* home = nav && !nav->viewControllers().empty()
                     ? dynamic_cast<home::FirstViewController*>(nav->viewControllers().front().get())
                     : nullptr;
    auto* launcher = home ? home->animationView() : nullptr;
    if (!launcher || !launcher->handleTapFindExpertEvent)
        return;
    launcher->handleTapFindExpertEvent();
    auto* finder = walk.awaitTop<experts::ExpertViewController>("the find-expert screen");
    if (!finder)
        return;
    walk.settle();
    auto* projects = finder->projectsView();
    if (projects && projects->handleDidRefreshListEvent)
        projects->handleDidRefreshListEvent(0);
    walk.settle();
}

std::string projectsKept(Walk& walk) {
    auto group = walk.app().getFindExpertProjectsDefaultGroup();
    auto cached = group ? walk.app().getFindExpertProjectsCacheInfo(*group) : std::nullopt;
    return group.value_or("-") + ":" + (cached ? cached->dump() : std::string("-"));
}

// ---- Another user's photo ----

// The number the avatar loader keeps the administrator's photo under.
std::string peerKey(Walk& walk) {
    return walk.app().jidWithCountryCode(kAdmin);
}

// Until the avatar loader, whose checks and downloads run on a queue of
// their own, has nothing left to do.
bool loaderIdle(Walk& walk) {
    // Bent or not, its queue runs empty: each operation ends with its reply.
    const bool idle = waitUntil(
        [&] { return walk.app().avatarLoader().queue().operationCount() == 0; },
        std::chrono::seconds(30));
    EXPECT_TRUE(idle) << "the avatar loader never came to rest";
    return idle;
}

// The administrator writes to the user; the row's own look at the photo,
// as the message came, is over before the run.
void peerWrites(Walk& walk) {
    static int said = 0;
    phoneBookUsers(walk);
    const std::string id = "walk-peer-" + std::to_string(++said);
    ASSERT_TRUE(AdminApi(stack())
                    .send({{"from", stack().jidOf(kAdmin)},
                           {"to", stack().jidOf(walk.app().getUserMobile())},
                           {"type", "chat"},
                           {"id", id},
                           {"body", "新头像看到了吗？"}})
                    .isOk());
    auto store = IMDBAction::instance();
    ASSERT_TRUE(store);
    walk.expect([&] { return store->GetOneMessageInfoByID(id).mPhoneJID == kAdmin; },
                "the administrator's message stored");
    walk.settle();
    loaderIdle(walk);
}

IMListViewController* messageList(Walk& walk) {
    auto* nav = walk.tab(1);
    return nav && !nav->viewControllers().empty()
               ? dynamic_cast<IMListViewController*>(nav->viewControllers().front().get())
               : nullptr;
}

int peerRow(IMListViewController& list) {
    int index = 0;
    for (const auto& row : list.listArray()) {
        if (const auto* record = std::get_if<ConversationRow>(&row);
            record && record->mode() == "chat" && record->phoneJID() == kAdmin)
            return index;
        ++index;
    }
    return -1;
}

// The administrator's photo as the user's phone keeps it: its file's name
// and bytes.
std::string peerPhotoKept(Walk& walk) {
    const auto name = walk.app().getSaveImageFile(peerKey(walk));
    if (!name)
        return "none";
    std::ifstream file(std::filesystem::path(walk.app().getUserAvatarImagePath()) / *name,
                       std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return *name + " " + std::to_string(bytes.size()) + " bytes, hash " +
           std::to_string(std::hash<std::string>{}(bytes));
}

// The administrator changes the photo on another phone, and its last check
// is long past (the loader looks again only some minutes after its last
// look); the message tab shows the administrator's row with the photo, and
// the chat opened from it the message with it: the loader finds the
// server's photo newer and fetches it (that reply bent, from before the
// change, so that no look of a screen in between fetches it sound).
void peerPhotoShown(Walk& walk) {
    loaderIdle(walk);
    const std::string before = peerPhotoKept(walk);
    const int queries = sentCount("m1_contact_photo_query");
    auto* list = messageList(walk);
    if (!list)
        return;
    if (!walk.expect(
            [&] {
                list->createListArray();
                return peerRow(*list) >= 0;
            },
            "the administrator's row", std::chrono::seconds(20)))
        return;
    walk.bendFromHere("/httpserver/common/apis/m1_contact_photo_query");
    photoChangedElsewhere(kAdmin);
    GlobalCache::removeObjecByKey(peerKey(walk), GlobalCache::kAvatarSynInfo);
    list->listTableView()->reloadData();
    foundation::RunLoop::main().runUntilIdle();
    list->didSelectRow(*list->listTableView(), {0, peerRow(*list)});
    walk.awaitTop<IMInfoViewController>("the administrator's chat");
    // Bent or not: the check before it is sound.
    EXPECT_TRUE(waitUntil([&] { return sentCount("m1_contact_photo_query") > queries; },
                          std::chrono::seconds(30)))
        << "the administrator's new photo never asked for";
    walk.settle();
    loaderIdle(walk);
    if (walk.sound())
        walk.expect([&] { return peerPhotoKept(walk) != before; },
                    "the administrator's new photo kept");
    // Judged while the replies are still bent: once they are sound again, the
    // next screen that shows the photo fetches it, as it should.
    if (walk.bend() && walk.bend()->refused)
        EXPECT_EQ(peerPhotoKept(walk), before) << "a refused photo was kept";
}

}  // namespace

void addLaunchScenes(std::vector<Scene>& scenes) {
    scenes.push_back({.name = "the phone book's registration check after a directory sync",
                      .shard = kOtherShard,
                      .operations = {"m1_contact_imregstatus"},
                      .run = registrationCheck,
                      .stored = registrationsKept,
                      .prepare = phoneBook,
                      .bendsLate = true});
    scenes.push_back({.name = "another user's new photo, from the message tab and the chat",
                      .shard = kOtherShard,
                      .operations = {"m1_contact_photo_query"},
                      .run = peerPhotoShown,
                      .prepare = peerWrites,
                      .bendsLate = true});
    scenes.push_back({.name = "a stranger's expression",
                      .shard = kOtherShard,
                      .operations = {"get_expression_url"},
                      .run = strangerWrites,
                      .stored = expressionsKept,
                      .prepare = newStranger});
    scenes.push_back({.name = "the personal tab's update check",
                      .shard = kOtherShard,
                      .operations = {"JsonCheckUpdate"},
                      .run = checkUpdate,
                      .prepare = offerVersion,
                      .bendsLate = true});
    scenes.push_back({.name = "the find-expert screen's projects pulled",
                      .shard = kOtherShard,
                      .operations = {"TDJsonGetProjectsInfoByUserId"},
                      .run = pullProjects,
                      .stored = projectsKept});
    scenes.push_back({.name = "a password change that renews an ended session",
                      .shard = kOtherShard,
                      .operations = {"m1_contact_login"},
                      .run = renewedPasswordChange,
                      .stored = sessionKept,
                      .prepare = endSession,
                      .bendsLate = true,
                      .recover = sessionBack});
    scenes.push_back({.name = "starting the app again the next day",
                      .shard = kLaunchShard,
                      .operations = {"m1_contact_server_query", "TDSaveLoginIofo",
                                     "m2d_report_device", "get_terminal_cstm", "m1_contact_bg",
                                     "m1_contact_label_batchquery", "m1_contact_photo_query"},
                      .run = startAgain,
                      .stored = launchKept,
                      .prepare =
                          [](Walk& walk) {
                              daysAhead().nextDay();
                              phoneBookUsers(walk);
                              photoChangedElsewhere(walk.app().getUserMobile());
                          },
                      .recover = startSound});
}

}  // namespace integration::walk
