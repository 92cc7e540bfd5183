#pragma once
// Pictures of the app's resources folder by name, as the phone finds them:
// "IM-bubble-R" or "IM-bubble-R.png" finds "IM-bubble-R@2x.png" on a 2x
// screen and "IM-bubble-R.png" otherwise (either one when only one exists); a
// "@2x" file is a picture of scale 2 whatever the screen. Pictures read once
// are kept, and so are the names with no file, so a cell asking at every
// layout costs a map look-up either way.
//
// Names come from the app's own code and resource lists; any name that would
// leave the folder ("..", absolute paths) is refused.

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/foundation/Result.h"
#include "platform/media/Image.h"

namespace media {

class ImageResources {
  public:
    ImageResources(std::filesystem::path folder, double screenScale);

    // The null picture when there is none by that name or it cannot be read.
    Image imageNamed(std::string_view name);
    // Same, with the reason when there is no picture.
    foundation::Result<Image> load(std::string_view name);

    std::filesystem::path folder() const;
    double screenScale() const;
    // Points at another folder or scale and forgets what was read.
    void reset(std::filesystem::path folder, double screenScale);
    void clearCache();

    // The app's resources. Until the app names its folder (at start, with the
    // device's screen scale) nothing is found.
    static ImageResources& shared();

  private:
    // `absent`: no file answers the name (not a file that cannot be read).
    static foundation::Result<Image> find(const std::filesystem::path& folder, double screenScale,
                                          std::string_view name, bool& absent);

    mutable std::mutex mutex_;
    std::filesystem::path folder_;
    double screenScale_;
    std::unordered_map<std::string, Image> cache_;
    std::unordered_set<std::string> absent_;
};

// A picture file of any supported format; its scale is 2 or 3 when the name
// ends in "@2x" or "@3x" (before the extension), else 1.
foundation::Result<Image> imageWithContentsOfFile(const std::filesystem::path& file);
double scaleFromFileName(const std::filesystem::path& file);

}  // namespace media
