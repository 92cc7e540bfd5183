#include "platform/ui/View.h"

#include <gtest/gtest.h>

#include <functional>
#include <numbers>
#include <vector>

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTestEnvironment.h"

namespace ui {
namespace {

using testing::UiTestEnvironment;

TEST(ViewTest, FrameBoundsAndCentreStayInStep) {
    View v(Rect{10, 20, 100, 50});
    EXPECT_EQ(v.center(), (Point{60, 45}));
    EXPECT_EQ(v.bounds(), (Rect{0, 0, 100, 50}));
    v.setBounds({5, 5, 200, 50});  // scrolls and grows around the centre
    EXPECT_EQ(v.frame(), (Rect{-40, 20, 200, 50}));
    v.setTransform(AffineTransform::rotation(std::numbers::pi / 2));
    Rect f = v.frame();
    EXPECT_NEAR(f.width(), 50, 1e-9);
    EXPECT_NEAR(f.height(), 200, 1e-9);
    EXPECT_EQ(v.center(), (Point{60, 45}));
}

TEST(ViewTest, AutoresizingSharesTheChangeAmongFlexibleParts) {
    struct Case {
        unsigned mask;
        Rect expected;
    } cases[] = {
        {Autoresizing::None, {10, 10, 80, 20}},
        {Autoresizing::FlexibleWidth, {10, 10, 180, 20}},
        {Autoresizing::FlexibleLeftMargin, {110, 10, 80, 20}},
        {Autoresizing::FlexibleRightMargin, {10, 10, 80, 20}},
        // Both margins: the view stays centred (shares of 10 and 10).
        {Autoresizing::FlexibleLeftMargin | Autoresizing::FlexibleRightMargin, {60, 10, 80, 20}},
        // Width and right margin: 80 : 10.
        {Autoresizing::FlexibleWidth | Autoresizing::FlexibleRightMargin,
         {10, 10, 80 + 100 * 80.0 / 90, 20}},
        {Autoresizing::FlexibleHeight | Autoresizing::FlexibleTopMargin,
         {10, 10 + 50 * 10.0 / 30, 80, 20 + 50 * 20.0 / 30}},
    };
    for (const Case& c : cases) {
        auto parent = std::make_shared<View>(Rect{0, 0, 100, 40});
        auto child = std::make_shared<View>(Rect{10, 10, 80, 20});
        child->setAutoresizingMask(c.mask);
        parent->addSubview(child);
        parent->setFrame({0, 0, 200, 90});
        Rect f = child->frame();
        EXPECT_NEAR(f.x(), c.expected.x(), 1e-9) << c.mask;
        EXPECT_NEAR(f.y(), c.expected.y(), 1e-9) << c.mask;
        EXPECT_NEAR(f.width(), c.expected.width(), 1e-9) << c.mask;
        EXPECT_NEAR(f.height(), c.expected.height(), 1e-9) << c.mask;
    }
}

class Recorder : public View {
  public:
    using View::View;
    int layouts = 0;
    std::vector<std::string> events;
    void layoutSubviews() override { ++layouts; }

