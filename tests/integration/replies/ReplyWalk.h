#pragma once
// The reply walk: the whole app on the stack, each screen driven as a user
// drives it, while the devserver bends every JSON reply. Its operations come
// from the server client's own tables (net/RestOperations.h,
// net/RpcOperations.h); every operation has a walk entry: the scene whose
// screens call it, or, for an operation no screen calls, the reason. A
// scene first runs on sound replies, where each operation it names must be
// sent; then under each bend, where the app must stand, every alert and
// label must say something a user can read (never the parser's or the
// transport's own words, never a bare number, never "成功" for a failure,
// never nothing), a reply nothing can read must not be called a network
// failure, and what the scene's screens keep must not change.

#include <httplib.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"

class AppDelegate;
class MySingleton;
namespace processes {
class TDFoundViewController;
}

namespace integration::walk {

struct Bend {
    const char* how;
    int seed;
    // Every reply unusable: a failure shown must be the server's, not the network's.
    bool refused;
};
const std::vector<Bend>& bends();

// A business call ("<service>/<method>") made by the administrator
// (`kAdmin`) as the administrator's app makes it, signed in on its
// connection with the token it fetched there; `fields` are the call's own.
// The reply, or a discarded value when none came.
foundation::Json administratorCall(const std::string& serviceAndMethod, foundation::Json fields);

// The devserver's control routes the walk needs.
class Control {
  public:
    Control();
    // Bends the replies of the paths under `path`, all but the first `skip`.
    void mangle(const Bend& bend, const std::string& path = "/", int skip = 0);
    void stopMangling();

  private:
    httplib::Client client_;
};

class Walk {
  public:
    Walk(AppDelegate& delegate, MySingleton& app) : delegate_(&delegate), app_(app) {}

    AppDelegate& delegate() { return *delegate_; }
    // The app started again: its new delegate, kept by the walk from here on.
    void relaunched(std::shared_ptr<AppDelegate> delegate);
    MySingleton& app() { return app_; }
    // True while replies are sound: each step must then come as it should.
    bool sound() const { return !bent_; }
    // The bend of this run, once it is on; null on sound replies.
    const Bend* bend() const { return bent_ ? bend_ : nullptr; }
    // The bend this run is to walk; it starts at bendFromHere().
    void setBend(const Bend* bend, Control* control) {
        bend_ = bend;
        control_ = control;
        bent_ = false;
    }
    // From here on the replies are bent (a scene that must first reach its
    // screen on sound replies calls it there; others are bent from the start):
    // those of the paths under `path`, all but the first `skip` of them.
    void bendFromHere(const std::string& path = "/", int skip = 0);
    // Sound replies again.
    void endBend();

