// The layout check finds each kind of fault in a small scene, and nothing
// in the same scene done right.

#include "platform/ui/testing/LayoutCheck.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "platform/ui/Animator.h"
#include "platform/ui/Button.h"
#include "platform/ui/FixedMetricsTextMeasurer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Overlay.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ShapeViews.h"
#include "platform/ui/TextMeasurer.h"
#include "platform/ui/testing/UiTestEnvironment.h"

namespace ui::testing {
namespace {

using Kind = LayoutFinding::Kind;

// Fixed metrics: a CJK character of a 10 point font is 10 wide, a line 12 high.
std::shared_ptr<Label> label(std::shared_ptr<View> parent, const Rect& frame, std::string text,
                             LineBreakMode mode = LineBreakMode::TruncateTail) {
    auto l = std::make_shared<Label>(frame);
    l->setFont(Font::system(10));
    l->setText(std::move(text));
    l->setLineBreakMode(mode);
    // Subviews are visited in the order they were added, so a view added after this label counts
    // as painted over it; the cases rely on that order.
    parent->addSubview(l);
    return l;
}

// A plain coloured view that the check does not judge itself: it only covers others. Fully opaque
// and square-cornered, it hides what lies wholly under it, and that gives no finding; only a
// partial overlap can end in Covered.
std::shared_ptr<View> box(std::shared_ptr<View> parent, const Rect& frame) {
    auto v = std::make_shared<View>(frame);
    v->setBackgroundColor(Color::rgb255(230, 0, 0));
    parent->addSubview(v);
    return v;
}

// A ring 6 points wide around (100, 50), 90 across.
void ring(std::shared_ptr<View> parent) {
    auto r = std::make_shared<ShapeView>(Rect{50, 0, 100, 100});
    // In the view's own coordinates: moved by the frame's 50, the path runs from x 55 to 145, and
    // the 6 point stroke paints from 52 to 58 on the left.
    r->path.addEllipse({5, 5, 90, 90});
    r->strokeColor = Color::rgb255(0, 180, 0);
    r->stroke = StrokeStyle{6, LineCap::Butt};
    parent->addSubview(r);
}

// One scene and the findings it must give. The name also becomes the test's name, so two names
// must still differ once their punctuation is replaced.
struct Case {
    const char* name;
    std::function<void(std::shared_ptr<View>)> build;
    // Compared in order and with repeats: views in paint order, and for one view in the order
    // checkLayout tests it. Empty means the scene must give no finding.
    std::vector<Kind> expected;
};

class LayoutCheckTest : public ::testing::TestWithParam<Case> {
  protected:
    UiTestEnvironment env_;
    // checkLayout measures through TextMeasurer::current(), so this has to be in place while a
    // scene is built and checked. The widths and line counts the cases count on come from it.
    ScopedTextMeasurer font_{std::make_shared<FixedMetricsTextMeasurer>()};
};

TEST_P(LayoutCheckTest, FindsWhatIsWrong) {
    // The scene is 200 by 100; the cases choose their frames against these edges.
    auto root = std::make_shared<View>(Rect{0, 0, 200, 100});
    root->setBackgroundColor(Color::white());
    GetParam().build(root);
    const auto findings = checkLayout(*root);
    std::vector<Kind> kinds;
    for (const auto& f : findings)
        kinds.push_back(f.kind);
    // The kinds alone are compared; the full descriptions are printed on failure to show which
    // view was meant.
    EXPECT_EQ(kinds, GetParam().expected) << describeFindings(GetParam().name, findings);
}

const Case kCases[] = {
    {"a title that fits",
     [](auto root) {
         label(root, {10, 10, 100, 20}, "标题");
     },
     {}},
    {"a long title truncated at its tail",
     [](auto root) {
         label(root, {10, 10, 50, 20}, "一二三四五六七八九十");
     },
     {}},
    {"a long title cut where it should truncate",
     [](auto root) {
         // At 50 wide the ten characters need two lines, ending at 12 and 24. Only the first fits
         // the height of 20 plus the slack of 1.5, so one of two is shown.
         label(root, {10, 10, 50, 20}, "一二三四五六七八九十", LineBreakMode::Clip);
     },
     {Kind::TextCut}},
    {"wrapped text in too low a label",
     [](auto root) {
         auto l = label(root, {10, 10, 50, 30}, "一二三四五六七八九十一二三四五六七八九十",
                        LineBreakMode::WordWrap);
         // Zero lifts the line limit, leaving the height to decide. Twenty characters make four
         // lines; those ending at 12 and 24 fit in 30, the one ending at 36 does not.
         l->setNumberOfLines(0);
     },
     {Kind::TextCut}},
    {"a badge over a title's last character",
     [](auto root) {
         // The text ends at x 40 though the label reaches 110. The badge starts at 32, so it
         // covers 8 points of the last character.
         label(root, {10, 10, 100, 20}, "服务台");
         box(root, {32, 8, 12, 12});
     },
     {Kind::Covered}},
    {"a badge on its icon's top right corner, declared",
     [](auto root) {
         auto icon = box(root, {10, 40, 40, 40});
         label(root, {10, 82, 40, 14}, "服务台");
         setOverlays(*box(root, {40, 34, 16, 16}), icon, OverlayPlace::TopRight);
         // The icon is a plain view; a control under the badge is checked too.
         auto button = std::make_shared<Button>(Rect{100, 40, 40, 40});
         button->setBackgroundColor(Color::rgb255(0, 0, 200));
         root->addSubview(button);
         // The overlap is x 132 to 140, y 40 to 48. Its centre (136, 44) is right of and above the
         // button's middle (120, 60), which is the declared quarter.
         auto badge = box(root, {132, 34, 14, 14});
         badge->setUserInteractionEnabled(false);
         setOverlays(*badge, button, OverlayPlace::TopRight);
     },
     {}},
    {"a badge declared on one corner drawn on another",
     [](auto root) {
         auto button = std::make_shared<Button>(Rect{100, 40, 40, 40});
         button->setBackgroundColor(Color::rgb255(0, 0, 200));
         root->addSubview(button);
         // Here the overlap's centre is (105, 75), left of and below the button's middle (120,
         // 60), so the declaration for the top right does not excuse it.
         auto badge = box(root, {96, 70, 14, 14});
         badge->setUserInteractionEnabled(false);
         setOverlays(*badge, button, OverlayPlace::TopRight);
     },
     {Kind::Covered}},
    {"a badge declared over an icon that covers the title beside it",
     [](auto root) {
         auto icon = box(root, {10, 10, 20, 20});
         label(root, {34, 10, 100, 20}, "服务台");
         // The declaration holds for the icon and its subviews only. The badge reaches x 38, 4
         // points into the title that starts at 34.
         setOverlays(*box(root, {24, 8, 14, 14}), icon, OverlayPlace::TopRight);
     },
     {Kind::Covered}},
    {"a cover over everything, declared",
     [](auto root) {
         label(root, {10, 10, 100, 20}, "标题");
         auto cover = box(root, {0, 0, 200, 100});
         // Translucent, so the title does not count as hidden and the check goes on to the
         // declaration. At full alpha the case would pass without it.
         cover->setAlpha(0.4);
         setOverlaysAnything(*cover);
     },
     {}},
    {"a panel wholly behind the opaque panel shown",
     [](auto root) {
         label(root, {10, 10, 100, 20}, "拍照");
         auto button = std::make_shared<Button>(Rect{10, 40, 40, 40});
         root->addSubview(button);
         box(root, {0, 0, 200, 100});
     },
     {}},
    {"an icon on a bubble button is the button's content",
     [](auto root) {
         auto bubble = std::make_shared<Button>(Rect{10, 10, 80, 40});
         bubble->setBackgroundColor(Color::rgb255(0, 0, 200));
         root->addSubview(bubble);
         // Lies wholly within the bubble's frame and is no Control, so it is passed over as a
         // coverer. It also stays clear of the bubble's middle at (50, 30), where the tap is
         // tried.
         auto icon = box(root, {20, 20, 20, 20});
         icon->setUserInteractionEnabled(false);
     },
     {}},
    {"an overlay cut at the bottom of the scene",
     [](auto root) {
         // Straddles the scene's bottom edge at 100. A label wholly below it would count as parked
         // and give nothing.
         label(root, {10, 90, 100, 20}, "按住说话");
     },
     {Kind::Outside}},
    {"a title cut by the panel that clips it",
     [](auto root) {
         auto panel = std::make_shared<View>(Rect{0, 0, 40, 40});
         panel->setClipsToBounds(true);
         root->addSubview(panel);
         // The text fits its own label, so it is not TextCut; it runs to x 60 while the panel ends
         // at 40.
         label(panel, {10, 10, 100, 20}, "一二三四五");
     },
     {Kind::Clipped}},
    {"rows scrolled out of sight are no cut",
     [](auto root) {
         auto scroll = std::make_shared<ScrollView>(Rect{0, 0, 200, 50});
         scroll->setClipsToBounds(true);
         scroll->setContentSize({200, 200});
         root->addSubview(scroll);
         // Crosses the window's edge at 50, yet lies inside the 200 high content. Clips of the
         // scroll view and above are dropped for what it holds, so this is no cut.
         label(scroll, {10, 40, 100, 20}, "半行");
         label(scroll, {10, 120, 100, 20}, "看不见");
     },
     {}},
    {"a row outside its scroll view's content",
     [](auto root) {
         auto scroll = std::make_shared<ScrollView>(Rect{0, 0, 200, 50});
         scroll->setContentSize({200, 60});
         // Brings content 10 to 60 into the window, so part of the row at 50 to 70 is in sight. A
         // row wholly out of sight would not be reported.
         scroll->setContentOffset({0, 10});
         root->addSubview(scroll);
         label(scroll, {10, 50, 100, 20}, "多余");
     },
     {Kind::Outside}},
    {"a button whose middle another view takes",
     [](auto root) {
         auto button = std::make_shared<Button>(Rect{10, 10, 40, 40});
         button->setTitle("提交");
         root->addSubview(button);
         // Has no background and paints nothing, so the button is not Covered; but it lies on top
         // at the button's middle (30, 30) and takes the tap.
         root->addSubview(std::make_shared<View>(Rect{0, 0, 60, 60}));
     },
     {Kind::Untappable}},
    {"a button too small to tap",
     [](auto root) {
         auto button = std::make_shared<Button>(Rect{10, 10, 8, 8});
         button->setBackgroundColor(Color::rgb255(0, 0, 200));
         root->addSubview(button);
     },
     {Kind::TooSmall}},
    {"a title inside a ring is not under the ring",
     [](auto root) {
         // The text spans x 70 to 100, within the ring's inner edge at 58. The box around the
         // whole ring would cover it, which is why strokes are recorded as small boxes along the
         // path.
         label(root, {70, 40, 60, 20}, "满意率");
         ring(root);
     },
     {}},
    {"a ring drawn through a title",
     [](auto root) {
         label(root, {50, 40, 60, 20}, "满意率满意率");
         ring(root);
     },
     {Kind::Covered}},
    {"turned column texts side by side",
     [](auto root) {
         for (int i = 0; i < 3; ++i) {
             // Turned by 45 degrees, each text's bounding box is about 42 wide, more than the 30
             // between neighbours. Recorded as ten small boxes along the text, they stay apart.
             auto l = label(root, {10.0 + 30 * i, 40, 50, 12}, "北京分公司");
             l->setTransform(AffineTransform::rotation(-3.141592653589793 / 4));
         }
     },
     {}},
    {"a blank line under a picture in a three-line text",
     [](auto root) {
         auto side = label(root, {10, 10, 60, 36}, "●\n\n★★★", LineBreakMode::WordWrap);
         side->setNumberOfLines(3);
         // Sits at y 23 to 33, within the blank second line at 22 to 34. That line has no width
         // and so no extent to cover.
         auto level = std::make_shared<ImageView>(Rect{20, 23, 30, 10});
         level->setBackgroundColor(Color::rgb255(0, 0, 200));
         root->addSubview(level);
     },
     {}},
    {"a marquee's moving copies, declared",
     [](auto root) {
         auto marquee = std::make_shared<View>(Rect{10, 10, 100, 20});
         marquee->setClipsToBounds(true);
         // Lifts both the clip and the area for what is inside. Without it the copies, which reach
         // past the marquee's edges, would be reported as Clipped.
         setContentMovesThrough(*marquee);
         root->addSubview(marquee);
         label(marquee, {-60, 0, 150, 20}, "通知：系统将于今晚十点维护");
         label(marquee, {90, 0, 150, 20}, "通知：系统将于今晚十点维护");
     },
     {}},
    {"a button fading in takes no touches until it is shown",
     [](auto root) {
         auto button = std::make_shared<Button>(Rect{10, 10, 40, 40});
         button->setTitle("提交");
         root->addSubview(button);
         // Above the 0.01 at which the walk skips a view, so the button is still checked and the
         // running animation is what excuses the missed tap.
         button->setAlpha(0.2);
         Animator::animate(1.0, [button] { button->setAlpha(1); });
     },
     {}},
    {"a wheel's rows beyond its window are none of the picker",
     [](auto root) {
         auto picker = std::make_shared<Control>(Rect{10, 10, 100, 60});
         root->addSubview(picker);
         auto window = std::make_shared<View>(Rect{0, 0, 100, 60});
         window->setClipsToBounds(true);
         picker->addSubview(window);
         // Reaches from y -30 to 110 in the scene, past both edges. Cut to the window's 10 to 70
         // before it is added to the picker's extent, it does not make the picker Outside.
         box(window, {0, -40, 100, 140});
     },
     {}},
};

INSTANTIATE_TEST_SUITE_P(Scenes, LayoutCheckTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                             std::string name;
                             // Test names may hold only letters, digits and underscores: "a title
                             // that fits" becomes "a_title_that_fits". The cast keeps isalnum
                             // defined for negative chars.
                             for (const char* c = info.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

}  // namespace
}  // namespace ui::testing
