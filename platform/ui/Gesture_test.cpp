// Touch delivery and gesture recognizers, driven by synthesised touches.

#include <gtest/gtest.h>

#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/TouchSynthesizer.h"
#include "platform/ui/testing/UiTestEnvironment.h"

namespace ui {
namespace {

using testing::UiTestEnvironment;

class TouchLog : public View {
  public:
    using View::View;
    std::vector<std::string> log;
    void touchesBegan(const Touches&, const Event&) override { log.push_back("began"); }
    void touchesMoved(const Touches&, const Event&) override {
        if (log.empty() || log.back() != "moved")
            log.push_back("moved");
    }
    void touchesEnded(const Touches&, const Event&) override { log.push_back("ended"); }
    void touchesCancelled(const Touches&, const Event&) override { log.push_back("cancelled"); }
};

struct Fixture {
    UiTestEnvironment env;
    std::shared_ptr<Window> window = env.showWindow();
    std::shared_ptr<TouchLog> view = std::make_shared<TouchLog>(Rect{0, 100, 320, 300});
    std::vector<std::string> actions;
    Fixture() { window->addSubview(view); }
    template <typename G>
    std::shared_ptr<G> add(const std::string& name) {
        auto g = std::make_shared<G>([this, name](GestureRecognizer& r) {
            static const char* states[] = {"possible", "began",     "changed",
                                           "ended",    "cancelled", "failed"};
            actions.push_back(name + " " + states[static_cast<int>(r.state())]);
        });
        view->addGestureRecognizer(g);
        return g;
    }
};

TEST(GestureTest, TapsAndDoubleTapsWithAFailureRequirement) {
    Fixture f;
    auto single = f.add<TapGestureRecognizer>("single");
    auto dbl = f.add<TapGestureRecognizer>("double");
    dbl->setNumberOfTapsRequired(2);
    single->requireToFail(dbl);

    testing::tap(*f.view, {100, 100});
    EXPECT_TRUE(f.actions.empty());  // waiting for the double tap to fail
    f.env.advance(TapGestureRecognizer::kTapInterval);
    EXPECT_EQ(f.actions, std::vector<std::string>{"single ended"});

    f.actions.clear();
    testing::tap(*f.view, {100, 100}, 2);
    f.env.advance(1);
    EXPECT_EQ(f.actions, std::vector<std::string>{"double ended"});

    // Recognized while the finger is down, a tap cancels the view's touch.
    f.view->removeGestureRecognizer(dbl.get());
    f.view->log.clear();
    f.actions.clear();
    testing::tap(*f.view, {100, 100});
    EXPECT_EQ(f.actions, std::vector<std::string>{"single ended"});
    EXPECT_EQ(f.view->log, (std::vector<std::string>{"began", "cancelled"}));
}

TEST(GestureTest, LongPressBeginsAfterItsDurationAndFailsWhenMoved) {
    Fixture f;
    auto press = f.add<LongPressGestureRecognizer>("press");
    press->setMinimumPressDuration(0.8);
    testing::longPress(*f.view, {50, 50}, 0.5);
    EXPECT_TRUE(f.actions.empty());
    testing::longPress(*f.view, {50, 50}, 1.0);
    EXPECT_EQ(f.actions, (std::vector<std::string>{"press began", "press ended"}));
    f.actions.clear();
    testing::drag(*f.view, {50, 50}, {50, 120}, 5, 1.0);
    EXPECT_TRUE(f.actions.empty());
}

TEST(GestureTest, PanReportsTranslationAndVelocity) {
    Fixture f;
    auto pan = f.add<PanGestureRecognizer>("pan");
    Point last;
    pan->addAction([&](GestureRecognizer&) { last = pan->translationInView(f.view.get()); });
    testing::drag(*f.view, {10, 10}, {110, 60}, 10, 0.5);
    EXPECT_EQ(f.actions.front(), "pan began");
    EXPECT_EQ(f.actions.back(), "pan ended");
    EXPECT_NEAR(last.x, 100, 1e-9);
    EXPECT_NEAR(last.y, 50, 1e-9);
    EXPECT_EQ(f.view->log.back(), "cancelled");
    // Below the hysteresis nothing begins and the view keeps its touch.
    f.actions.clear();
    f.view->log.clear();
    testing::drag(*f.view, {10, 10}, {14, 12}, 3, 0.1);
    EXPECT_TRUE(f.actions.empty());
    EXPECT_EQ(f.view->log.back(), "ended");
}

TEST(GestureTest, SwipesNeedDirectionAndSpeed) {
    Fixture f;
    auto left = f.add<SwipeGestureRecognizer>("left");
    left->setDirection(SwipeGestureRecognizer::Direction::Left);
    testing::swipe(*f.view, {300, 100}, {100, 100});
    EXPECT_EQ(f.actions, std::vector<std::string>{"left ended"});
    f.actions.clear();
    testing::swipe(*f.view, {100, 100}, {300, 100});          // wrong way
    testing::drag(*f.view, {300, 100}, {100, 100}, 10, 2.0);  // too slow
    EXPECT_TRUE(f.actions.empty());
}

TEST(GestureTest, PinchScalesWithTheFingers) {
    Fixture f;
    auto pinch = f.add<PinchGestureRecognizer>("pinch");
    double scale = 0;
    pinch->addAction([&](GestureRecognizer&) { scale = pinch->scale(); });
    testing::pinch(*f.view, {160, 150}, 100, 50);
    EXPECT_NEAR(scale, 0.5, 1e-9);
    EXPECT_EQ(f.actions.back(), "pinch ended");
}

class OnlyOutsideButtons : public GestureRecognizerDelegate {
  public:
    bool shouldReceiveTouch(GestureRecognizer&, const Touch& t) override {
        return dynamic_cast<Button*>(t.view()) == nullptr;
    }
};

TEST(GestureTest, ButtonsKeepTheirTapsFromRecognizersAround) {
    Fixture f;
    auto tap = f.add<TapGestureRecognizer>("tap");
    auto button = std::make_shared<Button>(Rect{10, 10, 100, 40});
    f.view->addSubview(button);
    int pressed = 0;
    button->addAction(ControlEvent::TouchUpInside, [&](Control&) { ++pressed; });
    testing::tap(*button);
    EXPECT_EQ(pressed, 1);
    EXPECT_TRUE(f.actions.empty());
    testing::tap(*f.view, {200, 200});
    EXPECT_EQ(f.actions, std::vector<std::string>{"tap ended"});

    OnlyOutsideButtons d;
    tap->setDelegate(&d);
    testing::tap(*button);
    EXPECT_EQ(pressed, 2);
    tap->setEnabled(false);
    testing::tap(*f.view, {200, 200});
    EXPECT_EQ(f.actions.size(), 1u);
}

TEST(GestureTest, ButtonEventsInsideOutsideAndDisabled) {
    Fixture f;
    auto button = std::make_shared<Button>(Rect{10, 10, 100, 40});
    f.view->addSubview(button);
    std::vector<std::string> events;
    button->addAction(ControlEvent::TouchDown, [&](Control&) { events.push_back("down"); });
    button->addAction(ControlEvent::TouchUpInside, [&](Control&) { events.push_back("upInside"); });
    button->addAction(ControlEvent::TouchUpOutside,
                      [&](Control&) { events.push_back("upOutside"); });
    testing::touchDown(*button, {50, 20});
    EXPECT_TRUE(button->isHighlighted());
    testing::touchUp(*button, {50, 200});  // dragged far away
    EXPECT_EQ(events, (std::vector<std::string>{"down", "upOutside"}));
    EXPECT_FALSE(button->isHighlighted());
    button->setEnabled(false);
    testing::tap(*button);
    EXPECT_EQ(events.size(), 2u);
    EXPECT_EQ(f.view->log.back(), "ended");  // the view behind took it
}

TEST(GestureTest, TapCountsAndIgnoredInteraction) {
    Fixture f;
    std::vector<int> counts;
    class Counter : public View {
      public:
        explicit Counter(std::vector<int>* c) : View(Rect{0, 0, 320, 568}), c_(c) {}
        void touchesBegan(const Touches& t, const Event&) override {
            c_->push_back(t.front()->tapCount());
        }
        void touchesEnded(const Touches&, const Event&) override {}

      private:
        std::vector<int>* c_;
    };
    auto counter = std::make_shared<Counter>(&counts);
    f.window->addSubview(counter);
    testing::tap(*counter, {10, 10}, 3);
    f.env.advance(1);
    testing::tap(*counter, {10, 10});
    EXPECT_EQ(counts, (std::vector<int>{1, 2, 3, 1}));
    Application::shared().beginIgnoringInteractionEvents();
    testing::tap(*counter, {10, 10});
    Application::shared().endIgnoringInteractionEvents();
    EXPECT_EQ(counts.size(), 4u);
}

// A screen that goes while a finger is still down on it (a lock passed, a
// sheet dismissed) keeps that finger: the screen uncovered beneath it hears
// nothing of it, neither its views nor their recognizers, until a new touch.
TEST(GestureTest, AFingerOnAScreenThatGoesNeverReachesTheScreenBeneath) {
    enum class Goes { RootReplaced, PresentedDismissed };
    for (Goes goes : {Goes::RootReplaced, Goes::PresentedDismissed}) {
        SCOPED_TRACE(static_cast<int>(goes));
        UiTestEnvironment env;
        auto beneath = std::make_shared<ViewController>();
        auto beneathView = std::make_shared<TouchLog>(Rect{0, 0, 320, 568});
        beneath->setView(beneathView);
        int taps = 0;
        beneathView->addGestureRecognizer(
            std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { ++taps; }));
        auto cover = std::make_shared<ViewController>();
        auto coverView = std::make_shared<TouchLog>(Rect{0, 0, 320, 568});
        cover->setView(coverView);
        std::shared_ptr<Window> window;
        if (goes == Goes::RootReplaced) {
            window = env.showWindow(cover);
        } else {
            window = env.showWindow(beneath);
            beneath->presentViewController(cover, false);
        }
        env.runMain();

        testing::touchDown(*coverView, {160, 300});
        testing::touchMove(*coverView, {170, 310});
        if (goes == Goes::RootReplaced)
            window->setRootViewController(beneath);
        else
            beneath->dismissViewController(false);
        env.runMain();
        cover.reset();
        testing::touchMove(*beneathView, {180, 320});
        testing::touchUp(*beneathView, {180, 320});
        env.advance(1);
        EXPECT_TRUE(beneathView->log.empty());
        EXPECT_EQ(taps, 0);
        EXPECT_EQ(coverView->log.front(), "began");

        // The next touch is the uncovered screen's.
        testing::tap(*beneathView, {100, 100});
        env.advance(1);
        ASSERT_FALSE(beneathView->log.empty());
        EXPECT_EQ(beneathView->log.front(), "began");
        EXPECT_EQ(taps, 1);
    }
}

}  // namespace
}  // namespace ui
