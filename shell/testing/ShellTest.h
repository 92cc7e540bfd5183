/*
 * Launches an application delegate against fakes and records what it shows and posts, so shell
 * tests can drive it from sign-in to the tab bar. The fixture's constructor fills the
 * environment's services, opens a message store file and builds the list and home dependencies;
 * launch then hands the same store, screens, reachability and notification centre to the delegate.
 * Lock, notice, talk, project and search screens are plain tagged screens, while the sign-in
 * navigation, the tabs and the chat screen come from the standard factory. A test reads the
 * outcome from the recorded names, the root screen's tag and the recorded notifications.
 * Everything that reads `app` needs a launch first.
 */
#pragma once
// The application delegate on a private services object, a real message
// store, fake neighbours, recording screens and its own notification centre,
// with the toolkit's virtual clock: a launch runs the same way every time.
// No screen reaches a real server: the home tab asks a scripted one, whose
// requests stay unanswered unless a test answers them (a real attempt's
// failure would come at a moment of the machine's choosing).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/Reachability.h"
#include "app/testing/AppTestEnvironment.h"
#include "app/testing/FakeContactsStore.h"
#include "app/testing/FakeMessagingEngine.h"
#include "app/testing/FakeServerClient.h"
#include "app/testing/FakeSignIn.h"
#include "chat/parts/IMListHost.h"
#include "home/testing/HomeTest.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Application.h"
#include "platform/ui/testing/UiTestEnvironment.h"
#include "shell/AppDelegate.h"
#include "shell/AppScreens.h"
#include "store/messages/AppIMDBServices.h"
#include "store/messages/IMDBAction.h"

namespace shell::testing {

// The lock's answers, as the tests set them.
class LockSignIn : public FakeSignIn {
  public:
    // Without a value the lock is told that no pattern is stored, which is how each test starts;
    // launchToTabBar sets "0,1,2".
    std::optional<std::string> pattern;
    bool lockDue = false;
    // Counted rather than timed, so a test can check that the lock time was renewed without
    // comparing clocks.
    int lockTimeUpdates = 0;

    void updateLockTime() override { ++lockTimeUpdates; }
    bool isDisplayGestureLockView() override { return lockDue; }
    std::optional<std::string> getMobileNumberPrivatePassWord() override { return pattern; }
};

// Gives the same answer for whatever target or host is asked; a test changes `answer` to let the
// next question see another network.
class StubProbe : public ReachabilityProbe {
  public:
    NetworkStatus answer = NetworkStatus::ReachableViaWiFi;
    NetworkStatus status(Target, const std::string&) override { return answer; }
};

// A screen that says what it is.
class TaggedScreen : public ui::ViewController {
  public:
    explicit TaggedScreen(std::string name) : name(std::move(name)) {}
    std::string name;
};

// The standard screens, each lock and target screen recorded.
class RecordingScreens : public AppScreens {
  public:
    // The factory that the forwarded calls go to. ShellTest's constructor replaces it before a
    // launch with one built on the fixture's own store, centre and scripted server.
    std::shared_ptr<AppScreens> standard = AppScreens::standard();
    // Names in the order the screens were asked for. The calls forwarded to `standard` leave no
    // entry, and nothing here clears the list, so a second launch in one test adds to it.
    std::vector<std::string> made;
    // The login of the latest business search page; empty until one has been made.
    std::optional<BusinessLogin> businessLogin;

