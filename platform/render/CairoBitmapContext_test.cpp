/*
 * Checks off-screen bitmaps made through ui::BitmapContext::make(): their pixel sizes, pictures
 * staying as taken, opacity, and the arguments that are refused. The maker is state shared by the
 * tests, so the fixture installs it before each of its tests, and the one test that removes it
 * puts it back.
 */
#include "platform/render/CairoBitmapContext.h"

#include <gtest/gtest.h>

namespace render {
namespace {

using media::argb;

class BitmapContextTest : public ::testing::Test {
  protected:
    void SetUp() override { installBitmapContexts(); }
};

TEST_F(BitmapContextTest, DrawsInPointsIntoAPictureOfThePixelSizeAsked) {
    auto bitmap = ui::BitmapContext::make(ui::Size{10, 6}, false, 2);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->pixelWidth(), 20);
    EXPECT_EQ(bitmap->pixelHeight(), 12);
    // Points 5 to 10 at scale 2 are pixel columns 10 to 19, so column 9 stays transparent and
    // column 10 is red.
    bitmap->context().fillRect({5, 0, 5, 6}, ui::Color::red());
    const ui::Image image = bitmap->image();
    EXPECT_EQ(image.pixelWidth(), 20);
    EXPECT_EQ(image.pixelHeight(), 12);
    EXPECT_EQ(image.scale(), 2);
    EXPECT_EQ(image.width(), 10);
    EXPECT_EQ(image.pixel(9, 3), 0u);  // transparent where nothing was drawn
    EXPECT_EQ(image.pixel(10, 3), argb(255, 255, 0, 0));

    // The picture taken keeps; the context goes on.
    bitmap->context().fillRect({0, 0, 5, 6}, ui::Color::blue());
    EXPECT_EQ(image.pixel(0, 0), 0u);
    EXPECT_EQ(bitmap->image().pixel(0, 0), argb(255, 0, 0, 255));
}

TEST_F(BitmapContextTest, AnOpaqueContextGivesAnOpaquePictureEvenWhereClearedOrHalfCovered) {
    auto bitmap = ui::BitmapContext::make(4, 1, true, 1);
    ASSERT_TRUE(bitmap);
    bitmap->context().fillRect({0, 0, 4, 1}, ui::Color::red());
    bitmap->context().setBlendMode(ui::BlendMode::Clear);
    bitmap->context().fillRect({0, 0, 1, 1}, ui::Color::red());
    bitmap->context().setBlendMode(ui::BlendMode::Copy);
    // Copy replaces the red with half-transparent black instead of blending, so this pixel too has
    // alpha that image() must fill up.
    bitmap->context().fillRect({1, 0, 1, 1}, ui::Color(0, 0, 0, 0.5));
    const ui::Image image = bitmap->image();
    EXPECT_TRUE(image.isOpaque());
    EXPECT_EQ(image.pixel(0, 0), argb(255, 255, 255, 255));
    EXPECT_EQ(image.pixel(3, 0), argb(255, 255, 0, 0));
}

TEST_F(BitmapContextTest, RefusesSizesOfNoAreaOrTooLargeAndScalesNotPositive) {
    EXPECT_FALSE(ui::BitmapContext::make(0, 5, false));
    EXPECT_FALSE(ui::BitmapContext::make(-1, 5, false));
    // 2^14 by 2^14 is 2^28 pixels, which is 1 GiB at four bytes each.
    EXPECT_FALSE(ui::BitmapContext::make(1 << 14, 1 << 14, false));
    EXPECT_FALSE(ui::BitmapContext::make(4, 4, false, 0));
    EXPECT_FALSE(ui::BitmapContext::make(ui::Size{NAN, 4}, false, 1));
    EXPECT_TRUE(ui::BitmapContext::make(1, 1, false));
}

// Stays outside the fixture, whose SetUp() would install a maker first.
TEST(BitmapContextWithoutMakerTest, GivesNothingWhenNoneIsInstalled) {
    ui::BitmapContext::setMaker(nullptr);
    EXPECT_FALSE(ui::BitmapContext::make(4, 4, false));
    installBitmapContexts();
    EXPECT_TRUE(ui::BitmapContext::make(4, 4, false));
}

}  // namespace
}  // namespace render
