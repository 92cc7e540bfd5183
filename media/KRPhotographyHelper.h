#pragma once
// Takes one photo with the camera or picks several pictures from the
// library, prepares them for sending and hands them back in one completion:
// a camera photo scaled to the screen's pixel size, or one record per
// library picture with its two files (big and small JPEG) written into the
// temporary album folder.
//
// The temporary files belong to the helper: each new request and the
// helper's end remove the files of its earlier request, so the folder never
// grows beyond one request's pictures. The caller uses (uploads or copies)
// them before it asks again.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "media/IRAQPhotoPickerController.h"
#include "media/UIImagePickerController.h"

namespace photos {

struct KRPictureRecord {
    std::string Localurl;
    media::Image FullScreenImage;
    media::Image ThumbnailImage;
    std::filesystem::path LocalBigImageFilePath;
    std::filesystem::path LocalSmallImageFilePath;
};

// "Vesko-KRAlbum/TmpAlbum" in the documents folder.
std::filesystem::path temporaryAlbumFolder();
// Writes `bytes` to "<prefix><six digits>.png" in `folder` under a name no
// other file has (created exclusively, another id drawn on a clash).
foundation::Result<std::filesystem::path> writeUniqueAlbumFile(const std::filesystem::path& folder,
                                                               const std::string& prefix,
                                                               std::string_view bytes);

class KRPhotographyHelper : public UIImagePickerControllerDelegate,
                            public std::enable_shared_from_this<KRPhotographyHelper> {
  public:
    // Records (library), photo (camera), source index.
    using Completion = std::function<void(const std::vector<KRPictureRecord>* records,
                                          const media::Image* photo, int type)>;
    ~KRPhotographyHelper() override;

    int type() const { return type_; }
    // The blocking waiting view of the app; optional.
    std::function<void(const std::string& text)> appWaitingStart;
    std::function<void()> appWaitingEnd;

    void showOnPickerViewControllerByIndex(int index, ui::ViewController* onViewController, int maxNum,
                                           Completion completion);
    void dismissPickerViewController(ui::ViewController* picker);

    void imagePickerControllerDidFinishPickingMediaWithInfo(UIImagePickerController& picker,
                                                            const ImagePickerInfo* info) override;
    void imagePickerControllerDidCancel(UIImagePickerController& picker) override;

    // The files of the latest library request.
    const std::vector<std::filesystem::path>& temporaryFiles() const { return temporaryFiles_; }
    void removeTemporaryFiles();

  private:
    void libraryAnswered(const IRAQPickerResult& result);

    Completion didFinishTakeMediaCompled_;
    std::shared_ptr<UIImagePickerController> imagePickerController_;
    std::shared_ptr<IRAQPhotoPickerController> libraryPicker_;
    ui::ViewController* presenter_ = nullptr;
    int type_ = 0;
    std::vector<std::filesystem::path> temporaryFiles_;
};

}  // namespace photos
