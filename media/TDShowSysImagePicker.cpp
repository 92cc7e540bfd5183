/*
 * Lets the user choose between album and camera, puts the system picker up on the chosen source
 * and hands the outcome to a stored completion. A request stores the screen and the completion,
 * the sheet's index goes to choose, which builds and presents the picker, and the picker calls
 * back here as its delegate. Types have to be set before the source, because setting the source
 * rebuilds the picker's root screen from them. The picker holds its delegate weakly, so the caller
 * must keep the object alive until the outcome arrives. The helper without the sheet calls its
 * completion before dismissing the picker; the chooser hands the call to the dismissal.
 */
#include "media/TDShowSysImagePicker.h"

#include <algorithm>
#include <cstdio>

#include "media/PhotoPicking.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Alive.h"

namespace photos {
namespace {

void showAlertViewByMsg(const std::string& message) {
    auto alert = std::make_shared<ui::AlertView>("", message, std::weak_ptr<ui::AlertViewDelegate>{}, "确定");
    alert->show();
}

}  // namespace

TDShowSysImagePicker::~TDShowSysImagePicker() {
    // Lets go of the completion uncalled, ahead of the sheet and picker members, so an owner
    // dropped in the middle of a pick hears nothing.
    didFinishTakeMediaCompled_ = nullptr;
}

bool TDShowSysImagePicker::isPhotoLibraryAvailable() {
    return UIImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceType::PhotoLibrary);
}

// The source decides what is asked, so this serves the library as well as the camera. An
// unavailable source yields an empty type list, which makes the answer false whatever the type.
bool TDShowSysImagePicker::cameraSupportsMedia(const std::string& mediaType,
                                               UIImagePickerControllerSourceType source) {
    if (mediaType.empty()) {
        std::fprintf(stderr, "%s Media type is empty.\n", "cameraSupportsMedia");
        return false;
    }
    const auto types = UIImagePickerController::availableMediaTypesForSourceType(source);
    return std::find(types.begin(), types.end(), mediaType) != types.end();
}

bool TDShowSysImagePicker::canUserPickPhotosFromPhotoLibrary() {
    // The library reports images and movies together or nothing, so this answer and the one for
    // videos agree: true when the albums can be read, false otherwise.
    return cameraSupportsMedia(kUTTypeImage, UIImagePickerControllerSourceType::PhotoLibrary);
}
bool TDShowSysImagePicker::canUserPickVideosFromPhotoLibrary() {
    return cameraSupportsMedia(kUTTypeMovie, UIImagePickerControllerSourceType::PhotoLibrary);
}
bool TDShowSysImagePicker::doesCameraSupportTakingPhotos() {
    return cameraSupportsMedia(kUTTypeImage, UIImagePickerControllerSourceType::Camera);
}
bool TDShowSysImagePicker::doesCameraSupportShootingVideos() {
    return cameraSupportsMedia(kUTTypeMovie, UIImagePickerControllerSourceType::Camera);
}

void TDShowSysImagePicker::showTDOnPickerViewControllerOnViewController(ui::ViewController* topVC,
                                                                        Completion compled) {
    // Held weakly, so a waiting sheet does not keep a closed screen alive; choose finds out
    // whether it is still there.
    topVC_ = topVC ? topVC->weak_from_this() : std::weak_ptr<ui::ViewController>{};
    didFinishTakeMediaCompled_ = std::move(compled);
    auto sheet = std::make_shared<ui::ActionSheet>("", std::weak_ptr<ui::ActionSheetDelegate>{}, "", "",
                                                   std::vector<std::string>{"从手机相册中选择", "拍摄"});
    // The two titles take indexes 0 and 1, so the cancel button added after them gets 2, which
    // choose turns away.
    sheet->setCancelButtonIndex(sheet->addButtonWithTitle(foundation::localizedString("No")));
    albumActionSheet_ = std::make_shared<KRAlbumActionSheet>();
    albumActionSheet_->setActionSheet(sheet);
    auto weak = ui::alive(this);
    // This object owns the wrapper and the wrapper owns the block, so a strong capture would be a
    // cycle that keeps both alive.
    albumActionSheet_->setHandleSelectEvent([weak](int index) {
        if (auto self = weak.lock()) self->choose(index);
    });
    albumActionSheet_->show();
}

void TDShowSysImagePicker::choose(int index) {
    auto keepSheet = albumActionSheet_;  // the wrapper is running this block
    albumActionSheet_.reset();
    if (index >= 2 || index < 0) {
        return;
    }
    auto top = topVC_.lock();
    std::vector<std::string> types;
    auto picker = UIImagePickerController::create();
    if (index == 0) {
        if (canUserPickPhotosFromPhotoLibrary()) types.push_back(kUTTypeImage);
        if (canUserPickVideosFromPhotoLibrary()) types.push_back(kUTTypeMovie);
        if (types.empty()) {
            showAlertViewByMsg("您的设备不支持从相册中选择!");
            return;
        }
        picker->setMediaTypes(types);
        picker->setSourceType(UIImagePickerControllerSourceType::PhotoLibrary);
    } else {
        // Either ability is enough: a camera that takes pictures but shoots no video goes on with
        // the image type alone.
        if (!doesCameraSupportShootingVideos() && !doesCameraSupportTakingPhotos()) {
            showAlertViewByMsg("您的设备没有拍摄功能!");
            return;
        }
        if (doesCameraSupportTakingPhotos()) types.push_back(kUTTypeImage);
        if (doesCameraSupportShootingVideos()) types.push_back(kUTTypeMovie);
        picker->setMediaTypes(types);
        picker->setSourceType(UIImagePickerControllerSourceType::Camera);
        picker->setVideoQuality(1);  // medium
        picker->setVideoMaximumDuration(10);
    }
    // The screen that asked has gone: there is nobody to show the picker to.
    if (!top)
        return;
    picker->setDelegate(weak_from_this());
    picker_ = picker;
    top->presentViewController(picker, true);
}

