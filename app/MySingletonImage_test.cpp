#include <gtest/gtest.h>

#include "app/testing/CoreServicesTest.h"
#include "app/testing/TestPictures.h"

namespace {

class ImageTest : public CoreServicesTest {};

TEST_F(ImageTest, ScalingKeepsProportionsAndNeverEnlarges) {
    const media::Image wide = testPicture(200, 100);
    const media::Image scaled = app.scaleImage(wide, 20, 20);
    EXPECT_EQ(scaled.pixelWidth(), 20);
    EXPECT_EQ(scaled.pixelHeight(), 10);
    EXPECT_TRUE(app.scaleImage(wide, 400, 400).sharesPixelsWith(wide));
    const media::Image stretched = app.imageWithImage(wide, ui::Size{30, 40});
    EXPECT_EQ(stretched.pixelWidth(), 30);
    EXPECT_EQ(stretched.pixelHeight(), 40);
}

TEST_F(ImageTest, RoundedCornersAreCutAtTheWholeSize) {
    const media::Image rounded = app.createRoundedRectImage(testPicture(10, 10), 40, 20);
    ASSERT_EQ(rounded.pixelWidth(), 40);
    EXPECT_EQ(media::alphaOf(rounded.pixel(0, 0)), 0);
    EXPECT_EQ(media::alphaOf(rounded.pixel(20, 10)), 255);
    EXPECT_TRUE(app.createRoundedRectImage(media::Image(), 4, 4).isNull());
}

TEST_F(ImageTest, Base64TransportAndItsFailures) {
    const std::string text = app.image2String(testPicture(8, 8));
    const media::Image back = app.string2Image(text);
    EXPECT_EQ(back.pixelWidth(), 8);
    EXPECT_TRUE(app.string2Image("").isNull());
    EXPECT_TRUE(app.string2Image("bm90IGEgcGljdHVyZQ==").isNull());
    EXPECT_EQ(app.image2String(media::Image()), "");
}

TEST_F(ImageTest, DarkeningHalvesTheColourAndKeepsAlpha) {
    const media::Image dark = app.imageDarkenImage(testPicture(2, 2, 0xff80ff21), 0.9f);
    EXPECT_EQ(dark.pixel(1, 1), 0xff407f10u);
    const media::Image dot = app.createImageWithColor(ui::Color(1, 0, 0, 1));
    EXPECT_EQ(dot.pixelWidth(), 1);
    EXPECT_EQ(dot.pixel(0, 0), 0xffff0000u);
}

TEST_F(ImageTest, TextSizesWithinABox) {
    // Fixed metrics at 10 points: 5 wide a character, 12 high a line.
    const ui::Size one = MySignSize::instance().getcontentSize({100, 100}, "hello", 10);
    EXPECT_DOUBLE_EQ(one.width, 25);
    EXPECT_DOUBLE_EQ(one.height, 12);
    const ui::Size cut = MySignSize::instance().getcontentSize({50, 30}, "aaaa bbbb cccc dddd", 10);
    EXPECT_DOUBLE_EQ(cut.height, 24);  // two of four lines fit
}

}  // namespace
