#pragma once
// The signed-in user's own avatar file, and the avatar file map: for every
// other person whose photo was downloaded, the name of its file in the avatar
// folder ("image<number>_<timestamp>_.<type>").

#include <string>

#include "app/MySingletonCategory.h"
#include "platform/ui/Image.h"

// Stands in for a missing avatar.
inline constexpr const char* kDefaultAvatarImageName = "Default_Avatar.png";

class MySingletonAvatar : public MySingletonCategory<MySingletonAvatar> {
  public:
    // "<user name>_Avatar.<extension>".
    std::string getUserAvatarImageName(const std::string& extension);
    // The own avatar file's picture, else the default avatar.
    ui::Image getYouAvatar();
    // Fills the avatar file map from the avatar folder (without emptying it).
    void loadLocalImage();
    // Deletes the file the map names for the number: 0 when there is none or
    // it was removed, 1 when the file was already gone or could not be removed.
    int deleteLocalOldImageForPhone(const std::string& number);
};
