#pragma once
// Where the avatar's picture comes from: the phone's camera or its photo
// library. The screens ask this small port for a picture. The camera is the
// system image picker over the camera port (media::sharedCamera(), as the
// chat takes its pictures), editing allowed: the square the picker cuts is
// the avatar. The photo library is a folder of pictures, shown as a list to
// choose from.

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

    // The photo library as a folder of JPEG, PNG and GIF files; the camera
    // when the camera port has one.
    static std::shared_ptr<AvatarPicker> photoLibraryFolder(std::filesystem::path folder);
    // $KOVARA_PHOTO_LIBRARY, else the photo library: "Pictures" under the data root.
    static std::filesystem::path defaultPhotoLibraryFolder();
};

}  // namespace account