    std::shared_ptr<ui::NavigationController> makeWelcome(AppDelegate& app) override {
        // No self-entering welcome: the tests call firstEnterApp themselves.
        (void)app;
        made.push_back("welcome");
        // The tag goes on the screen inside the navigation, since rootName looks through a
        // navigation controller to its top screen.
        return std::make_shared<ui::NavigationController>(
            std::make_shared<TaggedScreen>("welcome"));
    }
    std::shared_ptr<ui::NavigationController> makeSignInNavigation(AppDelegate& app) override {
        return standard->makeSignInNavigation(app);
    }
    // `present` changes the recorded name alone: both locks carry the tag "lock", so rootName
    // cannot tell them apart but `made` can.
    std::shared_ptr<ui::ViewController> makeGestureLock(AppDelegate&, bool present) override {
        made.push_back(present ? "lock presented" : "lock");
        return std::make_shared<TaggedScreen>("lock");
    }
    std::shared_ptr<ui::ViewController> makeGestureLockSet(AppDelegate&, bool cancel) override {
        made.push_back(cancel ? "set-up with skip" : "set-up");
        return std::make_shared<TaggedScreen>("set-up");
    }
    std::vector<std::shared_ptr<ui::ViewController>> makeTabRoots() override {
        return standard->makeTabRoots();
    }
    std::shared_ptr<ui::ViewController> makeChatScreen(const IMChatOpening& opening) override {
        return standard->makeChatScreen(opening);
    }
    std::shared_ptr<ui::ViewController> makeBusinessSearchPage(const BusinessLogin& login,
                                                               const std::string& id) override {
        businessLogin = login;
        return target("search " + id);
    }
    std::shared_ptr<ui::ViewController> makeNoticeDetail(const std::string& id) override {
        return target("notice " + id);
    }
    // All four arguments go into the name, so one comparison checks them: id "7", list "a", del
    // "0" and support "1" are recorded as "talk 7 a/0/1".
    std::shared_ptr<ui::ViewController> makeTalkDetail(const std::string& id,
                                                       const std::string& list,
                                                       const std::string& del,
                                                       const std::string& support) override {
        return target("talk " + id + " " + list + "/" + del + "/" + support);
    }
    std::shared_ptr<ui::ViewController> makeProjectRoom(const ProjectRoomOpening& opening) override {
        // An opening that opens no room gives no screen and no record, so `made` shows that it was
        // turned down.
        if (!opening.opensRoom())
            return nullptr;
        return target("project " + opening.imJID);
    }
    std::shared_ptr<ui::ViewController> makeInviteList() override { return target("invites"); }
    std::shared_ptr<ui::View> makeGuideView(const std::string& key) override {
        // Recorded before the key is looked at: a key without a guide view still shows up in
        // `made`, though the caller gets null.
        made.push_back("guide " + key);
        return key == "key_guide_1" ? std::make_shared<ui::View>(ui::Rect{0, 0, 320, 568})
                                    : nullptr;
    }

  private:
    std::shared_ptr<ui::ViewController> target(const std::string& name) {
        made.push_back(name);
        return std::make_shared<TaggedScreen>(name);
    }
};

// Members are destroyed in reverse order of declaration, so `ui` and `env` outlive the fakes, the
// store and the centre that are declared after them. Keep `app` after whatever its dependencies
// point to.
class ShellTest : public ::testing::Test {
  protected:
    static constexpr const char* kMobile = "13800000001";

    ShellTest() {
        auto& pictures = media::ImageResources::shared();
        // The picture resources are shared by the whole process, so the folder in force is kept
        // here and put back by the destructor; otherwise later tests would look for their pictures
        // in this one's folder.
        previousFolder_ = pictures.folder();
        pictures.reset(std::filesystem::path(APP_SOURCE_DIR) / "shell/resources/images", 2);
        env.app().setSignIn(signIn);
        env.app().setContactsStore(contacts);
        env.app().setServerClient(server);
        env.app().setMessagingEngine(engine);
        env.app().setUserPrompts(prompts);
        auto opened = IMDBAction::openFile(std::filesystem::path(env.documents()) / "IM_tester.db",
                                           std::make_shared<AppIMDBServices>(env.app()));
        // EXPECT and not ASSERT, because gtest's fatal assertions cannot be used in a constructor.
        // After a failure the test still runs, with `store` null.
        EXPECT_TRUE(opened.isOk()) << opened.status().message();
        if (opened.isOk())
            store = *opened;
        reachability = Reachability::reachabilityForInternetConnection(probe);
        IMListViewController::Dependencies lists;
        // The lambda keeps its own copy of the pointer: assigning another store to the fixture
        // later does not reach the lists built here.
        lists.store = [store = store] { return store; };
        lists.app = &env.app();
        lists.center = &center;
        lists.searchDirectory = [](const std::string&) { return std::vector<foundation::Json>{}; };
        // The recorder itself stays in place and only the factory behind it changes, so forwarded
        // screens use the fixture's dependencies.
        screens->standard = AppScreens::standard(lists, homeServer);
    }