  protected:
    void willMoveToWindow(Window* w) override {
        events.push_back(w ? "willWindow" : "willNoWindow");
    }
    void didMoveToWindow() override { events.push_back(window() ? "didWindow" : "didNoWindow"); }
    void didMoveToSuperview() override { events.push_back("didSuperview"); }
};

TEST(ViewTest, HierarchyOrderTagsAndHooks) {
    UiTestEnvironment env;
    auto window = env.showWindow();
    auto a = std::make_shared<Recorder>(Rect{0, 0, 10, 10});
    auto b = std::make_shared<View>(Rect{0, 0, 10, 10});
    auto c = std::make_shared<View>(Rect{0, 0, 10, 10});
    b->setTag(7);
    c->setTag(7);
    window->addSubview(a);
    EXPECT_EQ(a->events, (std::vector<std::string>{"willWindow", "didWindow", "didSuperview"}));
    a->addSubview(b);
    a->addSubview(c);
    EXPECT_EQ(window->viewWithTag(7), b.get());  // depth first, in order
    a->bringSubviewToFront(b.get());
    EXPECT_EQ(a->subviews().back(), b);
    a->sendSubviewToBack(b.get());
    EXPECT_EQ(a->subviews().front(), b);
    a->addSubview(b);  // again: to the front
    EXPECT_EQ(a->subviews().back(), b);
    EXPECT_EQ(a->subviews().size(), 2u);
    a->addSubview(a);  // itself: refused
    b->addSubview(a);  // an ancestor: refused
    EXPECT_EQ(a->superview(), window.get());

    // Moving c to b keeps it alive and in the window.
    b->addSubview(c);
    EXPECT_EQ(c->superview(), b.get());
    EXPECT_EQ(c->window(), window.get());
    a->removeFromSuperview();
    EXPECT_EQ(c->window(), nullptr);
    EXPECT_EQ(a->events.back(), "didSuperview");
    EXPECT_EQ(a->events[a->events.size() - 2], "didNoWindow");
}

TEST(ViewTest, LayoutRunsOnceWhenAskedAndAfterResizing) {
    auto v = std::make_shared<Recorder>(Rect{0, 0, 10, 10});
    v->layoutIfNeeded();
    EXPECT_EQ(v->layouts, 1);
    v->layoutIfNeeded();
    EXPECT_EQ(v->layouts, 1);
    v->setFrame({5, 5, 10, 10});  // moved, not resized
    v->layoutIfNeeded();
    EXPECT_EQ(v->layouts, 1);
    v->setFrame({5, 5, 20, 10});
    v->layoutIfNeeded();
    EXPECT_EQ(v->layouts, 2);
}

TEST(ViewTest, HitTestingFindsTheFrontmostInteractiveView) {
    UiTestEnvironment env;
    auto root = std::make_shared<View>(Rect{0, 0, 200, 200});
    auto back = std::make_shared<View>(Rect{0, 0, 100, 100});
    auto front = std::make_shared<View>(Rect{50, 50, 100, 100});
    auto inner = std::make_shared<View>(Rect{10, 10, 20, 20});
    auto outside = std::make_shared<View>(Rect{90, 90, 50, 50});  // beyond its parent's bounds
    root->addSubview(back);
    root->addSubview(front);
    front->addSubview(inner);
    back->addSubview(outside);

    EXPECT_EQ(root->hitTest({20, 20}), back.get());
    EXPECT_EQ(root->hitTest({70, 70}), inner.get());
    EXPECT_EQ(root->hitTest({55, 55}), front.get());
    EXPECT_EQ(root->hitTest({95, 95}), front.get());  // outside's part beyond back is unreachable
    EXPECT_EQ(root->hitTest({300, 300}), nullptr);
    inner->setHidden(true);
    EXPECT_EQ(root->hitTest({70, 70}), front.get());
    front->setUserInteractionEnabled(false);
    EXPECT_EQ(root->hitTest({70, 70}), back.get());
    back->setAlpha(0);
    EXPECT_EQ(root->hitTest({70, 70}), root.get());
}

TEST(ViewTest, ConvertsThroughScrollingAndTransforms) {
    auto root = std::make_shared<View>(Rect{0, 0, 320, 568});
    auto scroller = std::make_shared<View>(Rect{0, 100, 320, 200});
    auto row = std::make_shared<View>(Rect{0, 400, 320, 44});
    root->addSubview(scroller);
    scroller->addSubview(row);
    scroller->setBounds({0, 380, 320, 200});  // scrolled down by 380
    EXPECT_EQ(row->convertPoint({10, 10}, root.get()), (Point{10, 130}));
    EXPECT_EQ(root->convertPoint({10, 130}, row.get()), (Point{10, 10}));
    EXPECT_EQ(row->convertRect({0, 0, 320, 44}, nullptr), (Rect{0, 120, 320, 44}));

    auto rotated = std::make_shared<View>(Rect{100, 100, 20, 10});
    root->addSubview(rotated);
    rotated->setTransform(AffineTransform::rotation(std::numbers::pi));
    Point p = rotated->convertPoint({0, 0}, root.get());
    EXPECT_NEAR(p.x, 120, 1e-9);
    EXPECT_NEAR(p.y, 110, 1e-9);
}

TEST(ViewTest, ChangesMarkTheWindowForRedrawing) {
    UiTestEnvironment env;
    auto window = env.showWindow();
    auto v = std::make_shared<View>(Rect{0, 0, 10, 10});
    window->addSubview(v);
    window->clearNeedsRedraw();
    v->setBackgroundColor(Color::red());
    EXPECT_TRUE(window->needsRedraw());
    window->clearNeedsRedraw();
    v->setBackgroundColor(Color::red());  // no change
    EXPECT_FALSE(window->needsRedraw());
}

// What a change damages: a view redrawing its content its box (with the
// margin an unclipped drawing may reach), a clipping view scrolling its box
// on screen, anything else the whole window.
TEST(ViewTest, AViewsOwnRedrawOrAClippedScrollDamagesOnlyItsBox) {
    UiTestEnvironment env;
    auto window = env.showWindow();
    auto holder = std::make_shared<View>(Rect{20, 100, 200, 200});
    window->addSubview(holder);
    auto content = std::make_shared<View>(Rect{10, 10, 40, 20});
    holder->addSubview(content);
    auto clip = std::make_shared<View>(Rect{0, 50, 100, 30});
    clip->setClipsToBounds(true);
    holder->addSubview(clip);
    clip->addSubview(std::make_shared<View>(Rect{0, 0, 300, 30}));

    struct Case {
        const char* what;
        std::function<void()> change;
        bool whole;
        std::vector<Rect> rects;
    };
    const std::vector<Case> cases = {
        {"content redrawn", [&] { content->setNeedsDisplay(); }, false, {{22, 102, 56, 36}}},
        {"clipped box scrolled", [&] { clip->setBounds({5, 0, 100, 30}); }, false, {{20, 150, 100, 30}}},
        {"scrolled again, now from 5", [&] { clip->setBounds({6, 0, 100, 30}); }, false,
         {{20, 150, 100, 30}}},
        {"two redraws", [&] {
             content->setNeedsDisplay();
             clip->setBounds({7, 0, 100, 30});
         }, false, {{22, 102, 56, 36}, {20, 150, 100, 30}}},
        {"colour", [&] { content->setBackgroundColor(Color::red()); }, true, {}},
        {"moved", [&] { content->setFrame({12, 10, 40, 20}); }, true, {}},
        {"unclipped view scrolled", [&] { holder->setBounds({0, 1, 200, 200}); }, true, {}},
        {"hidden view redrawn", [&] {
             content->setHidden(true);
             window->clearNeedsRedraw();
             content->setNeedsDisplay();
         }, false, {}},
    };
    for (const Case& c : cases) {
        window->layoutIfNeeded();
        window->clearNeedsRedraw();
        c.change();
        EXPECT_EQ(window->isWhollyDamaged(), c.whole) << c.what;
        if (!c.whole)
            EXPECT_EQ(window->damagedRects(), c.rects) << c.what;
        EXPECT_EQ(window->needsRedraw(), c.whole || !c.rects.empty()) << c.what;
    }

    // Many small changes: one rectangle around them all.
    content->setHidden(false);
    std::vector<std::shared_ptr<View>> dots;
    for (int i = 0; i < 12; ++i) {
        dots.push_back(std::make_shared<View>(Rect{20.0 * i, 0, 4, 4}));
        dots.back()->setClipsToBounds(true);
        window->addSubview(dots.back());
    }
    window->layoutIfNeeded();
    window->clearNeedsRedraw();
    for (auto& d : dots)
        d->setNeedsDisplay();
    EXPECT_FALSE(window->isWhollyDamaged());
    EXPECT_LE(window->damagedRects().size(), 8u);
    Rect all = window->damagedRects().front();
    for (const Rect& r : window->damagedRects())
        all = all.unionWith(r);
    EXPECT_EQ(all, (Rect{0, 0, 224, 4}));
}

TEST(ViewTest, RemovedRecognizersAndDestroyedViewsLeaveNoDanglingLinks) {
    auto g = std::make_shared<TapGestureRecognizer>();
    {
        auto v = std::make_shared<View>();
        v->addGestureRecognizer(g);
        EXPECT_EQ(g->view(), v.get());
    }
    EXPECT_EQ(g->view(), nullptr);
    auto child = std::make_shared<View>();
    {
        auto parent = std::make_shared<View>();
        parent->addSubview(child);
    }
    EXPECT_EQ(child->superview(), nullptr);
}

TEST(ViewTest, ContentModesPlaceContent) {
    Rect b{0, 0, 100, 50};
    Size s{20, 20};
    EXPECT_EQ(contentRect(ContentMode::ScaleToFill, s, b), b);
    EXPECT_EQ(contentRect(ContentMode::ScaleAspectFit, s, b), (Rect{25, 0, 50, 50}));
    EXPECT_EQ(contentRect(ContentMode::ScaleAspectFill, s, b), (Rect{0, -25, 100, 100}));
    EXPECT_EQ(contentRect(ContentMode::Center, s, b), (Rect{40, 15, 20, 20}));
    EXPECT_EQ(contentRect(ContentMode::BottomRight, s, b), (Rect{80, 30, 20, 20}));
}

}  // namespace
}  // namespace ui
