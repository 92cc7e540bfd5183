/*
 * Drives view controllers through showing, pushing, popping, tab switching, presenting and
 * dismissing, and checks their callbacks, frames and parent links. The screens append callbacks to
 * a log owned by the test, which is usually cleared just before the step under examination, so
 * that an expected list holds that step's events in order. Animated steps can be checked at two
 * moments: right after the call, when the transition has begun, and after env.advance() has moved
 * the clock past its duration. Unanimated steps are checked without advancing. Layout changes made
 * through a bar are read after window->layoutIfNeeded().
 */
#include "platform/ui/ViewController.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

#include <gtest/gtest.h>

#include "platform/ui/Control.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Application.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/TouchSynthesizer.h"
#include "platform/ui/testing/UiTestEnvironment.h"

namespace ui {
namespace {

using testing::UiTestEnvironment;

// Writes each callback as "<name>:<event>" into a shared log.
class Screen : public ViewController {
  public:
    // The title is set from name_, not from the parameter, which has been moved from by the time
    // the body runs. The log is borrowed and must outlive the screen, because callbacks write
    // through the pointer.
    Screen(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {
        setTitle(name_);
    }
    void viewDidLoad() override { add("load"); }
    void viewWillAppear(bool) override {
        // Logged before the hook runs, so whatever the hook sets off, such as a push, comes later
        // in the log than this entry.
        add("willAppear");
        // Calling an empty std::function throws, and most screens here have no hook.
        if (onWillAppear)
            onWillAppear();
    }
    void viewDidAppear(bool) override { add("didAppear"); }
    void viewWillDisappear(bool) override { add("willDisappear"); }
    void viewDidDisappear(bool) override {
        // The suffix tells a screen that was popped from one that was merely covered, switched
        // away from or hidden with its window.
        add(isMovingFromParentViewController() ? "didDisappear(removed)" : "didDisappear");
    }
    void didMoveToParentViewController(ViewController* p) override {
        // A null parent means the screen has left its container.
        add(p ? "didMove" : "didMove(null)");
    }

    // Lets a test act, or read a frame, at the very moment the screen is about to appear.
    std::function<void()> onWillAppear;

  private:
    void add(const char* e) { log_->push_back(name_ + ":" + e); }
    std::string name_;
    std::vector<std::string>* log_;
};

using Log = std::vector<std::string>;

TEST(ViewControllerTest, RootOfAWindowLoadsAndAppearsOnce) {
    UiTestEnvironment env;
    Log log;
    auto root = std::make_shared<Screen>("A", &log);
    auto window = env.showWindow(root);
    EXPECT_EQ(log, (Log{"A:load", "A:willAppear", "A:didAppear"}));
    EXPECT_EQ(root->view()->frame(), (Rect{0, 0, 320, 568}));
    log.clear();
    window->setHidden(true);
    // Hiding the window counts as leaving the screen, though the root stays its root.
    EXPECT_EQ(log, (Log{"A:willDisappear", "A:didDisappear"}));
    log.clear();
    auto other = std::make_shared<Screen>("B", &log);
    // The window is shown again before the root is replaced, so A appears a second time and has an
    // appearance to lose.
    window->setHidden(false);
    window->setRootViewController(other);
    // A finishes disappearing before B even loads. A navigation push differs: there the new screen
    // loads first and the two appearances interleave.
    EXPECT_EQ(log, (Log{"A:willAppear", "A:didAppear", "A:willDisappear", "A:didDisappear",
                        "B:load", "B:willAppear", "B:didAppear"}));
    EXPECT_EQ(root->view()->superview(), nullptr);
}

TEST(ViewControllerTest, NavigationPushAndPopAnimateOnTheClock) {
    UiTestEnvironment env;
    Log log;
    auto a = std::make_shared<Screen>("A", &log);
    auto nav = std::make_shared<NavigationController>(a);
    auto window = env.showWindow(nav);
    // Drops the entries from first showing A, leaving the push alone in the log.
    log.clear();

    auto b = std::make_shared<Screen>("B", &log);
    nav->pushViewController(b, true);
    EXPECT_EQ(b->navigationController(), nav.get());
    EXPECT_EQ(nav->topViewController(), b.get());
    // The clock has not moved yet, so just the load and the two "will" callbacks have run; the
    // "did" callbacks wait for the slide to end.
    EXPECT_EQ(log, (Log{"B:load", "A:willDisappear", "B:willAppear"}));
    env.advance(NavigationController::kTransitionDuration);
    // The log was not cleared in between, so the first three entries are those checked above. The
    // move to the parent is reported last, after B has appeared.
    EXPECT_EQ(log, (Log{"B:load", "A:willDisappear", "B:willAppear", "A:didDisappear",
                        "B:didAppear", "B:didMove"}));
    EXPECT_EQ(a->view()->superview(), nullptr);
    EXPECT_EQ(b->view()->frame(), (Rect{0, 0, 320, 568}));  // under the translucent bar
    // Fatal on failure, because the button is dereferenced for the tap below.
    ASSERT_NE(nav->navigationBar()->backButton(), nullptr);
    EXPECT_EQ(nav->navigationBar()->titleLabel()->text(), "B");

    // The back button pops.
    log.clear();
    testing::tap(*nav->navigationBar()->backButton());
    env.advance(NavigationController::kTransitionDuration);
    // B still counts as moving from its parent when its didDisappear runs, hence "(removed)"; the
    // null parent is reported after A is back.
    EXPECT_EQ(log, (Log{"B:willDisappear", "A:willAppear", "B:didDisappear(removed)", "A:didAppear",
                        "B:didMove(null)"}));
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_EQ(b->parentViewController(), nullptr);
    EXPECT_EQ(nav->popViewController(false), nullptr);  // never the root
}

// A field that had the keyboard when a screen was pushed over it has it
// again once that screen is popped, as on the phone.
TEST(ViewControllerTest, APopGivesTheKeyboardBackToTheFieldThePushCovered) {
    UiTestEnvironment env;
    Log log;
    auto a = std::make_shared<Screen>("A", &log);
    auto nav = std::make_shared<NavigationController>(a);
    auto window = env.showWindow(nav);
    auto field = std::make_shared<TextField>(Rect{10, 100, 200, 30});
    a->view()->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());

