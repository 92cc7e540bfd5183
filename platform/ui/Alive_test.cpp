#include "platform/ui/Alive.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Animator.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/testing/UiTestEnvironment.h"

namespace ui {
namespace {

using testing::UiTestEnvironment;

// What a screen's host interface looks like: a base the screen implements.
class Host {
  public:
    virtual ~Host() = default;
    virtual void answered(const std::string& text) = 0;
};

class Screen : public ViewController, public Host {
  public:
    std::vector<std::string> heard;
    void answered(const std::string& text) override { heard.push_back(text); }
};

TEST(AliveTest, CallsItsTargetWhileAliveAndNothingAfterwards) {
    auto screen = std::make_shared<Screen>();
    std::function<void(const std::string&)> reply =
        whileAlive(screen.get(), [](Screen& self, const std::string& text) { self.answered(text); });
    reply("first");
    EXPECT_EQ(screen->heard, std::vector<std::string>{"first"});

    std::weak_ptr<Screen> gone = screen;
    screen.reset();
    EXPECT_TRUE(gone.expired()) << "the handle must not keep its target";
    reply("late");  // nothing to reach, nothing to crash
}

TEST(AliveTest, ACallbackWithAResultAnswersItsDefaultOnceTheTargetIsGone) {
    auto view = std::make_shared<View>();
    view->setTag(7);
    auto tag = whileAlive(view.get(), [](View& self) { return self.tag(); });
    EXPECT_EQ(tag(), 7);
    view.reset();
    EXPECT_EQ(tag(), 0);
}

TEST(AliveTest, APartOfItsOwnerLivesAsLongAsTheOwner) {
    auto screen = std::make_shared<Screen>();
    Host& host = *screen;
    Alive<Host> handle(std::static_pointer_cast<ViewController>(screen), &host);
    auto call = handle.bind([](Host& h, const std::string& text) { h.answered(text); });
    call("host");
    EXPECT_EQ(screen->heard, std::vector<std::string>{"host"});
    EXPECT_TRUE(handle.isAlive());
    screen.reset();
    EXPECT_FALSE(handle.isAlive());
    call("late");
}

// A part held through a unique pointer (as the chat core holds its parts).
struct Part {
    std::vector<std::string> heard;
    Lifetime lifetime;  // last: it ends first
};

TEST(AliveTest, APartWithoutASharedOwnerIsReachedUntilItGoes) {
    auto part = std::make_unique<Part>();
    auto call = part->lifetime.bind(
        part.get(), [](Part& self, const std::string& text) { self.heard.push_back(text); });
    call("first");
    EXPECT_EQ(part->heard, std::vector<std::string>{"first"});
    auto handle = part->lifetime.of(part.get());
    EXPECT_TRUE(handle.isAlive());
    // A copy of the part has its own life: the original's handles stay its.
    auto copy = std::make_unique<Part>(*part);
    part.reset();
    EXPECT_FALSE(handle.isAlive());
    call("late");  // nothing to reach, nothing to crash
    EXPECT_TRUE(copy->lifetime.of(copy.get()).isAlive());
}

TEST(AliveTest, TheTargetLivesThroughACallThatDropsItsLastOtherOwner) {
    UiTestEnvironment env;
    auto root = std::make_shared<ViewController>();
    auto nav = std::make_shared<NavigationController>(root);
    auto screen = std::make_shared<Screen>();
    nav->pushViewController(screen, false);
    std::weak_ptr<Screen> weak = screen;
    auto leave = whileAlive(screen.get(), [&nav](Screen& self) {
        nav->popViewController(false);
        self.answered("after the pop");  // still a living object
    });
    screen.reset();
    leave();
    EXPECT_TRUE(weak.expired());
}

// Each kind of later work, its target gone before it comes.
struct LaterWork {
    const char* name;
    std::function<void(const Alive<Screen>&, int*)> start;
};

TEST(AliveTest, LaterWorkOfEveryKindFindsItsTargetGone) {
    const std::vector<LaterWork> kinds = {
        {"delayed call",
         [](const Alive<Screen>& a, int* runs) {
             foundation::DispatchQueue::main()->asyncAfter(
                 std::chrono::milliseconds(500), [call = a.bind([runs](Screen&) { ++*runs; })]() mutable { call(); });
         }},
        {"timer",
         [](const Alive<Screen>& a, int* runs) {
             foundation::Timer::scheduled(std::chrono::milliseconds(500), false,
                                          a.bind([runs](Screen&, foundation::Timer&) { ++*runs; }));
         }},
        {"animation completion",
         [](const Alive<Screen>& a, int* runs) {
             Animator::animate(0.5, [] {}, a.bind([runs](Screen&, bool) { ++*runs; }));
         }},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        UiTestEnvironment env;
        int runs = 0;
        auto living = std::make_shared<Screen>();
        kind.start(alive(living.get()), &runs);
        env.advance(1);
        EXPECT_EQ(runs, 1) << "a living target is reached";

        auto leaving = std::make_shared<Screen>();
        std::weak_ptr<Screen> weak = leaving;
        kind.start(alive(leaving.get()), &runs);
        leaving.reset();
        EXPECT_TRUE(weak.expired());
        env.advance(1);
        EXPECT_EQ(runs, 1) << "a gone target is not";
    }
}

}  // namespace
}  // namespace ui
