#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "app/testing/CoreServicesTest.h"
#include "app/testing/TempDirectory.h"
#include "app/testing/TestPictures.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/ImageResources.h"

namespace {

namespace fs = std::filesystem;
namespace files = foundation::files;

class AvatarFilesTest : public CoreServicesTest {
  protected:
    fs::path avatar(const std::string& name) {
        const fs::path path = fs::path(app.getUserAvatarImagePath()) / name;
        std::ofstream(path) << "x";
        return path;
    }
};

TEST_F(AvatarFilesTest, TheMapIsRebuiltFromFileNames) {
    for (const char* name : {"image123_456_.jpg", "imagegz_1_456_.png", "image123.png",
                             "other_1_2_.png", "image789_1_.jpg", "image_5_.jpg"})
        avatar(name);
    app.loadLocalImage();
    EXPECT_EQ(app.getSaveImageFile("123"), "image123_456_.jpg");
    EXPECT_EQ(app.getSaveImageFile("gz_1"), "imagegz_1_456_.png");
    EXPECT_EQ(app.getSaveImageFile("789"), "image789_1_.jpg");
    EXPECT_EQ(app.getImageTimeStampForMobile("gz_1"), "456");
    EXPECT_EQ(app.getSaveImageFile("other"), std::nullopt);
    EXPECT_EQ(app.getSaveImageFile(""), std::nullopt);
}

TEST_F(AvatarFilesTest, DeletingTheOldFileOfANumber) {
    EXPECT_EQ(app.deleteLocalOldImageForPhone("123"), 0);
    const fs::path file = avatar("image123_456_.jpg");
    app.setSaveImageFile("123", "image123_456_.jpg");
    EXPECT_EQ(app.deleteLocalOldImageForPhone("123"), 0);
    EXPECT_FALSE(files::exists(file));
    EXPECT_EQ(app.deleteLocalOldImageForPhone("123"), 1);
    EXPECT_EQ(app.getSaveImageFile("123"), "image123_456_.jpg");
    // A map entry from elsewhere cannot point outside the folder.
    const fs::path outside = fs::path(env.documents()) / "keep.db";
    std::ofstream(outside) << "x";
    app.setSaveImageFile("evil", "../keep.db");
    EXPECT_EQ(app.deleteLocalOldImageForPhone("evil"), 1);
    EXPECT_TRUE(files::exists(outside));
}

TEST_F(AvatarFilesTest, TheOwnAvatarFallsBackToTheDefault) {
    TempDirectory resources;
    std::ofstream(resources.path() / kDefaultAvatarImageName, std::ios::binary) << testPng(5, 5);
    media::ImageResources::shared().reset(resources.path(), 1);
    env.defaults().set(kUserNameKey, "alice");
    EXPECT_EQ(app.getUserAvatarImageName("png"), "alice_Avatar.png");
    EXPECT_EQ(app.getYouAvatar().pixelWidth(), 5);
    ASSERT_TRUE(files::writeAtomically(fs::path(app.getSpecialImagePath()) / "alice_Avatar.jpg",
                                       testPng(7, 7))
                    .isOk());
    EXPECT_EQ(app.getYouAvatar().pixelWidth(), 7);
    media::ImageResources::shared().reset({}, 2);
}

// The own avatar is kept between screens, yet a file replaced (atomically
// or in place) or removed meanwhile, or another user signed in, shows.
TEST_F(AvatarFilesTest, TheOwnAvatarFollowsItsFile) {
    TempDirectory resources;
    std::ofstream(resources.path() / kDefaultAvatarImageName, std::ios::binary) << testPng(5, 5);
    media::ImageResources::shared().reset(resources.path(), 1);
    env.defaults().set(kUserNameKey, "alice");
    const fs::path own = fs::path(app.getSpecialImagePath()) / "alice_Avatar.jpg";
    struct Step {
        const char* what;
        std::function<void()> change;
        int width;
    };
    const Step steps[] = {
        {"none yet", [] {}, 5},
        {"written", [&] { ASSERT_TRUE(files::writeAtomically(own, testPng(7, 7)).isOk()); }, 7},
        {"asked again", [] {}, 7},
        {"replaced", [&] { ASSERT_TRUE(files::writeAtomically(own, testPng(8, 8)).isOk()); }, 8},
        {"rewritten in place",
         [&] { std::ofstream(own, std::ios::binary | std::ios::trunc) << testPng(9, 9); }, 9},
        {"removed", [&] { ASSERT_TRUE(files::remove(own).isOk()); }, 5},
        {"another user's",
         [&] {
             ASSERT_TRUE(files::writeAtomically(fs::path(app.getSpecialImagePath()) / "bob_Avatar.jpg",
                                                testPng(6, 6))
                             .isOk());
             env.defaults().set(kUserNameKey, "bob");
         },
         6},
    };
    for (const Step& step : steps) {
        step.change();
        EXPECT_EQ(app.getYouAvatar().pixelWidth(), step.width) << step.what;
    }
    media::ImageResources::shared().reset({}, 2);
}

}  // namespace
