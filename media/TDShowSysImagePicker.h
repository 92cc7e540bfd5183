#pragma once
// The camera-or-album chooser: an action sheet ("从手机相册中选择", "拍摄",
// cancel), then the system picker on the chosen source, and one completion
// with the kind ("image" or "video") and the picker's info. The chat screen,
// the project room and the ask screen each keep one; so will the avatar.
//
// KRSysPhotographyHelper is the smaller form without the sheet.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "media/UIImagePickerController.h"
#include "ui/controls/KRAlbumActionSheet.h"

namespace photos {

class TDShowSysImagePicker : public UIImagePickerControllerDelegate,
                             public std::enable_shared_from_this<TDShowSysImagePicker> {
  public:
    // Kind "image" / "video", or empty with the info of another media type;
    // both empty (null info) for a cancel.
    using Completion = std::function<void(const std::string& kind, const ImagePickerInfo* info)>;

    ~TDShowSysImagePicker() override;

    void showTDOnPickerViewControllerOnViewController(ui::ViewController* topVC, Completion compled);

    static bool isPhotoLibraryAvailable();
    static bool canUserPickPhotosFromPhotoLibrary();
    static bool canUserPickVideosFromPhotoLibrary();
    static bool doesCameraSupportTakingPhotos();
    static bool doesCameraSupportShootingVideos();
    static bool cameraSupportsMedia(const std::string& mediaType, UIImagePickerControllerSourceType source);

    // The sheet's chosen index (0 album, 1 camera, 2 or more cancel).
    void choose(int index);

    void imagePickerControllerDidFinishPickingMediaWithInfo(UIImagePickerController& picker,
                                                            const ImagePickerInfo* info) override;
    void imagePickerControllerDidCancel(UIImagePickerController& picker) override;

    bool hasCompletion() const { return static_cast<bool>(didFinishTakeMediaCompled_); }
    KRAlbumActionSheet* albumActionSheet() const { return albumActionSheet_.get(); }
    UIImagePickerController* picker() const { return picker_.get(); }

  private:
    std::weak_ptr<ui::ViewController> topVC_;
    Completion didFinishTakeMediaCompled_;
    KRAlbumActionSheetPtr albumActionSheet_;
    std::shared_ptr<UIImagePickerController> picker_;
};

class KRSysPhotographyHelper : public UIImagePickerControllerDelegate,
                               public std::enable_shared_from_this<KRSysPhotographyHelper> {
  public:
    using Completion = std::function<void(const media::Image* image, const ImagePickerInfo* info)>;
    // source 0 photo library, 1 camera. Without a screen (or the source) the
    // completion is told at once that nothing was picked.
    void showOnPickerViewControllerSourceType(int source, ui::ViewController* onViewController,
                                              Completion compled);
    void imagePickerControllerDidFinishPickingMediaWithInfo(UIImagePickerController& picker,
                                                            const ImagePickerInfo* info) override;
    void imagePickerControllerDidCancel(UIImagePickerController& picker) override;
    void dismissPickerViewController(UIImagePickerController& picker);

  private:
    Completion didFinishTakeMediaCompled_;
    std::shared_ptr<UIImagePickerController> picker_;
};

}  // namespace photos
