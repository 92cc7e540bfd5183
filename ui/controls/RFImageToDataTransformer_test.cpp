#include "ui/controls/RFImageToDataTransformer.h"

#include <gtest/gtest.h>

namespace {

TEST(RFImageToDataTransformerTest, PicturesGoToPngAndBack) {
    media::Bitmap bitmap(3, 2, media::argb(255, 10, 20, 30));
    bitmap.at(2, 1) = media::argb(128, 64, 0, 0);
    const ui::Image picture(std::move(bitmap));

    auto data = RFImageToDataTransformer::transformedValue(picture);
    ASSERT_TRUE(data.isOk());
    EXPECT_EQ(data->substr(1, 3), "PNG");
    auto back = RFImageToDataTransformer::reverseTransformedValue(*data);
    ASSERT_TRUE(back.isOk());
    EXPECT_EQ(back->pixelWidth(), 3);
    EXPECT_EQ(back->pixel(0, 0), picture.pixel(0, 0));
    EXPECT_EQ(back->pixel(2, 1), picture.pixel(2, 1));
    EXPECT_TRUE(RFImageToDataTransformer::allowsReverseTransformation());
}

TEST(RFImageToDataTransformerTest, NoPictureOrNoPictureDataIsAnError) {
    EXPECT_FALSE(RFImageToDataTransformer::transformedValue(ui::Image()).isOk());
    EXPECT_FALSE(RFImageToDataTransformer::reverseTransformedValue("not a picture").isOk());
    EXPECT_FALSE(RFImageToDataTransformer::reverseTransformedValue("").isOk());
}

}  // namespace
