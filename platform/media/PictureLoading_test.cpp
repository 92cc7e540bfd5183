#include "platform/media/PictureLoading.h"

#include <gtest/gtest.h>

#include "platform/media/ImageCodec.h"
#include "platform/media/SampleMedia.h"

namespace media {
namespace {

// A 3x2 picture whose pixels are all different, so every turn shows.
Image corners() {
    Bitmap b(3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) b.at(x, y) = argb(255, x * 100, y * 100, 7);
    return Image(std::move(b));
}

TEST(PictureLoadingTest, TurnsEachExifOrientationUpright) {
    const Image src = corners();
    // Where the source's top-left pixel (0,0) and top-right (2,0) land.
    struct Case {
        ExifOrientation o;
        int w, h;
        int tlx, tly, trx, try_;
    } cases[] = {
        {ExifOrientation::kUp, 3, 2, 0, 0, 2, 0},
        {ExifOrientation::kUpMirrored, 3, 2, 2, 0, 0, 0},
        {ExifOrientation::kDown, 3, 2, 2, 1, 0, 1},
        {ExifOrientation::kDownMirrored, 3, 2, 0, 1, 2, 1},
        {ExifOrientation::kLeftMirrored, 2, 3, 0, 0, 0, 2},
        {ExifOrientation::kRight, 2, 3, 1, 0, 1, 2},
        {ExifOrientation::kRightMirrored, 2, 3, 1, 2, 1, 0},
        {ExifOrientation::kLeft, 2, 3, 0, 2, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.o));
        const Image out = applyOrientation(src, c.o);
        ASSERT_EQ(out.pixelWidth(), c.w);
        ASSERT_EQ(out.pixelHeight(), c.h);
        EXPECT_EQ(out.pixel(c.tlx, c.tly), src.pixel(0, 0));
        EXPECT_EQ(out.pixel(c.trx, c.try_), src.pixel(2, 0));
    }
}

TEST(PictureLoadingTest, ReadsTheOrientationOfAJpegAndDecodesUpright) {
    const Image wide = samplePicture(64, 32, 3);
    auto jpeg = jpegWithOrientation(wide, ExifOrientation::kRight);
    ASSERT_TRUE(jpeg.isOk());
    EXPECT_EQ(jpegOrientation(*jpeg), ExifOrientation::kRight);
    auto upright = decodeUpright(*jpeg);
    ASSERT_TRUE(upright.isOk()) << upright.status().message();
    EXPECT_EQ(upright->pixelWidth(), 32);
    EXPECT_EQ(upright->pixelHeight(), 64);
    // A plain JPEG, and broken or lying Exif blocks, count as upright.
    auto plain = jpegRepresentation(wide, 0.9);
    EXPECT_EQ(jpegOrientation(*plain), ExifOrientation::kUp);
    std::string lying = *jpeg;
    lying[16] = '\x7f';  // the IFD offset now points past the block
    EXPECT_EQ(jpegOrientation(lying), ExifOrientation::kUp);
    EXPECT_EQ(jpegOrientation(jpeg->substr(0, 12)), ExifOrientation::kUp);
    EXPECT_EQ(jpegOrientation("not a jpeg"), ExifOrientation::kUp);
}

TEST(PictureLoadingTest, DecodesReducedToTheWantedSize) {
    auto jpeg = jpegRepresentation(samplePicture(800, 600, 1), 0.8);
    auto size = jpegDimensions(*jpeg);
    ASSERT_TRUE(size.isOk());
    EXPECT_EQ(size->first, 800);
    EXPECT_EQ(size->second, 600);
    struct Case {
        int maxSide, w, h;
    } cases[] = {{150, 150, 113}, {100, 100, 75}, {400, 400, 300}, {0, 800, 600}, {2000, 800, 600}};
    for (const auto& c : cases) {
        auto image = decodeUpright(*jpeg, c.maxSide);
        ASSERT_TRUE(image.isOk());
        EXPECT_EQ(image->pixelWidth(), c.w) << c.maxSide;
        EXPECT_EQ(image->pixelHeight(), c.h) << c.maxSide;
    }
    auto eighth = decodeJpegReduced(*jpeg, 8);
    ASSERT_TRUE(eighth.isOk());
    EXPECT_EQ(eighth->pixelWidth(), 100);
    EXPECT_FALSE(decodeJpegReduced(*jpeg, 3).isOk());
    EXPECT_FALSE(decodeUpright(jpeg->substr(0, jpeg->size() / 2), 100).isOk());
}

}  // namespace
}  // namespace media