    ~ShellTest() override {
        // Background reads and pending transitions finish while all still lives.
        settle();
        // The delegate goes before the shared application and animator are reset, and before the
        // members it holds plain pointers to, `env` and `center`, are destroyed.
        app.reset();
        ui::Application::shared().reset();
        ui::Animator::reset();
        media::ImageResources::shared().reset(previousFolder_, 2);
    }

    // Launches a delegate; the welcome screen is the root afterwards.
    void launch() { launch(AppDelegate::LaunchOptions{}); }
    // The delegate gets plain pointers to the environment and the centre, and the store as it is
    // at this moment. Launching again first creates the new delegate and then lets go of the old
    // one.
    void launch(AppDelegate::LaunchOptions options) {
        AppDelegate::Dependencies deps;
        deps.app = &env.app();
        deps.store = [store = store] { return store; };
        deps.screens = screens;
        deps.reachability = reachability;
        deps.center = &center;
        app = AppDelegate::create(deps);
        app->didFinishLaunchingWithOptions(options);
        settle();
    }

    // A signed-in user, as sign-in leaves one.
    void signInUser() {
        env.defaults().set(kUserNameKey, "tester");
        // The user's record, as the contacts store adds it at sign-in.
        env.defaults().set(kUserDBArrayKey, foundation::Json::array({{{"name", "tester"}}}));
        env.app().setUserMobile(kMobile);
        env.app().setUserSigninStatus(std::string(kSigninStatusSignedIn));
    }

    // Launched, signed in, lock passed: the main tab bar is up.
    void launchToTabBar() {
        // The account and the pattern are in place before the launch, so the delegate finds a
        // signed-in user from its first question on. Each settle lets one stage finish before the
        // next begins.
        signInUser();
        signIn->pattern = "0,1,2";
        launch();
        app->firstEnterApp();
        settle();
        app->GestureLockComplete();
        settle();
    }

    // The virtual clock moves by nothing, so a test that waits for a later moment has to advance
    // `ui` itself.
    void settle() { ui.advance(0); }

    // Gives the objects posted under one name, in posting order. Text comes back bare and anything
    // else as JSON, so an object {"id":1} reads {"id":1} and a null object reads "null". A name
    // that was never passed to record gives an empty list.
    std::vector<std::string> posted(const std::string& name) {
        std::vector<std::string> objects;
        for (const auto& [n, object] : notices)
            if (n == name)
                objects.push_back(object.is_string() ? object.get<std::string>() : object.dump());
        return objects;
    }
    // Catches only what is posted after this call, so it has to come before the step under test.
    void record(const std::string& name) {
        center.addObserver(this, name, [this](const foundation::Notification& n) {
            notices.emplace_back(n.name, n.object);
        });
    }

    // Gives an empty string when there is no root or when the screen reached is not a tagged one,
    // as with the standard tabs or sign-in.
    std::string rootName() const {
        auto* root = app->window()->rootViewController();
        if (auto* nav = dynamic_cast<ui::NavigationController*>(root))
            root = nav->topViewController();
        auto* tagged = dynamic_cast<TaggedScreen*>(root);
        return tagged ? tagged->name : std::string();
    }

    ui::testing::UiTestEnvironment ui;
    AppTestEnvironment env;
    std::shared_ptr<LockSignIn> signIn = std::make_shared<LockSignIn>();
    std::shared_ptr<FakeContactsStore> contacts = std::make_shared<FakeContactsStore>();
    std::shared_ptr<FakeServerClient> server = std::make_shared<FakeServerClient>();
    std::shared_ptr<FakeMessagingEngine> engine = std::make_shared<FakeMessagingEngine>();
    std::shared_ptr<RecordingUserPrompts> prompts = std::make_shared<RecordingUserPrompts>();
    std::shared_ptr<RecordingScreens> screens = std::make_shared<RecordingScreens>();
    std::shared_ptr<StubProbe> probe = std::make_shared<StubProbe>();
    std::shared_ptr<home::testing::ScriptedHomeServer> homeServer =
        std::make_shared<home::testing::ScriptedHomeServer>();
    std::shared_ptr<Reachability> reachability;
    std::shared_ptr<IMDBAction> store;
    foundation::NotificationCenter center;
    std::vector<std::pair<std::string, foundation::Json>> notices;
    std::shared_ptr<AppDelegate> app;

  private:
    std::filesystem::path previousFolder_;
};

}  // namespace shell::testing
