// What drawing leaves out on a context that knows its pixels: a view that
// opaque backgrounds drawn later cover entirely, a background under opaque
// subviews, a subtree outside the clip. Anything that might show through
// (a partly covered view, a translucent, rounded, rotated, hidden, moving
// or earlier cover) keeps the view drawn.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Animator.h"
#include "platform/ui/DrawPlanning.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/View.h"
#include "platform/ui/testing/NullGraphicsContext.h"
#include "platform/ui/testing/UiTestEnvironment.h"

namespace ui {
namespace {

// Draws nothing; follows the transform (translations and scales) so it can
// say where its pixels are, and records the background fills by colour.
class RecordingContext final : public testing::NullGraphicsContext {
  public:
    explicit RecordingContext(bool knowsPixels = true, double scale = 1)
        : knowsPixels_(knowsPixels), scale_(scale) {
        stack_.push_back(AffineTransform::scale(scale, scale));
    }
    void save() override { stack_.push_back(stack_.back()); }
    void restore() override { stack_.pop_back(); }
    void translate(double dx, double dy) override {
        stack_.back() = AffineTransform::translation(dx, dy).concat(stack_.back());
    }
    void concatTransform(const AffineTransform& t) override {
        stack_.back() = t.concat(stack_.back());
    }
    std::optional<DeviceSpace> deviceSpace() const override {
        if (!knowsPixels_)
            return std::nullopt;
        return DeviceSpace{stack_.back(), {0, 0, 320 * scale_, 568 * scale_}};
    }
    void fillRect(const Rect& rect, const Color& color, double) override {
        fills.push_back(color);
        fillRects.push_back(rect);
    }

    bool filled(const Color& color) const {
        for (const Color& c : fills) {
            if (c == color)
                return true;
        }
        return false;
    }

    // The rectangle, in its view's box, of every fill of `color`.
    std::vector<Rect> rectsOf(const Color& color) const {
        std::vector<Rect> rects;
        for (std::size_t i = 0; i < fills.size(); ++i) {
            if (fills[i] == color)
                rects.push_back(fillRects[i]);
        }
        return rects;
    }

    std::vector<Color> fills;
    std::vector<Rect> fillRects;