    // Waits for `done`; on sound replies its failing is a test failure.
    // Under a bend the step may never come: it is given up once the app is
    // at rest (atRest()), whatever the load, never after a guessed time.
    bool expect(const std::function<bool()>& done, const char* what,
                std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // As expect(), for a step that the messaging server brings (a message,
    // an invitation), not a reply: bent or not, it is waited for in full.
    bool expectFromServer(const std::function<bool()>& done, const char* what,
                          std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // Nothing the app started is still under way: no request of the server
    // client in flight or waiting for its completion, no directory sync, no
    // animation, nothing on the main queue.
    static bool atRest();
    // Until the server client has had nothing in flight for a moment: the
    // replies asked for so far have reached the screens.
    void settle();

    // The tab's navigation, selected.
    ui::NavigationController* tab(int index);
    // The screen on top of everything: the newest presented navigation's top.
    ui::ViewController* top();
    template <class Screen>
    Screen* topAs() {
        return dynamic_cast<Screen*>(top());
    }
    // Waits for a screen of that class on top.
    template <class Screen>
    Screen* awaitTop(const char* what) {
        Screen* screen = nullptr;
        expect([&] { return (screen = topAs<Screen>()) != nullptr; }, what);
        return screen;
    }
    // Presents `screen` in a navigation from the newest presented screen, as
    // the app presents its modal screens.
    void present(std::shared_ptr<ui::ViewController> screen);
    // Pushes on the navigation on top.
    void push(std::shared_ptr<ui::ViewController> screen);
    // Back to the tab bar: every presented screen dismissed, every tab's
    // navigation at its root, alerts taken down (and checked).
    void reset();

    // Takes the alerts and action sheets down, keeping what they said.
    void takeAlerts();
    // What the screens say now: every label on the window and every alert.
    std::vector<std::string> shownTexts();
    std::vector<std::string>& alerts() { return alerts_; }

  private:
    AppDelegate* delegate_;
    std::shared_ptr<AppDelegate> relaunched_;
    MySingleton& app_;
    const Bend* bend_ = nullptr;
    Control* control_ = nullptr;
    bool bent_ = false;
    std::vector<std::string> alerts_;
};

// Every member has its default, so that a scene names only what it needs.
struct Scene {
    const char* name = "";
    // Scenes of a shard share one program, one stack and one signed-in user.
    int shard = 0;
    // The labels of the operations its screens call (table labels).
    std::vector<std::string_view> operations{};
    std::function<void(Walk&)> run{};
    // What the scene's screens keep (caches, settings) as text; a refused
    // reply must leave it as it was. Null: nothing kept.
    std::function<std::string(Walk&)> stored{};
    // Run on sound replies before each run: what the screens need on the
    // server (a question asked, a process started). Null: nothing.
    std::function<void(Walk&)> prepare{};
    // Reaches its screen on sound replies and calls bendFromHere() itself.
    bool bendsLate = false;
    // Run on sound replies after each bent run, once its alerts are taken:
    // what the user must be able to do again (sign in). Null: nothing.
    std::function<void(Walk&)> recover{};
    // How many seeds of each bend that takes one it runs (0: all of them):
    // fewer for scenes whose every run signs in and out, where each further
    // seed adds seconds of sign-in for one more shape of the same replies.
    int seeds = 0;
};

// The seeds of drop and mixed a scene that signs in at every run takes
// (each run some ten seconds of sign-in): two of each.
inline constexpr int kSignInSeeds = 2;

// Which seed of its kind `bend` is (1 for the first drop, 2 for the second).
int seedNumber(const Bend& bend);
// Whether `scene` runs under `bend`.
bool runsUnder(const Scene& scene, const Bend& bend);

struct Shard {
    int number;
    const char* user;
};
const std::vector<Shard>& shards();

// Every scene, by area.
std::vector<Scene> scenes();
void addHomeScenes(std::vector<Scene>& scenes);
void addQuestionScenes(std::vector<Scene>& scenes);
void addProcessScenes(std::vector<Scene>& scenes);
void addBusinessScenes(std::vector<Scene>& scenes);
void addCommunityScenes(std::vector<Scene>& scenes);
void addNoticeScenes(std::vector<Scene>& scenes);
void addAccountScenes(std::vector<Scene>& scenes);
void addSignInScenes(std::vector<Scene>& scenes);
void addRoomScenes(std::vector<Scene>& scenes);
void addExpertScenes(std::vector<Scene>& scenes);
void addProjectScenes(std::vector<Scene>& scenes);
void addLaunchScenes(std::vector<Scene>& scenes);
void addAccountFormScenes(std::vector<Scene>& scenes);

// The found tab's page, the tab selected; null when it is not there.
processes::TDFoundViewController* foundPage(Walk& walk);

// How many requests of the operation `label` the client has sent so far.
int sentCount(const std::string& label);

// Waits into the next second of the wall clock. Message times count to the
// second, and a room's message no later than its last reading counts as
// read: a message meant to come unread after a scene read the room waits
// for this first.
void waitForTheNextSecond();

// Operations no scene walks, each with the reason (label -> reason).
const std::map<std::string_view, const char*>& unwalked();

// A text a screen must never show for a reply, with what is wrong with it;
// empty when it is fine. `refused`: no reply could be read.
std::string faultOfShownText(const std::string& text, bool refused);

// The mobile of the signed-in user's test peers.
inline constexpr const char* kAdmin = "13800000001";
inline constexpr const char* kExpert = "13800000002";
inline constexpr const char* kUser = "13800000003";

}  // namespace integration::walk
