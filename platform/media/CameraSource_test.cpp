#include "platform/media/CameraSource.h"

#include <gtest/gtest.h>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/TemporaryDirectory.h"
#include "platform/media/SampleMedia.h"

namespace media {
namespace {

TEST(CameraSourceTest, AFileCameraTakesTheFileUpright) {
    foundation::testing::TemporaryDirectory dir;
    const auto file = dir / "shot.jpg";
    auto camera = fileCameraSource(file);
    EXPECT_FALSE(camera->isAvailable());
    EXPECT_FALSE(camera->capturePhoto().isOk());
    auto jpeg = jpegWithOrientation(samplePicture(40, 20, 2), ExifOrientation::kLeft);
    ASSERT_TRUE(foundation::files::writeAtomically(file, *jpeg).isOk());
    EXPECT_TRUE(camera->isAvailable());
    EXPECT_TRUE(camera->takesPictures());
    EXPECT_FALSE(camera->shootsVideos());
    auto photo = camera->capturePhoto();
    ASSERT_TRUE(photo.isOk());
    EXPECT_EQ(photo->pixelWidth(), 20);
    EXPECT_EQ(photo->pixelHeight(), 40);
}

TEST(CameraSourceTest, TheTestPatternChangesFromShotToShotAndNoCameraRefuses) {
    auto camera = testPatternCameraSource(64, 48);
    auto first = camera->capturePhoto();
    auto second = camera->capturePhoto();
    ASSERT_TRUE(first.isOk() && second.isOk());
    EXPECT_EQ(first->pixelWidth(), 64);
    EXPECT_EQ(first->pixel(0, 0), second->pixel(0, 0));            // the bars stay
    EXPECT_NE(first->pixel(63, 47), second->pixel(63, 47));        // the counter moves
    auto none = noCameraSource();
    EXPECT_FALSE(none->isAvailable());
    EXPECT_FALSE(none->capturePhoto().isOk());
}

}  // namespace
}  // namespace media
