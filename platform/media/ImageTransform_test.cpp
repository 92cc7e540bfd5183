#include "platform/media/ImageTransform.h"

#include <gtest/gtest.h>

#include "platform/media/testing/TestPictures.h"

namespace media {
namespace {

using testing::gradient;
using testing::solid;

constexpr std::uint32_t kRed = argb(255, 255, 0, 0);
constexpr std::uint32_t kBlue = argb(255, 0, 0, 255);
constexpr std::uint32_t kGreen = argb(255, 0, 255, 0);

TEST(ImageTransformTest, ScalingAFlatColourKeepsItExactly) {
    const std::uint32_t halfRed = premultiply(128, 255, 0, 0);
    for (auto [w, h] : {std::pair{1, 1}, {5, 3}, {40, 40}, {13, 7}}) {
        const Image out = scaled(solid(10, 10, halfRed), w, h, 2);
        ASSERT_EQ(out.pixelWidth(), w);
        EXPECT_DOUBLE_EQ(out.scale(), 2);
        for (std::uint32_t p : out.bitmap().pixels) {
            ASSERT_EQ(p, halfRed) << w << "x" << h;
        }
    }
    EXPECT_TRUE(scaled(solid(2, 2, kRed), 0, 5).isNull());
    EXPECT_TRUE(scaled(solid(2, 2, kRed), 100000, 100000).isNull());  // would be 40 GB
    EXPECT_TRUE(resizedImage(solid(2, 2, kRed).stretchableImage(1, 1), 1 << 30, 2, 1).isNull());
    EXPECT_TRUE(scaled(Image(), 5, 5).isNull());
}

TEST(ImageTransformTest, HalvingAveragesEachBlockOfFour) {
    // Columns alternate red and blue: every output pixel mixes both equally.
    Bitmap stripes(8, 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) {
            stripes.at(x, y) = x % 2 ? kBlue : kRed;
        }
    }
    const Image out = scaled(Image(std::move(stripes)), 4, 2);
    for (std::uint32_t p : out.bitmap().pixels) {
        EXPECT_EQ(alphaOf(p), 255);
        EXPECT_NEAR(redOf(p), 128, 1);
        EXPECT_NEAR(blueOf(p), 128, 1);
    }
}

TEST(ImageTransformTest, ShrinkingDoesNotBleedColourFromTransparentPixels) {
    // Transparent pixels of any "colour" must not tint their opaque neighbours.
    Bitmap b(2, 1);
    b.at(0, 0) = kGreen;
    b.at(1, 0) = 0;
    const std::uint32_t p = scaled(Image(std::move(b)), 1, 1).pixel(0, 0);
    EXPECT_EQ(redOf(p), 0);
    EXPECT_EQ(blueOf(p), 0);
    EXPECT_NEAR(alphaOf(p), 128, 1);
    EXPECT_EQ(greenOf(p), alphaOf(p));
}

TEST(ImageTransformTest, CropKeepsTheInsideOfTheRectangle) {
    const Image source = gradient(10, 8, true, 2);
    struct Case {
        int x, y, w, h;
        int expectW, expectH, fromX, fromY;
    } cases[] = {
        {2, 3, 4, 2, 4, 2, 2, 3},    // inside
        {-3, -2, 5, 4, 2, 2, 0, 0},  // over the top left
        {8, 6, 10, 10, 2, 2, 8, 6},  // over the bottom right
        {0, 0, 10, 8, 10, 8, 0, 0},  // all
    };
    for (const auto& c : cases) {
        const Image out = cropped(source, c.x, c.y, c.w, c.h);
        ASSERT_EQ(out.pixelWidth(), c.expectW);
        ASSERT_EQ(out.pixelHeight(), c.expectH);
        EXPECT_DOUBLE_EQ(out.scale(), 2);
        EXPECT_EQ(out.pixel(0, 0), source.pixel(c.fromX, c.fromY));
        EXPECT_EQ(out.pixel(c.expectW - 1, c.expectH - 1),
                  source.pixel(c.fromX + c.expectW - 1, c.fromY + c.expectH - 1));
    }
    EXPECT_TRUE(cropped(source, 10, 0, 5, 5).isNull());
    EXPECT_TRUE(cropped(source, 0, 0, 0, 5).isNull());
    EXPECT_TRUE(cropped(source, -5, -5, 5, 5).isNull());
}

TEST(ImageTransformTest, RoundedCornersCutTheCornersAndKeepTheMiddle) {
    // 20x20 pixels at scale 2 with a 5-point radius: 10 pixels of curve.
    const Image out = withRoundedCorners(solid(20, 20, kRed, 2), 5);
    ASSERT_EQ(out.pixelWidth(), 20);
    for (auto [x, y] : {std::pair{0, 0}, {19, 0}, {0, 19}, {19, 19}}) {
        EXPECT_EQ(out.pixel(x, y), 0u) << x << "," << y;
    }
    for (auto [x, y] : {std::pair{10, 10}, {10, 0}, {0, 10}, {19, 10}, {10, 19}, {5, 5}}) {
        EXPECT_EQ(out.pixel(x, y), kRed) << x << "," << y;
    }
    // On the curve the pixel is partly covered, still premultiplied red.
    const std::uint32_t edge = out.pixel(1, 4);
    EXPECT_GT(alphaOf(edge), 0);
    EXPECT_LT(alphaOf(edge), 255);
    EXPECT_EQ(redOf(edge), alphaOf(edge));
    // Symmetric in all four corners.
    EXPECT_EQ(out.pixel(18, 4), edge);
    EXPECT_EQ(out.pixel(1, 15), edge);
    EXPECT_EQ(out.pixel(18, 15), edge);
    // A radius beyond half the side makes a circle.
    const Image circle = withRoundedCorners(solid(10, 10, kRed), 100);
    EXPECT_EQ(circle.pixel(0, 0), 0u);
    EXPECT_EQ(circle.pixel(5, 0), kRed);
    EXPECT_EQ(withRoundedCorners(solid(3, 3, kRed), 0).pixel(0, 0), kRed);
}

// A 5x5 picture whose caps (2 pixels each side) are red and the middle blue.
Image capped(double scale = 1) {
    Bitmap b(5, 5, kRed);
    b.at(2, 2) = kBlue;
    for (int i = 0; i < 5; ++i) {
        b.at(2, i) = b.at(i, 2) = i == 2 ? kBlue : kGreen;
    }
    return Image(std::move(b), scale);
}

TEST(ImageTransformTest, StretchableLeftCapFormStretchesTheOnePointAfterTheCaps) {
    const Image stretchable = capped().stretchableImage(2, 2);
    ASSERT_TRUE(stretchable.isResizable());
    EXPECT_EQ(stretchable.capInsets(), (EdgeInsets{2, 2, 2, 2}));
    EXPECT_EQ(stretchable.resizingMode(), ResizingMode::kStretch);

    const Image out = resizedImage(stretchable, 12, 9, 1);
    ASSERT_EQ(out.pixelWidth(), 12);
    ASSERT_EQ(out.pixelHeight(), 9);
    // Corners stay as they were, exactly.
    for (auto [x, y] : {std::pair{0, 0}, {1, 1}, {10, 0}, {11, 8}, {0, 7}}) {
        EXPECT_EQ(out.pixel(x, y), kRed) << x << "," << y;
    }
    // The edges repeat their single middle pixel; the middle is all blue.
    for (int x = 2; x < 10; ++x) {
        EXPECT_EQ(out.pixel(x, 0), kGreen) << x;
        EXPECT_EQ(out.pixel(x, 4), kBlue) << x;
    }
    for (int y = 2; y < 7; ++y) {
        EXPECT_EQ(out.pixel(0, y), kGreen) << y;
        EXPECT_EQ(out.pixel(11, y), kGreen) << y;
    }
}

TEST(ImageTransformTest, CapsAreInPointsWhateverTheScales) {
    // A 2x picture with 1-point caps drawn at 1x keeps 1-pixel caps.
    Bitmap b(6, 6, kBlue);
    for (int i = 0; i < 6; ++i) {
        b.at(i, 0) = b.at(i, 1) = b.at(0, i) = b.at(1, i) = kRed;
    }
    const Image picture =
        Image(std::move(b), 2).resizableImage({1, 1, 1, 1}, ResizingMode::kStretch);
    const Image out = resizedImage(picture, 10, 10, 1);
    EXPECT_EQ(out.pixel(0, 5), kRed);
    EXPECT_EQ(out.pixel(5, 0), kRed);
    EXPECT_EQ(out.pixel(1, 5), kBlue);
    EXPECT_EQ(out.pixel(9, 9), kBlue);
    EXPECT_DOUBLE_EQ(out.scale(), 1);
}

TEST(ImageTransformTest, TiledMiddleRepeatsInsteadOfStretching) {
    // Middle row of three columns: green, blue, green, tiled across 9 pixels.
    Bitmap b(5, 1, kRed);
    b.at(1, 0) = kGreen;
    b.at(2, 0) = kBlue;
    b.at(3, 0) = kGreen;
    const Image tiles = Image(std::move(b)).resizableImage({0, 1, 0, 1}, ResizingMode::kTile);
    const Image out = resizedImage(tiles, 11, 1, 1);
    const std::uint32_t expected[] = {kRed,   kGreen, kBlue, kGreen, kGreen, kBlue,
                                      kGreen, kGreen, kBlue, kGreen, kRed};
    for (int x = 0; x < 11; ++x) {
        EXPECT_EQ(out.pixel(x, 0), expected[x]) << x;
    }
}

TEST(ImageTransformTest, CapsWiderThanTheRoomShrinkInProportion) {
    const Image out = resizedImage(capped().resizableImage({2, 2, 2, 2}), 2, 2, 1);
    ASSERT_EQ(out.pixelWidth(), 2);
    for (std::uint32_t p : out.bitmap().pixels) {
        EXPECT_EQ(alphaOf(p), 255);
    }
    // A plain picture is simply scaled.
    EXPECT_EQ(resizedImage(solid(3, 3, kRed), 7, 2, 2).pixel(6, 1), kRed);
}

TEST(ImageTransformTest, ResizableInsetsAreHeldInsideThePicture) {
    const Image picture = solid(10, 4, kRed);
    EXPECT_EQ(picture.resizableImage({3, 8, 3, 8}).capInsets(), (EdgeInsets{3, 8, 1, 2}));
    EXPECT_EQ(picture.stretchableImage(0, 1).capInsets(), (EdgeInsets{1, 0, 2, 0}));
    EXPECT_FALSE(picture.isResizable());
}

}  // namespace
}  // namespace media
