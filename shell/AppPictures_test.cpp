// The pictures the avatar loader shows for ids that are no person (the
// support desk, verification messages, group sends, public accounts, the
// member grid's tiles) ship with the app: a missing one leaves the avatar
// blank.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/MySingletonAvatar.h"
#include "app/avatar/AvatarLoader.h"

namespace {

TEST(AppPictures, EveryStandInAvatarIsInTheResources) {
    const auto images = std::filesystem::path(APP_SOURCE_DIR) / "shell/resources/images";
    for (const std::string name :
         {kDefaultAvatarImageName, kPublicDefaultAvatarImageName, kSupportAvatarImageName, "IM-901.png",
          "attention-TJ.png", "room_set_add.png", "room_set_reduce.png", "IM-Group-Default.png"}) {
        const std::string stem = name.substr(0, name.rfind('.'));
        EXPECT_TRUE(std::filesystem::exists(images / (stem + "@2x.png"))) << name;
    }
}

}  // namespace
