#pragma once
// Where the avatar's picture comes from: the phone's camera or its photo
// library. The screens ask this small port for a picture; the app plugs in
// the camera-or-album chooser of the media screens once it exists. For now
// the photo library is a folder of pictures (`photoLibraryFolder`), shown as
// a list to choose from, and the camera is not offered.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "platform/ui/Image.h"

namespace ui {
class ViewController;
}

namespace account {

class AvatarPicker {
  public:
    enum class Source { Camera, PhotoLibrary };
    // The chosen picture; nothing when the user cancelled.
    using Done = std::function<void(std::optional<ui::Image>)>;

    virtual ~AvatarPicker() = default;
    virtual bool isSourceAvailable(Source source) const = 0;
    // Presents the picker over `presenter`; `done` runs once, on the main thread.
    virtual void pick(Source source, ui::ViewController& presenter, Done done) = 0;

    // The photo library as a folder of JPEG, PNG and GIF files.
    static std::shared_ptr<AvatarPicker> photoLibraryFolder(std::filesystem::path folder);
    // $KOVARA_PHOTO_LIBRARY, else the photo library: "Pictures" under the data root.
    static std::filesystem::path defaultPhotoLibraryFolder();
};

}  // namespace account
