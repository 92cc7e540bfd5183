#pragma once
// The phone's own image picker, as a port: a single pick from the photo
// library (pictures and videos of every album) or one picture from the
// camera port (a file or the test pattern here; no video). "Editing
// allowed" gives a centre square crop as the edited picture; the phone's
// interactive crop is not built.

#include <memory>
#include <string>
#include <vector>

#include "media/PhotoPicking.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"

namespace photos {

enum class UIImagePickerControllerSourceType { PhotoLibrary = 0, Camera = 1, SavedPhotosAlbum = 2 };

inline constexpr const char* kUTTypeImage = "public.image";
inline constexpr const char* kUTTypeMovie = "public.movie";

// The info dictionary of a pick, by the phone's key names.
struct ImagePickerInfo {
    std::string UIImagePickerControllerMediaType;
    media::Image UIImagePickerControllerOriginalImage;
    media::Image UIImagePickerControllerEditedImage;
    std::string UIImagePickerControllerMediaURL;  // "file://" and the video's path
};

class UIImagePickerController;

class UIImagePickerControllerDelegate {
  public:
    virtual ~UIImagePickerControllerDelegate() = default;
    // Null info: nothing was picked.
    virtual void imagePickerControllerDidFinishPickingMediaWithInfo(UIImagePickerController& picker,
                                                                    const ImagePickerInfo* info) = 0;
    virtual void imagePickerControllerDidCancel(UIImagePickerController& picker) = 0;
};

class UIImagePickerController : public ui::NavigationController {
  public:
    static std::shared_ptr<UIImagePickerController> create();

    static bool isSourceTypeAvailable(UIImagePickerControllerSourceType source);
    static std::vector<std::string> availableMediaTypesForSourceType(UIImagePickerControllerSourceType source);

    UIImagePickerControllerSourceType sourceType() const { return sourceType_; }
    void setSourceType(UIImagePickerControllerSourceType source);
    const std::vector<std::string>& mediaTypes() const { return mediaTypes_; }
    void setMediaTypes(std::vector<std::string> types) { mediaTypes_ = std::move(types); }
    bool allowsEditing() const { return allowsEditing_; }
    void setAllowsEditing(bool allows) { allowsEditing_ = allows; }
    int videoQuality() const { return videoQuality_; }
    void setVideoQuality(int quality) { videoQuality_ = quality; }
    double videoMaximumDuration() const { return videoMaximumDuration_; }
    void setVideoMaximumDuration(double seconds) { videoMaximumDuration_ = seconds; }
    void setDelegate(std::weak_ptr<UIImagePickerControllerDelegate> delegate) { delegate_ = std::move(delegate); }

    // What the screens' controls do.
    void pickAsset(const PhotoAsset& asset);
    void takePicture();
    void cancel();

  private:
    UIImagePickerController() = default;
    void rebuild();

    UIImagePickerControllerSourceType sourceType_ = UIImagePickerControllerSourceType::PhotoLibrary;
    std::vector<std::string> mediaTypes_{kUTTypeImage};
    bool allowsEditing_ = false;
    int videoQuality_ = 1;
    double videoMaximumDuration_ = 600;
    std::weak_ptr<UIImagePickerControllerDelegate> delegate_;
};

}  // namespace photos
