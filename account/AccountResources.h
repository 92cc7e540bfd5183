#pragma once
// Resources of the sign-in screens: their pictures and the dialling-code
// lists. The app's own resources come first, so a build of the app can
// replace any of them; what they lack is found in this folder's resources.

#include <filesystem>
#include <string_view>

#include "platform/ui/Image.h"

namespace account {

std::filesystem::path accountResourcesFolder();

// The named picture (found as media::ImageResources finds pictures); the
// null picture when neither place has it.
ui::Image accountImage(std::string_view name);

}  // namespace account