void TDShowSysImagePicker::imagePickerControllerDidFinishPickingMediaWithInfo(UIImagePickerController& picker,
                                                                              const ImagePickerInfo* info) {
    // The info is a local of the picker's calling method, and the block below may run after that
    // method has returned, so it needs a copy of its own.
    std::optional<ImagePickerInfo> copy;
    if (info) copy = *info;
    auto weak = ui::alive(this);
    auto deliver = [weak, copy] {
        auto self = weak.lock();
        if (!self) return;
        // Taken out of the member before the call, so a completion that starts another request can
        // store a new one without it being wiped afterwards.
        auto completion = std::move(self->didFinishTakeMediaCompled_);
        // A moved-from std::function holds an unspecified value; the assignment makes
        // hasCompletion() answer false.
        self->didFinishTakeMediaCompled_ = nullptr;
        self->picker_.reset();
        if (!completion) return;
        // Null info means the chosen picture could not be loaded or taken; the caller sees the
        // same as for a cancel.
        if (!copy) {
            completion("", nullptr);
            return;
        }
        const std::string& type = copy->UIImagePickerControllerMediaType;
        // A movie gives "video"; an unknown type gives an empty kind with non-null info, which
        // tells it from a cancel. The pointer refers to the block's copy, so a receiver that wants
        // the info later must copy it.
        completion(type == kUTTypeImage ? "image" : type == kUTTypeMovie ? "video" : "", &*copy);
    };
    // Without a presenter there is no dismissal to wait for, so the block runs directly.
    if (auto* presenter = picker.presentingViewController()) {
        presenter->dismissViewController(true, deliver);
    } else {
        deliver();
    }
}

void TDShowSysImagePicker::imagePickerControllerDidCancel(UIImagePickerController& picker) {
    auto weak = ui::alive(this);
    auto deliver = [weak] {
        auto self = weak.lock();
        if (!self) return;
        auto completion = std::move(self->didFinishTakeMediaCompled_);
        self->didFinishTakeMediaCompled_ = nullptr;
        self->picker_.reset();
        if (completion) completion("", nullptr);
    };
    if (auto* presenter = picker.presentingViewController()) {
        presenter->dismissViewController(true, deliver);
    } else {
        deliver();
    }
}

void KRSysPhotographyHelper::showOnPickerViewControllerSourceType(int source, ui::ViewController* onViewController,
                                                                  Completion compled) {
    // Source 1 is the camera; other values, 2 or -1 included, fall to the library.
    const auto type = source == 1 ? UIImagePickerControllerSourceType::Camera
                                  : UIImagePickerControllerSourceType::PhotoLibrary;
    if (!UIImagePickerController::isSourceTypeAvailable(type)) {
        if (compled)
            compled(nullptr, nullptr);
        return;
    }
    if (!onViewController) {
        // No screen to show the picker on: nothing can be picked.
        if (compled)
            compled(nullptr, nullptr);
        return;
    }
    // Stored after both checks, so a refused request leaves an earlier completion and picker
    // untouched.
    didFinishTakeMediaCompled_ = std::move(compled);
    picker_ = UIImagePickerController::create();
    if (type == UIImagePickerControllerSourceType::Camera) {
        picker_->setMediaTypes(UIImagePickerController::availableMediaTypesForSourceType(type));
    }
    picker_->setSourceType(type);
    picker_->setDelegate(weak_from_this());
    onViewController->presentViewController(picker_, true);
}

void KRSysPhotographyHelper::imagePickerControllerDidFinishPickingMediaWithInfo(UIImagePickerController& picker,
                                                                                const ImagePickerInfo* info) {
    // The completion may let go of this helper, and with it of the picker.
    auto keep = shared_from_this();
    auto keepPicker = picker.shared_from_this();
    // Runs a copy, so the function object outlives the call even if the member is replaced
    // meanwhile. The image argument is null here too; a receiver finds the picture in the info,
    // which is valid during the call.
    if (auto completion = didFinishTakeMediaCompled_)
        completion(nullptr, info);
    dismissPickerViewController(picker);
}

void KRSysPhotographyHelper::imagePickerControllerDidCancel(UIImagePickerController& picker) {
    auto keep = shared_from_this();
    auto keepPicker = picker.shared_from_this();
    if (auto completion = didFinishTakeMediaCompled_)
        completion(nullptr, nullptr);
    dismissPickerViewController(picker);
}

void KRSysPhotographyHelper::dismissPickerViewController(UIImagePickerController& picker) {
    // Weak, because the completion may have dropped the helper; then there is nothing left to
    // clear.
    auto weak = ui::alive(this);
    auto clear = [weak] {
        if (auto self = weak.lock()) {
            self->didFinishTakeMediaCompled_ = nullptr;
            self->picker_.reset();
        }
    };
    if (auto* presenter = picker.presentingViewController()) {
        presenter->dismissViewController(true, clear);
    } else {
        clear();
    }
}

}  // namespace photos
