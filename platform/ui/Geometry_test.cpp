#include "platform/ui/Geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace ui {
namespace {

TEST(GeometryTest, RectContainmentIsHalfOpenAndEmptyRectsHoldNothing) {
    struct Case {
        Rect rect;
        Point point;
        bool inside;
    } cases[] = {
        {{0, 0, 10, 10}, {0, 0}, true},     {{0, 0, 10, 10}, {9.99, 9.99}, true},
        {{0, 0, 10, 10}, {10, 5}, false},   {{0, 0, 10, 10}, {5, 10}, false},
        {{0, 0, 0, 10}, {0, 5}, false},     {{10, 10, -10, -10}, {5, 5}, true},
        {{-5, -5, 10, 10}, {-5, -5}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.rect.contains(c.point), c.inside) << c.rect << " " << c.point;
    }
}

TEST(GeometryTest, IntersectionUnionAndInsets) {
    Rect a{0, 0, 100, 50};
    Rect b{50, 25, 100, 50};
    EXPECT_EQ(a.intersection(b), (Rect{50, 25, 50, 25}));
    EXPECT_TRUE(a.intersects(b));
    EXPECT_FALSE(a.intersects({100, 0, 10, 10}));  // touching edges only
    EXPECT_EQ(a.intersection({200, 0, 10, 10}), Rect{});
    EXPECT_EQ(a.unionWith(b), (Rect{0, 0, 150, 75}));
    EXPECT_EQ(a.unionWith(Rect{}), a);
    EXPECT_EQ(a.inset({5, 10, 15, 20}), (Rect{10, 5, 70, 30}));
    EXPECT_EQ((Rect{0.2, 0.7, 10.1, 1}).integral(), (Rect{0, 0, 11, 2}));
}

TEST(GeometryTest, TransformsApplyInvertAndInterpolateThroughTheQuarterTurn) {
    AffineTransform t = AffineTransform::translation(10, 20).scaled(2, 2);
    Point p = t.apply(Point{1, 1});
    EXPECT_DOUBLE_EQ(p.x, 12);
    EXPECT_DOUBLE_EQ(p.y, 22);
    Point back = t.inverted().apply(p);
    EXPECT_NEAR(back.x, 1, 1e-12);
    EXPECT_NEAR(back.y, 1, 1e-12);

    AffineTransform half = AffineTransform::interpolate(
        AffineTransform::identity(), AffineTransform::rotation(std::numbers::pi), 0.5);
    EXPECT_NEAR(half.a, 0, 1e-9);  // a quarter turn, not a collapsed matrix
    EXPECT_NEAR(half.b, 1, 1e-9);
    Rect r = AffineTransform::rotation(std::numbers::pi / 2).apply(Rect{0, 0, 10, 20});
    EXPECT_NEAR(r.width(), 20, 1e-9);
    EXPECT_NEAR(r.height(), 10, 1e-9);
}

}  // namespace
}  // namespace ui
