#include "ui/controls/ViewLayout.h"

#include <gtest/gtest.h>

#include <cmath>

#include "app/MySingleton.h"
#include "platform/ui/NavigationController.h"
#include "ui/controls/MySingletonAdapitveIOS7.h"
#include "ui/controls/MySingletonAlbumViews.h"
#include "ui/controls/testing/ControlsTestEnvironment.h"

namespace {

using ui::Rect;

// Frames pass through centre and bounds, which may leave a last-bit error.
::testing::AssertionResult near(const Rect& actual, const Rect& expected) {
    const double e = 1e-9;
    if (std::abs(actual.x() - expected.x()) < e && std::abs(actual.y() - expected.y()) < e &&
        std::abs(actual.width() - expected.width()) < e &&
        std::abs(actual.height() - expected.height()) < e) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << actual << " is not " << expected;
}

class ViewLayoutTest : public ::testing::Test {
  protected:
    ViewLayoutTest() { outer_->addSubview(view_); }
    std::shared_ptr<ui::View> outer_ = std::make_shared<ui::View>(Rect{0, 0, 320, 480});
    std::shared_ptr<ui::View> view_ = std::make_shared<ui::View>(Rect{3, 4, 100, 100});
};

TEST_F(ViewLayoutTest, GettersReadTheFrame) {
    view_->setFrame({10.5, 20, 30, 40});
    EXPECT_EQ(layout::width(*view_), 30);
    EXPECT_EQ(layout::height(*view_), 40);
    EXPECT_EQ(layout::size(*view_), (ui::Size{30, 40}));
    EXPECT_EQ(layout::x(*view_), 10.5);
    EXPECT_EQ(layout::xPosition(*view_), 10.5);
    EXPECT_EQ(layout::y(*view_), 20);
    EXPECT_EQ(layout::yPosition(*view_), 20);
    EXPECT_EQ(layout::origin(*view_), (ui::Point{10.5, 20}));
    EXPECT_EQ(layout::bottomPosition(*view_), 60);
    EXPECT_EQ(layout::baselinePosition(*view_), 60);
}

TEST_F(ViewLayoutTest, EachSetterChangesOnlyWhatItNamesRoundingWhereItSays) {
    struct Case {
        const char* name;
        void (*apply)(ui::View&);
        Rect expected;
    };
    const Case cases[] = {
        {"setX keeps fractions", [](ui::View& v) { layout::setX(v, 10.4); }, {10.4, 4, 100, 100}},
        {"setY keeps fractions", [](ui::View& v) { layout::setY(v, 7.25); }, {3, 7.25, 100, 100}},
        {"setOrigin",
         [](ui::View& v) {
             layout::setOrigin(v, {1.5, 2.5});
         },
         {1.5, 2.5, 100, 100}},
        {"positionAtX rounds down",
         [](ui::View& v) { layout::positionAtX(v, 10.4); },
         {10, 4, 100, 100}},
        {"positionAtX rounds halves up",
         [](ui::View& v) { layout::positionAtX(v, 10.5); },
         {11, 4, 100, 100}},
        {"positionAtX rounds negative halves away from zero",
         [](ui::View& v) { layout::positionAtX(v, -10.5); },
         {-11, 4, 100, 100}},
        {"positionAtY", [](ui::View& v) { layout::positionAtY(v, 2.6); }, {3, 3, 100, 100}},
        {"positionAtXAndY",
         [](ui::View& v) { layout::positionAtXAndY(v, 1.4, 1.6); },
         {1, 2, 100, 100}},
        {"positionAtXAndYWithWidth keeps the width",
         [](ui::View& v) { layout::positionAtXAndYWithWidth(v, 1.4, 1.6, 99.5); },
         {1, 2, 99.5, 100}},
        {"positionAtXAndYWithHeight keeps the height",
         [](ui::View& v) { layout::positionAtXAndYWithHeight(v, 1.4, 1.6, 9.5); },
         {1, 2, 100, 9.5}},
        {"positionAtXWithHeight leaves y",
         [](ui::View& v) { layout::positionAtXWithHeight(v, 5.5, 9.5); },
         {6, 4, 100, 9.5}},
        {"setWidth rounds", [](ui::View& v) { layout::setWidth(v, 99.5); }, {3, 4, 100, 100}},
        {"setWidth rounds down", [](ui::View& v) { layout::setWidth(v, 50.2); }, {3, 4, 50, 100}},
        {"setHeight rounds", [](ui::View& v) { layout::setHeight(v, 20.5); }, {3, 4, 100, 21}},
        {"setSize rounds both",
         [](ui::View& v) {
             layout::setSize(v, {10.5, 10.4});
         },
         {3, 4, 11, 10}},
    };
    for (const auto& c : cases) {
        view_->setFrame({3, 4, 100, 100});
        c.apply(*view_);
        EXPECT_TRUE(near(view_->frame(), c.expected)) << c.name;
    }
}

TEST_F(ViewLayoutTest, CentringWorksFromTheSuperviewsSize) {
    struct Case {
        const char* name;
        void (*apply)(ui::View&);
        ui::Point expected;
    };
    const Case cases[] = {
        {"centerAtX", layout::centerAtX, {110, 4}},
        {"centerAtXQuarter", layout::centerAtXQuarter, {30, 4}},
        {"centerAtX3Quarter", layout::centerAtX3Quarter, {190, 4}},
        {"centerInSuperView", layout::centerInSuperView, {110, 190}},
        {"aestheticCenterInSuperView", layout::aestheticCenterInSuperView, {110, 130}},
    };
    for (const auto& c : cases) {
        view_->setFrame({3, 4, 100, 100});
        c.apply(*view_);
        EXPECT_EQ(view_->frame().origin, c.expected) << c.name;
        EXPECT_EQ(view_->frame().size, (ui::Size{100, 100})) << c.name;
    }
}

TEST_F(ViewLayoutTest, CentringRoundsOddRemainders) {
    view_->setFrame({0, 0, 101, 101});
    layout::centerInSuperView(*view_);
    // (320 - 101) / 2 = 109.5 and (480 - 101) / 2 = 189.5, both away from zero.
    EXPECT_EQ(view_->frame().origin, (ui::Point{110, 190}));
}

TEST_F(ViewLayoutTest, PlacingWithoutASuperviewChangesNothing) {
    auto lone = std::make_shared<ui::View>(Rect{3, 4, 10, 10});
    layout::centerInSuperView(*lone);
    layout::centerAtX3Quarter(*lone);
    layout::bringToFront(*lone);
    EXPECT_EQ(lone->frame(), (Rect{3, 4, 10, 10}));
}

TEST_F(ViewLayoutTest, FrontBackAndRemovingSubviews) {
    auto second = std::make_shared<ui::View>();
    outer_->addSubview(second);
    layout::bringToFront(*view_);
    EXPECT_EQ(outer_->subviews().back(), view_);
    layout::sendToBack(*view_);
    EXPECT_EQ(outer_->subviews().front(), view_);

    layout::removeSubviews(*outer_);
    EXPECT_TRUE(outer_->subviews().empty());
    EXPECT_EQ(view_->superview(), nullptr);
    layout::removeSubviews(*outer_);
    EXPECT_TRUE(outer_->subviews().empty());
}

class TopViewControllerTest : public ::testing::Test {
  protected:
    ui::testing::UiTestEnvironment env_;
    MySingleton& services_ = MySingleton::instance();
};

TEST_F(TopViewControllerTest, NoWindowMeansNoController) {
    EXPECT_EQ(topViewController(services_), nullptr);
}

TEST_F(TopViewControllerTest, APlainRootIsTheTop) {
    auto root = std::make_shared<ui::ViewController>();
    auto window = env_.showWindow(root);
    EXPECT_EQ(topViewController(services_), root.get());
    adaptiveViewController(services_, root.get());
    EXPECT_EQ(topViewController(services_), root.get());
}

TEST_F(TopViewControllerTest, FollowsPresentationsIntoANavigationController) {
    auto root = std::make_shared<ui::ViewController>();
    auto window = env_.showWindow(root);
    auto first = std::make_shared<ui::ViewController>();
    auto navigation = std::make_shared<ui::NavigationController>(first);
    root->presentViewController(navigation, false);
    env_.runMain();
    EXPECT_EQ(topViewController(services_), first.get());

    auto pushed = std::make_shared<ui::ViewController>();
    navigation->pushViewController(pushed, false);
    env_.runMain();
    EXPECT_EQ(topViewController(services_), pushed.get());
}

TEST_F(TopViewControllerTest, StartsFromTheFirstWindowNotTheKeyOne) {
    auto root = std::make_shared<ui::ViewController>();
    auto window = env_.showWindow(root);
    auto other = std::make_shared<ui::ViewController>();
    auto later = env_.showWindow(other);
    ASSERT_TRUE(later->isKeyWindow());
    EXPECT_EQ(topViewController(services_), root.get());
}

}  // namespace