  private:
    bool knowsPixels_;
    double scale_;
    std::vector<AffineTransform> stack_;
};

// Counts its draw() calls.
class CountingView final : public View {
  public:
    using View::View;
    void draw(GraphicsContext&, const Rect&) override { ++draws; }
    int draws = 0;
};

const Color kUnder = Color::rgb255(10, 20, 30);
const Color kCover = Color::rgb255(200, 100, 50);

std::shared_ptr<CountingView> counting(const Rect& frame, const Color& color = Color::clear()) {
    auto v = std::make_shared<CountingView>(frame);
    v->setBackgroundColor(color);
    return v;
}

TEST(DrawCullingTest, AViewIsLeftOutOnlyWhenAnOpaqueCoverDrawnLaterHidesAllOfIt) {
    struct Case {
        const char* what;
        // Sets up the cover (drawn after the view under test unless it says).
        std::function<void(View& root, View& under, View& cover)> setUp;
        bool drawn;
        // Its background filled; as drawn unless told.
        std::optional<bool> filled = std::nullopt;
    };
    const std::vector<Case> cases = {
        {"wholly covered", [](View&, View&, View&) {}, false},
        {"clipping, a point out",
         [](View&, View& u, View&) {
             u.setFrame({19, 40, 50, 30});
             u.setClipsToBounds(true);
         },
         true},
        {"its drawing's margin out, unclipped (its background hidden)",
         [](View&, View& u, View&) { u.setFrame({22, 24, 76, 50}); }, true, false},
        {"its margin out but clipping",
         [](View&, View& u, View&) {
             u.setFrame({22, 24, 76, 50});
             u.setClipsToBounds(true);
         },
         false},
        {"the cover translucent",
         [](View&, View&, View& c) { c.setBackgroundColor(kCover.withAlpha(0.99)); }, true},
        {"the cover's view alpha below 1", [](View&, View&, View& c) { c.setAlpha(0.99); },
         true},
        {"the cover hidden", [](View&, View&, View& c) { c.setHidden(true); }, true},
        {"the cover rotated",
         [](View&, View&, View& c) { c.setTransform(AffineTransform::rotation(0.01)); }, true},
        {"the cover moving",
         [](View&, View&, View& c) {
             Animator::animate(1, [&c] { c.setCenter({61, 61}); });
         },
         true},
        {"the cover drawn first",
         [](View& root, View&, View& c) { root.sendSubviewToBack(&c); }, true},
        {"the cover's corners over the view",
         [](View&, View& u, View& c) {
             c.setCornerRadius(12);
             u.setFrame({20, 20, 30, 30});
             u.setClipsToBounds(true);
         },
         true},
        {"the cover rounded, the view in its middle",
         [](View&, View&, View& c) { c.setCornerRadius(12); }, false},
        {"the cover on half a pixel",
         [](View&, View& u, View& c) {
             c.setFrame({20.5, 20, 80, 80});
             u.setFrame({20.5, 40, 50, 30});
             u.setClipsToBounds(true);
         },
         true},
        {"the cover cut by its clipping parent",
         [](View& root, View&, View& c) {
             auto parent = std::make_shared<View>(Rect{0, 0, 320, 50});
             parent->setClipsToBounds(true);
             root.addSubview(parent);
             parent->addSubview(c.sharedView());
         },
         true},
        {"the cover inside a half-transparent parent",
         [](View& root, View&, View& c) {
             auto parent = std::make_shared<View>(Rect{0, 0, 320, 568});
             parent->setAlpha(0.5);
             root.addSubview(parent);
             parent->addSubview(c.sharedView());
         },
         true},
    };
    for (const Case& c : cases) {
        testing::UiTestEnvironment env;
        auto root = std::make_shared<View>(Rect{0, 0, 320, 568});
        auto under = counting({30, 40, 50, 30}, kUnder);
        auto cover = counting({20, 20, 80, 80}, kCover);
        root->addSubview(under);
        root->addSubview(cover);
        c.setUp(*root, *under, *cover);
        RecordingContext context;
        root->drawHierarchy(context);
        EXPECT_EQ(under->draws == 1, c.drawn) << c.what;
        EXPECT_EQ(context.filled(kUnder), c.filled.value_or(c.drawn)) << c.what;
    }
}

TEST(DrawCullingTest, ABackgroundUnderOpaqueSubviewsIsNotFilledButTheyAreDrawn) {
    testing::UiTestEnvironment env;
    auto root = counting({0, 0, 320, 568}, kUnder);
    // Clipping, so its own drawing stays in its box.
    root->setClipsToBounds(true);
    // Two that meet along a side cover the parent together.
    auto top = counting({0, 0, 320, 300}, kCover);
    auto bottom = counting({0, 300, 320, 268}, Color::white());
    root->addSubview(top);
    root->addSubview(bottom);
    RecordingContext context(true, 2);
    root->drawHierarchy(context);
    EXPECT_FALSE(context.filled(kUnder));
    EXPECT_EQ(root->draws, 0);
    EXPECT_TRUE(context.filled(kCover));
    EXPECT_TRUE(context.filled(Color::white()));
    EXPECT_EQ(top->draws, 1);
    EXPECT_EQ(bottom->draws, 1);

    // A gap of a point between them: the parent shows there.
    bottom->setFrame({0, 301, 320, 267});
    RecordingContext again(true, 2);
    root->drawHierarchy(again);
    EXPECT_TRUE(again.filled(kUnder));
    EXPECT_EQ(root->draws, 1);
}

TEST(DrawCullingTest, ABackgroundIsFilledOnlyWhereCoversAcrossItDoNotHideIt) {
    struct Case {
        const char* what;
        // Frames of opaque views drawn over the page (in the screen's
        // points; the page starts 64 points down).
        std::vector<Rect> covers;
        // What of the page's box is filled.
        Rect filled;
        bool rounded = false;
        bool coversFirst = false;
    };
    const Rect page{0, 0, 320, 504};
    const std::vector<Case> cases = {
        {"a list leaving a band above it", {{0, 130, 320, 438}}, {0, 0, 320, 66}},
        {"a list and a bar below it", {{0, 130, 320, 394}, {0, 524, 320, 44}}, {0, 0, 320, 66}},
        {"a column at the left", {{0, 64, 100, 504}}, {100, 0, 220, 504}},
        {"bands on every side", {{0, 64, 320, 10}, {0, 558, 320, 10}, {0, 64, 20, 504}, {300, 64, 20, 504}},
         {20, 10, 280, 484}},
        {"a list a point short of the width", {{1, 130, 319, 394}}, page},
        {"a list from half a pixel on", {{0, 130.25, 320, 437.75}}, {0, 0, 320, 66.5}},
        {"the page rounded", {{0, 130, 320, 394}}, page, true},
        {"the list drawn before the page", {{0, 130, 320, 394}}, page, false, true},
    };
    for (const Case& c : cases) {
        testing::UiTestEnvironment env;
        auto root = std::make_shared<View>(Rect{0, 0, 320, 568});
        auto pageView = counting({0, 64, 320, 504}, kUnder);
        if (c.rounded)
            pageView->setCornerRadius(4);
        root->addSubview(pageView);
        for (const Rect& frame : c.covers) {
            auto cover = counting(frame, kCover);
            root->addSubview(cover);
            if (c.coversFirst)
                root->sendSubviewToBack(cover.get());
        }
        RecordingContext context(true, 2);
        root->drawHierarchy(context);
        EXPECT_EQ(context.rectsOf(kUnder), std::vector<Rect>{c.filled}) << c.what;
    }
}

TEST(DrawCullingTest, ASubtreeOutsideTheClipIsNotWalked) {
    testing::UiTestEnvironment env;
    auto root = std::make_shared<View>(Rect{0, 0, 320, 568});
    // Panels below the screen, not clipping, their subviews inside them.
    auto below = counting({0, 600, 320, 200}, Color::white());
    auto key = counting({12, 12, 56, 56}, kUnder);
    below->addSubview(key);
    // A panel whose subview hangs back into sight.
    auto reaching = counting({0, 600, 320, 200});
    auto hanging = counting({12, -100, 56, 56});
    reaching->addSubview(hanging);
    root->addSubview(below);
    root->addSubview(reaching);
    RecordingContext context;
    root->drawHierarchy(context);
    EXPECT_EQ(below->draws, 0);
    EXPECT_EQ(key->draws, 0);
    EXPECT_FALSE(context.filled(kUnder));
    EXPECT_EQ(hanging->draws, 1);
    EXPECT_EQ(reaching->draws, 0);
}

TEST(DrawCullingTest, AContextThatCannotTellItsPixelsGetsEverything) {
    testing::UiTestEnvironment env;
    auto root = std::make_shared<View>(Rect{0, 0, 320, 568});
    auto under = counting({30, 40, 50, 30}, kUnder);
    auto below = counting({0, 600, 320, 200});
    below->addSubview(counting({0, 0, 10, 10}));
    root->addSubview(under);
    root->addSubview(below);
    root->addSubview(counting({20, 20, 80, 80}, kCover));
    RecordingContext context(false);
    root->drawHierarchy(context);
    EXPECT_EQ(under->draws, 1);
    EXPECT_TRUE(context.filled(kUnder));
    EXPECT_EQ(below->draws, 1);
}

TEST(DrawCullingTest, PlanningReportsTheLargestOpaqueCoverInPixels) {
    testing::UiTestEnvironment env;
    auto root = std::make_shared<View>(Rect{0, 0, 320, 568});
    auto content = counting({0, 64.25, 320, 503.75}, kUnder);
    root->addSubview(content);
    root->addSubview(counting({0, 20, 320, 44}, kCover.withAlpha(0.9)));
    RecordingContext context(true, 2);
    PlannedDrawing planned(*root, context);
    // Whole pixels only: 128.5 starts the cover at the next pixel row.
    EXPECT_EQ(planned.opaqueCover(), (Rect{0, 129, 640, 1007}));
    planned.draw();
    EXPECT_TRUE(context.filled(kUnder));
    EXPECT_EQ(content->draws, 1);
}

}  // namespace
}  // namespace ui
