#include "platform/ui/Path.h"

#include <gtest/gtest.h>

#include <numbers>

namespace ui {
namespace {

TEST(PathTest, TracksTheCurrentPointAndSubpathStart) {
    Path path;
    EXPECT_TRUE(path.isEmpty());
    EXPECT_FALSE(path.hasCurrentPoint());
    path.lineTo({1, 2});  // no current point: starts a sub-path
    ASSERT_EQ(path.elements().size(), 1u);
    EXPECT_EQ(path.elements()[0].verb, Path::Verb::Move);
    path.lineTo({5, 2});
    path.curveTo({6, 2}, {7, 3}, {7, 4});
    EXPECT_EQ(path.currentPoint(), Point(7, 4));
    path.close();
    EXPECT_EQ(path.currentPoint(), Point(1, 2));
    path.addArc({0, 0}, 2, 0, std::numbers::pi / 2);
    EXPECT_NEAR(path.currentPoint().x, 0, 1e-12);
    EXPECT_NEAR(path.currentPoint().y, 2, 1e-12);
}

TEST(PathTest, BoundsCoverPointsArcsAndControls) {
    EXPECT_TRUE(Path{}.bounds().isEmpty());
    Path path;
    path.moveTo({2, 3});
    path.lineTo({6, 1});
    EXPECT_EQ(path.bounds(), Rect(2, 1, 4, 2));
    path.addArc({10, 10}, 3, 0, 1);
    EXPECT_EQ(path.bounds(), Rect(2, 1, 11, 12));
    Path ellipse;
    ellipse.addEllipse({0, 0, 8, 4});
    EXPECT_EQ(ellipse.bounds(), Rect(0, 0, 8, 4));
    EXPECT_EQ(ellipse.elements().back().verb, Path::Verb::Close);
}

TEST(PathTest, CloseWithoutASubpathAddsNothingAndNegativeRadiiBecomeZero) {
    Path path;
    path.close();
    EXPECT_TRUE(path.isEmpty());
    path.addArc({1, 1}, -4, 0, 1);
    EXPECT_EQ(path.elements()[0].radius, 0);
}

}  // namespace
}  // namespace ui
