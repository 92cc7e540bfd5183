#include "platform/media/ImageResources.h"

#include <gtest/gtest.h>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/TemporaryDirectory.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/testing/TestPictures.h"

namespace media {
namespace {

class ImageResourcesTest : public ::testing::Test {
  protected:
    void put(const std::string& name, int side) {
        auto png = pngRepresentation(testing::solid(side, side, argb(255, 1, 2, 3)));
        ASSERT_TRUE(foundation::files::writeAtomically(dir_ / name, *png).isOk());
    }
    foundation::testing::TemporaryDirectory dir_;
};

TEST_F(ImageResourcesTest, PicksTheVariantOfTheScreensScale) {
    put("bubble.png", 10);
    put("bubble@2x.png", 20);
    put("only1x.png", 7);
    put("only2x@2x.png", 14);
    struct Case {
        double screen;
        const char* name;
        int pixels;
        double scale;
    } cases[] = {
        {2, "bubble", 20, 2},        {2, "bubble.png", 20, 2}, {1, "bubble", 10, 1},
        {2, "only1x", 7, 1},         {1, "only2x", 14, 2},     {2, "only2x.png", 14, 2},
        {1, "bubble@2x.png", 20, 2},  // a name with its suffix is taken as given
        {3, "bubble", 20, 2},
    };
    for (const auto& c : cases) {
        ImageResources resources(dir_.path(), c.screen);
        const Image image = resources.imageNamed(c.name);
        ASSERT_FALSE(image.isNull()) << c.name << " at " << c.screen;
        EXPECT_EQ(image.pixelWidth(), c.pixels) << c.name << " at " << c.screen;
        EXPECT_DOUBLE_EQ(image.scale(), c.scale) << c.name << " at " << c.screen;
        EXPECT_DOUBLE_EQ(image.width(), c.pixels / c.scale);
    }
}

TEST_F(ImageResourcesTest, KeepsWhatItReadAndForgetsOnReset) {
    put("icon.png", 4);
    ImageResources resources(dir_.path(), 1);
    const Image first = resources.imageNamed("icon");
    ASSERT_FALSE(first.isNull());
    ASSERT_TRUE(foundation::files::remove(dir_ / "icon.png").isOk());
    EXPECT_TRUE(resources.imageNamed("icon").sharesPixelsWith(first));
    resources.reset(dir_.path(), 1);
    EXPECT_TRUE(resources.imageNamed("icon").isNull());

    // A name with no file is not looked for again until the next reset.
    put("icon.png", 4);
    EXPECT_TRUE(resources.imageNamed("icon").isNull());
    resources.clearCache();
    EXPECT_FALSE(resources.imageNamed("icon").isNull());
}

TEST_F(ImageResourcesTest, MissingBrokenAndEscapingNamesFindNothing) {
    put("good.png", 2);
    ASSERT_TRUE(
        foundation::files::writeAtomically(dir_ / "broken.png", "\x89PNG\r\n\x1a\nxx").isOk());
    ImageResources resources(dir_.path(), 2);
    EXPECT_TRUE(resources.imageNamed("absent").isNull());
    auto broken = resources.load("broken.png");
    ASSERT_FALSE(broken.isOk());
    EXPECT_NE(broken.status().message().find("broken.png"), std::string::npos);
    for (const char* name : {"../good.png", "/etc/passwd", "", "sub/../../good"}) {
        EXPECT_FALSE(resources.load(name).isOk()) << name;
    }
    EXPECT_FALSE(ImageResources({}, 2).load("good").isOk());
}

TEST_F(ImageResourcesTest, SubfoldersAndFilesByPath) {
    ASSERT_TRUE(foundation::files::createDirectories(dir_ / "emoji").isOk());
    put("emoji/smile@2x.png", 6);
    ImageResources resources(dir_.path(), 2);
    EXPECT_EQ(resources.imageNamed("emoji/smile").pixelWidth(), 6);
    auto file = imageWithContentsOfFile(dir_ / "emoji/smile@2x.png");
    ASSERT_TRUE(file.isOk());
    EXPECT_DOUBLE_EQ(file->scale(), 2);
    EXPECT_DOUBLE_EQ(scaleFromFileName("a/b@3x.jpg"), 3);
    EXPECT_DOUBLE_EQ(scaleFromFileName("a/b.png"), 1);
    EXPECT_FALSE(imageWithContentsOfFile(dir_ / "nothing.png").isOk());
}

}  // namespace
}  // namespace media