    auto b = std::make_shared<Screen>("B", &log);
    nav->pushViewController(b, true);
    env.advance(NavigationController::kTransitionDuration);
    // The finished push took A's view out of the window and the field with it, so the keyboard
    // found on the field after the pop must have been given back.
    EXPECT_EQ(field->window(), nullptr);
    nav->popViewController(true);
    env.advance(NavigationController::kTransitionDuration);
    EXPECT_EQ(Application::shared().firstResponder(), field.get());

    // A field the user left before the push stays without the keyboard.
    field->resignFirstResponder();
    // Without animation both steps finish inside their calls, so the clock is not advanced. B can
    // be pushed again after having been popped.
    nav->pushViewController(b, false);
    nav->popViewController(false);
    EXPECT_NE(Application::shared().firstResponder(), field.get());
}

TEST(ViewControllerTest, PopToRootAndReplacingTheStack) {
    UiTestEnvironment env;
    Log log;
    auto a = std::make_shared<Screen>("A", &log);
    auto nav = std::make_shared<NavigationController>(a);
    auto window = env.showWindow(nav);
    auto b = std::make_shared<Screen>("B", &log);
    auto c = std::make_shared<Screen>("C", &log);
    nav->pushViewController(b, false);
    nav->pushViewController(c, false);
    nav->pushViewController(c, false);  // already there
    // A, B and C: the repeated push of C added nothing.
    EXPECT_EQ(nav->viewControllers().size(), 3u);
    log.clear();
    auto popped = nav->popToRootViewController(false);
    EXPECT_EQ(popped.size(), 2u);
    // B lay in the middle, out of sight, so it gets no appearance callbacks, just the loss of its
    // parent. C and A, the old and new top, go through the full exchange.
    EXPECT_EQ(log, (Log{"C:willDisappear", "A:willAppear", "C:didDisappear(removed)", "A:didAppear",
                        "B:didMove(null)", "C:didMove(null)"}));
    // The stack holds just A here. The new one reuses the two popped screens and leaves A out, so
    // A must lose its parent and C, the last in the list, must become the visible top.
    nav->setViewControllers({b, c}, false);
    EXPECT_EQ(nav->topViewController(), c.get());
    EXPECT_EQ(a->parentViewController(), nullptr);
    EXPECT_TRUE(c->isVisible());
}

TEST(ViewControllerTest, OpaqueBarsAndHiddenBarsDecideTheContentFrame) {
    UiTestEnvironment env;
    Log log;
    auto a = std::make_shared<Screen>("A", &log);
    auto nav = std::make_shared<NavigationController>(a);
    auto window = env.showWindow(nav);
    nav->navigationBar()->setTranslucent(false);
    window->layoutIfNeeded();
    // The content starts below the bar at 64 and keeps the rest of the window: 568 - 64 = 504.
    EXPECT_EQ(a->view()->frame(), (Rect{0, 64, 320, 504}));
    nav->setNavigationBarHidden(true);
    window->layoutIfNeeded();
    // A hidden bar takes no room even while opaque, so the content gets all 568 back.
    EXPECT_EQ(a->view()->frame(), (Rect{0, 0, 320, 568}));
    EXPECT_TRUE(nav->navigationBar()->isHidden());
}

TEST(ViewControllerTest, BarButtonsTitleViewAndHiddenBackButton) {
    UiTestEnvironment env;
    Log log;
    auto a = std::make_shared<Screen>("A", &log);
    auto b = std::make_shared<Screen>("B", &log);
    auto nav = std::make_shared<NavigationController>(a);
    auto window = env.showWindow(nav);
    nav->pushViewController(b, false);
    int taps = 0;
    auto done = std::make_shared<BarButtonItem>("完成", BarButtonItem::Style::Done,
                                                [&](BarButtonItem&) { ++taps; });
    b->navigationItem().setRightBarButtonItem(done);
    b->navigationItem().setHidesBackButton(true);
    window->layoutIfNeeded();
    NavigationBar* bar = nav->navigationBar();
    // A lies beneath B, so a back button would normally be here; B's own navigation item
    // suppresses it.
    EXPECT_EQ(bar->backButton(), nullptr);
    View* button = bar->viewForItem(done.get());
    ASSERT_NE(button, nullptr);
    // Compared with a tolerance because the edge is the result of floating-point layout.
    EXPECT_NEAR(button->frame().maxX(), 320 - NavigationBar::kEdgeMargin, 1e-9);
    testing::tap(*button);
    EXPECT_EQ(taps, 1);
    done->setEnabled(false);
    // Triggers the item directly, without its button, so the count staying at 1 shows that the
    // item itself refuses while disabled.
    done->trigger();
    EXPECT_EQ(taps, 1);

    auto title = std::make_shared<View>(Rect{0, 0, 100, 30});
    b->navigationItem().setTitleView(title);
    window->layoutIfNeeded();
    EXPECT_EQ(title->superview(), bar);
    // Centred across the bar: (320 - 100) / 2 = 110. The size the view came with is kept.
    EXPECT_EQ(title->frame(), (Rect{110, 7, 100, 30}));
    // The custom title view takes the place of the label, so there is no label to return.
    EXPECT_EQ(bar->titleLabel(), nullptr);
}

// A "Next" shown disabled until the form is filled: enabling the item
// enables the button the bar already shows, so the tap goes through.
TEST(ViewControllerTest, EnablingAShownBarItemEnablesItsButton) {
    UiTestEnvironment env;
    Log log;
    auto a = std::make_shared<Screen>("A", &log);
    auto nav = std::make_shared<NavigationController>(a);
    auto window = env.showWindow(nav);
    int taps = 0;
    auto next = std::make_shared<BarButtonItem>("Next", BarButtonItem::Style::Bordered,
                                                [&](BarButtonItem&) { ++taps; });
    next->setEnabled(false);
    a->navigationItem().setRightBarButtonItem(next);
    window->layoutIfNeeded();
    // The cast gives access to isEnabled(). A null result means either that the bar shows no view
    // for the item or that the view is not a control.
    auto* button = dynamic_cast<Control*>(nav->navigationBar()->viewForItem(next.get()));
    ASSERT_NE(button, nullptr);
    testing::tap(*button);
    EXPECT_EQ(taps, 0);

    next->setEnabled(true);
    // No layout pass runs between enabling the item and this check, and the pointer is the one
    // fetched earlier, so the existing button must change in place.
    EXPECT_TRUE(button->isEnabled());
    testing::tap(*button);
    EXPECT_EQ(taps, 1);

    next->setEnabled(false);
    EXPECT_FALSE(button->isEnabled());
}

// Answers the controller's question with a switch the test can flip, and records the selected
// index as it stands when the selection is reported.
class TabDelegate : public TabBarControllerDelegate {
  public:
    bool allow = true;
    std::vector<int> selected;
    bool shouldSelectViewController(TabBarController&, ViewController&) override { return allow; }
    void didSelectViewController(TabBarController& t, ViewController&) override {
        selected.push_back(t.selectedIndex());
    }
};

TEST(ViewControllerTest, TabsSwitchAskTheDelegateAndReselectPopsToRoot) {
    UiTestEnvironment env;
    Log log;
    auto a = std::make_shared<Screen>("A", &log);
    auto b = std::make_shared<Screen>("B", &log);
    auto nav = std::make_shared<NavigationController>(b);
    auto tabs = std::make_shared<TabBarController>();
    tabs->setViewControllers({a, nav});
    TabDelegate delegate;
    tabs->setDelegate(&delegate);
    auto window = env.showWindow(tabs);
    EXPECT_EQ(tabs->selectedIndex(), 0);
    log.clear();

    testing::tap(*tabs->tabBar()->buttonAt(1));
    EXPECT_EQ(tabs->selectedIndex(), 1);
    // Both "did" callbacks are there without advancing the clock, so a tab switch is immediate.
    // The navigation controller passes its appearance on to B, which loads on first being shown.
    EXPECT_EQ(log,
              (Log{"B:load", "A:willDisappear", "B:willAppear", "A:didDisappear", "B:didAppear"}));
    // The initial selection of tab 0 was not reported; the tap was, with the index already updated
    // to 1.
    EXPECT_EQ(delegate.selected, std::vector<int>{1});

    // A pushed screen that hides the bottom bar hides the tab bar.
    auto c = std::make_shared<Screen>("C", &log);
    c->setHidesBottomBarWhenPushed(true);
    nav->pushViewController(c, false);
    EXPECT_TRUE(tabs->tabBar()->isHidden());

    // Tapping the selected tab again pops its stack and tells the delegate.
    tabs->tapTab(1);
    // Gives the pop time to finish before the stack and the bar are checked.
    env.advance(NavigationController::kTransitionDuration);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_FALSE(tabs->tabBar()->isHidden());
    EXPECT_EQ(delegate.selected, (std::vector<int>{1, 1}));

    delegate.allow = false;
    tabs->tapTab(0);
    // The delegate refused, so tab 1 stays selected.
    EXPECT_EQ(tabs->selectedIndex(), 1);
    tabs->setSelectedIndex(0);  // programmatic: no delegate
    EXPECT_EQ(tabs->selectedIndex(), 0);
    // Still the two reports from before: neither the refused tap nor the programmatic change added
    // one.
    EXPECT_EQ(delegate.selected.size(), 2u);

    a->tabBarItem().setBadgeValue("3");
    EXPECT_EQ(tabs->tabBar()->items()[0]->badgeValue(), "3");
}

// A screen that hides the tab bar has the whole height below the navigation
// bar from the moment it appears, and the screen under it gets the height
// above the tab bar back as it comes back, pushed or popped with animation.
TEST(ViewControllerTest, TheTabBarHidesAndShowsBeforeThePushedScreenIsLaidOut) {
    UiTestEnvironment env;
    Log log;
    auto a = std::make_shared<Screen>("A", &log);
    auto b = std::make_shared<Screen>("B", &log);
    auto nav = std::make_shared<NavigationController>(b);
    auto tabs = std::make_shared<TabBarController>();
    tabs->setViewControllers({a, nav});
    tabs->setSelectedIndex(1);
    // Opaque bars, as the app's pictures make them: screens lie between them.
    nav->navigationBar()->setTranslucent(false);
    tabs->tabBar()->setTranslucent(false);
    auto window = env.showWindow(tabs);
    // The height is what remains of 568 after the 64 above the content and the tab bar below it.
    const Rect aboveTheTabBar{0, 64, 320, 568 - 64 - TabBar::kHeight};
    const Rect whole{0, 64, 320, 568 - 64};
    EXPECT_EQ(b->view()->frame(), aboveTheTabBar);

    auto c = std::make_shared<Screen>("C", &log);
    c->setHidesBottomBarWhenPushed(true);
    // Empty until a hook fills it. An empty optional never equals a Rect, so a hook that did not
    // run fails the comparison.
    std::optional<Rect> appearing;
    c->onWillAppear = [&] { appearing = c->view()->frame(); };
    nav->pushViewController(c, true);
    // Checked before the clock moves: the bar must be gone when the push starts, not when it ends.
    EXPECT_TRUE(tabs->tabBar()->isHidden());
    env.advance(NavigationController::kTransitionDuration);
    // The frame seen in willAppear is already the final one, 504 high, so the screen does not
    // change height during the slide.
    EXPECT_EQ(appearing, whole);
    EXPECT_EQ(c->view()->frame(), whole);

    // Clears C's frame, so that the later check cannot pass or fail on a stale value.
    appearing.reset();
    b->onWillAppear = [&] { appearing = b->view()->frame(); };
    nav->popViewController(true);
    EXPECT_FALSE(tabs->tabBar()->isHidden());
    env.advance(NavigationController::kTransitionDuration);
    EXPECT_EQ(appearing, aboveTheTabBar);
    EXPECT_EQ(b->view()->frame(), aboveTheTabBar);
}

TEST(ViewControllerTest, ModalPresentationCoversAndDismissalRestores) {
    UiTestEnvironment env;
    Log log;
    auto a = std::make_shared<Screen>("A", &log);
    auto nav = std::make_shared<NavigationController>(a);
    auto window = env.showWindow(nav);
    log.clear();
    auto m = std::make_shared<Screen>("M", &log);
    bool presented = false;
    a->presentViewController(m, true, [&] { presented = true; });
    EXPECT_EQ(nav->presentedViewController(), m.get());  // the container presents
    EXPECT_EQ(m->presentingViewController(), nav.get());
    // The presentation gives the position while animating: M starts a full window height down,
    // just below the bottom edge. Its frame is checked once the slide is over.
    EXPECT_EQ(m->view()->presentation().frame().y(), 568);
    env.advance(0.35);
    EXPECT_TRUE(presented);
    EXPECT_EQ(m->view()->frame(), (Rect{0, 0, 320, 568}));
    // The covered host leaves the window, which is why the dismissal below has to put it back.
    EXPECT_EQ(nav->view()->superview(), nullptr);
    // The navigation controller still names its own top screen, not the one presented over it.
    EXPECT_EQ(nav->visibleViewController(), a.get());

    // A second presentation from the same host is refused.
    auto other = std::make_shared<Screen>("X", &log);
    a->presentViewController(other, false);
    // With M still presented, the refused screen is left without a presenter.
    EXPECT_EQ(other->presentingViewController(), nullptr);

    log.clear();
    bool dismissed = false;
    m->dismissViewController(false, [&] { dismissed = true; });
    // Without animation the completion has run by the time the call returns.
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    EXPECT_EQ(nav->view()->superview(), window.get());
    // M was presented, not held as a child, so its entry has no "(removed)" suffix.
    EXPECT_EQ(log, (Log{"M:willDisappear", "A:willAppear", "M:didDisappear", "A:didAppear"}));
}

// Closing a screen while it is still sliding in leaves the screen underneath
// in the window once both slides are over.
TEST(ViewControllerTest, DismissingDuringThePresentationKeepsTheHostInTheWindow) {
    UiTestEnvironment env;
    Log log;
    auto a = std::make_shared<Screen>("A", &log);
    auto nav = std::make_shared<NavigationController>(a);
    auto window = env.showWindow(nav);
    auto m = std::make_shared<Screen>("M", &log);
    a->presentViewController(m, true);
    // Stops partway: the slide takes up to 0.35, as the previous test shows, so the dismissal
    // starts while M is still moving.
    env.advance(0.1);
    m->dismissViewController(true);
    env.advance(1);
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    // The presentation's end would normally take the covered host out of the window; after an
    // early dismissal it must not.
    EXPECT_EQ(nav->view()->superview(), window.get());
    EXPECT_EQ(m->view()->superview(), nullptr);
}

// A screen that pushes another while it is coming back (the found page sends
// the user on to a list after a form closes) hands the pushed screen its
// appearance, as the phone does.
TEST(ViewControllerTest, AScreenPushedWhileItsNavigationAppearsAppearsToo) {
    UiTestEnvironment env;
    Log log;
    auto a = std::make_shared<Screen>("A", &log);
    auto nav = std::make_shared<NavigationController>(a);
    auto window = env.showWindow(nav);
    auto m = std::make_shared<Screen>("M", &log);
    a->presentViewController(m, false);
    auto b = std::make_shared<Screen>("B", &log);
    bool pushed = false;
    a->onWillAppear = [&] {
        // The flag is set before the push, so a further willAppear for A, even one caused by the
        // push itself, cannot push B again.
        if (!std::exchange(pushed, true))
            nav->pushViewController(b, true);
    };
    log.clear();
    // The dismissal brings A back and so runs the hook, which starts an animated push in the
    // middle of A's own appearance. Advancing the clock then lets that push finish.
    m->dismissViewController(false);
    env.advance(1);
    EXPECT_EQ(nav->topViewController(), b.get());
    EXPECT_EQ(b->appearance(), ViewController::Appearance::Appeared);
    EXPECT_EQ(a->appearance(), ViewController::Appearance::Disappeared);
    EXPECT_EQ(b->view()->window(), window.get());
    // Counts an entry instead of comparing the whole log: what matters is that a callback came
    // exactly once, neither lost nor doubled, when the two transitions overlap.
    const auto seen = [&](const std::string& entry) {
        return std::count(log.begin(), log.end(), entry);
    };
    EXPECT_EQ(seen("B:willAppear"), 1);
    EXPECT_EQ(seen("B:didAppear"), 1);
    EXPECT_EQ(seen("A:didDisappear"), 1);
}

}  // namespace
}  // namespace ui
