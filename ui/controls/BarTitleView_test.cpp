#include "ui/controls/BarTitleView.h"

#include <gtest/gtest.h>

#include <numbers>

#include "platform/ui/FixedMetricsTextMeasurer.h"
#include "platform/ui/NavigationController.h"
#include "ui/controls/testing/ControlsTestEnvironment.h"
#include "ui/controls/testing/SnapshotTest.h"

namespace {

using controls::testing::ControlsTestEnvironment;
using ui::Rect;

struct TapCounter : BarTitleViewDelegate {
    void barbtnAction() override { ++taps; }
    int taps = 0;
};

// Ten points per ASCII character in the title font, so widths read as tens.
std::shared_ptr<ui::TextMeasurer> tenPointCharacters() {
    ui::FixedMetricsTextMeasurer::Metrics m;
    m.narrowAdvance = 10.0 / 18;
    return std::make_shared<ui::FixedMetricsTextMeasurer>(m);
}

class BarTitleViewTest : public ::testing::Test {
  protected:
    BarTitleViewTest() { title_->setDelegate(&taps_); }

    ControlsTestEnvironment env_;
    ui::ScopedTextMeasurer measurer_{tenPointCharacters()};
    std::shared_ptr<ui::ViewController> screen_ = std::make_shared<ui::ViewController>();
    std::shared_ptr<BarTitleView> title_ = std::make_shared<BarTitleView>(screen_);
    TapCounter taps_;
};

TEST_F(BarTitleViewTest, StandardLayout) {
    EXPECT_EQ(title_->frame(), (Rect{60, 0, 200, 44}));
    EXPECT_EQ(title_->masterViewController(), screen_);
    ASSERT_NE(title_->barAIV(), nullptr);
    EXPECT_EQ(title_->barAIV()->center(), (ui::Point{5, 22}));
    EXPECT_EQ(title_->barAIV()->style(), ui::ActivityIndicatorView::Style::White);
    EXPECT_FALSE(title_->barAIV()->isAnimating());

    auto* label = title_->titleLabel();
    EXPECT_EQ(label->frame(), (Rect{10, 10, 180, 24}));
    EXPECT_EQ(label->font(), ui::Font::named("Helvetica-Bold", 18));
    EXPECT_EQ(label->textColor(), ui::Color::white());
    EXPECT_EQ(label->textAlignment(), ui::TextAlignment::Center);

    // The arrow picture is 12 x 10 points.
    EXPECT_TRUE(title_->iconImageView()->isHidden());
    EXPECT_EQ(title_->iconImageView()->frame(), (Rect{95, 34, 12, 10}));
    EXPECT_FALSE(title_->isTapEnabled());
    EXPECT_FALSE(title_->isRotation());
}

TEST_F(BarTitleViewTest, TheNarrowVariantHasNoIndicatorAndCutsInTheMiddle) {
    auto narrow = std::make_shared<BarTitleView>(screen_, 0);
    EXPECT_EQ(narrow->frame(), (Rect{80, 0, 160, 44}));
    EXPECT_EQ(narrow->barAIV(), nullptr);
    EXPECT_EQ(narrow->titleLabel()->frame(), (Rect{10, 10, 140, 24}));
    EXPECT_EQ(narrow->titleLabel()->lineBreakMode(), ui::LineBreakMode::TruncateMiddle);
    narrow->setTitleString("abc", true);
    EXPECT_EQ(narrow->subviews().size(), 2u);
}

TEST_F(BarTitleViewTest, SettingTheTextAloneMovesNothing) {
    title_->setTitleString(std::string(5, 'a'));
    EXPECT_EQ(title_->titleLabel()->text(), "aaaaa");
    EXPECT_EQ(title_->titleLabel()->frame(), (Rect{10, 10, 180, 24}));
    EXPECT_TRUE(title_->iconImageView()->isHidden());
    title_->setIsTapEnabled(true);
    title_->setTitleString("b");
    EXPECT_FALSE(title_->iconImageView()->isHidden());
}

TEST_F(BarTitleViewTest, TheLayoutFitsTheTitle) {
    struct Case {
        std::size_t characters;
        Rect label;
        ui::Point indicator;
    };
    const Case cases[] = {
        {10, {50, 10, 100, 24}, {35, 22}},
        {18, {10, 10, 180, 24}, {5, 22}},  // 180 + 20 reaches the view's width
        {17, {15, 10, 170, 24}, {0, 22}},
        {30, {-10, 10, 220, 24}, {5, 22}},  // cut to 320 * 3 / 4 - 20
    };
    title_->setIsTapEnabled(true);
    for (const auto& c : cases) {
        title_->setTitleString(std::string(c.characters, 'x'), true);
        const Rect label = title_->titleLabel()->frame();
        EXPECT_NEAR(label.x(), c.label.x(), 1e-9) << c.characters;
        EXPECT_NEAR(label.width(), c.label.width(), 1e-9) << c.characters;
        EXPECT_EQ(label.y(), 10);
        EXPECT_NEAR(title_->barAIV()->center().x, c.indicator.x, 1e-9) << c.characters;
        EXPECT_EQ(title_->barAIV()->center().y, 22);
        // The arrow under the middle of the text, where it was in height.
        const Rect arrow = title_->iconImageView()->frame();
        EXPECT_NEAR(arrow.midX(), label.midX(), 1e-9) << c.characters;
        EXPECT_EQ(arrow.y(), 34);
        EXPECT_FALSE(title_->iconImageView()->isHidden());
    }
    EXPECT_TRUE(title_->barAIV()->isAnimating());
    title_->setTitleString("x", false);
    EXPECT_FALSE(title_->barAIV()->isAnimating());
}

// A bar with three buttons on the right leaves the title less room than its
// view: the text keeps to the room left, centred, with the arrow under it,
// and takes its own width again when the room comes back.
TEST_F(BarTitleViewTest, ANarrowedViewKeepsTheWholeTitleInside) {
    title_->setIsTapEnabled(true);
    title_->setTitleString(std::string(10, 'x'), false);
    title_->setFrame({60, 0, 80, 44});
    title_->layoutIfNeeded();
    Rect label = title_->titleLabel()->frame();
    EXPECT_EQ(label.x(), 0);
    EXPECT_EQ(label.width(), 80);
    EXPECT_NEAR(title_->iconImageView()->frame().midX(), label.midX(), 1e-9);
    title_->setFrame({60, 0, 200, 44});
    title_->layoutIfNeeded();
    label = title_->titleLabel()->frame();
    EXPECT_EQ(label.x(), 50);
    EXPECT_EQ(label.width(), 100);
    // A title wider than the view (up to three quarters of the screen) keeps
    // inside it at the next layout pass, also when set again (as the rooms do
    // after each message) while the view's frame stays.
    for (int round = 0; round < 2; ++round) {
        title_->setTitleString(std::string(30, 'x'), false);
        title_->layoutIfNeeded();
        label = title_->titleLabel()->frame();
        EXPECT_EQ(label.x(), 0) << round;
        EXPECT_EQ(label.width(), 200) << round;
    }
}

TEST_F(BarTitleViewTest, TapsReachTheDelegateOnlyWhenEnabled) {
    auto nav = std::make_shared<ui::NavigationController>(screen_);
    auto window = env_.ui().showWindow(nav);
    title_->addToNavigationController();
    ASSERT_EQ(title_->superview(), nav->navigationBar());

    ui::testing::tap(*title_);
    EXPECT_EQ(taps_.taps, 0);
    title_->setIsTapEnabled(true);
    ui::testing::tap(*title_);
    EXPECT_EQ(taps_.taps, 1);
}

TEST_F(BarTitleViewTest, TheArrowTurnsHalfATurnAndTheFlagFollowsWhenItEnds) {
    title_->rotationAction();
    EXPECT_FALSE(title_->isRotation());
    env_.advance(0.2);
    // A second toggle within the turn goes the same way.
    title_->rotationAction();
    env_.advance(0.5);
    EXPECT_TRUE(title_->isRotation());
    EXPECT_EQ(title_->iconImageView()->transform(),
              ui::AffineTransform::rotation(std::numbers::pi));

    title_->rotationAction();
    env_.advance(0.25);
    EXPECT_TRUE(title_->isRotation());
    env_.advance(0.25);
    EXPECT_FALSE(title_->isRotation());
    EXPECT_EQ(title_->iconImageView()->transform(), ui::AffineTransform::rotation(0));
}

TEST_F(BarTitleViewTest, TurnsWithoutAnimationTakeEffectAtOnce) {
    title_->setNewRotationAction(true);
    EXPECT_TRUE(title_->isRotation());
    EXPECT_EQ(title_->iconImageView()->presentation().transform,
              ui::AffineTransform::rotation(std::numbers::pi));
    title_->Rotation0WithAnimation(false);
    EXPECT_FALSE(title_->isRotation());
    EXPECT_EQ(title_->iconImageView()->presentation().transform, ui::AffineTransform::rotation(0));
}

TEST_F(BarTitleViewTest, LeavingTheBarPutsTheArrowBackAtRest) {
    auto nav = std::make_shared<ui::NavigationController>(screen_);
    auto window = env_.ui().showWindow(nav);
    title_->addToNavigationController();
    title_->Rotation180WithAnimation(true);
    env_.advance(0.5);
    ASSERT_TRUE(title_->isRotation());

    title_->removeFromNavigationController();
    EXPECT_EQ(title_->superview(), nullptr);
    EXPECT_FALSE(title_->isRotation());
    EXPECT_EQ(title_->iconImageView()->transform(), ui::AffineTransform::rotation(0));
}

TEST_F(BarTitleViewTest, WithoutANavigationControllerItStaysWhereItIs) {
    title_->addToNavigationController();
    EXPECT_EQ(title_->superview(), nullptr);
}

class BarTitleViewSnapshot : public controls::testing::SnapshotTest {};

TEST_F(BarTitleViewSnapshot, WaitingWithTheMenuArrow) {
    auto bar = std::make_shared<ui::View>(Rect{0, 0, 320, 44});
    bar->setBackgroundColor(ui::Color::rgb255(40, 150, 110));
    env_.host().addSubview(bar);
    auto screen = std::make_shared<ui::ViewController>();
    auto title = std::make_shared<BarTitleView>(screen);
    bar->addSubview(title);
    title->setIsTapEnabled(true);
    title->setTitleString("消息(连接中...)", true);
    title->setNewRotationAction(true);
    EXPECT_TRUE(matches(*bar, "bar_title_waiting"));
}

}  // namespace
