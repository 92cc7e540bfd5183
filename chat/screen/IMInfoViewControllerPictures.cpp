// The chat screen's pictures: the picker of the picture item, the chooser of
// the camera item (a picture through the annotation editor, a video as a
// video), the code scanner, and the viewer a picture row's tap opens.

#include "app/MySingleton.h"
#include "chat/screen/IMInfoViewController.h"
#include "chat/screen/viewer/LookBigImageViewController.h"
#include "media/IRAQPhotoPickerController.h"
#include "media/QRCodeViewController.h"
#include "media/TDImageEditorViewController.h"
#include "media/TDShowSysImagePicker.h"
#include "chat/screen/core/ChatVideo.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/ui/NavigationController.h"

void IMInfoViewController::onClickSendPic() {
    auto library = deps_.photoLibrary ? deps_.photoLibrary : photos::sharedPhotoLibrary();
    std::weak_ptr<bool> alive = alive_;
    picker_ = photos::IRAQPhotoPickerController::initWithNewAssetsLibrary(
        library, [this, alive, library](const photos::IRAQPickerResult& result) {
            if (alive.expired())
                return;
            std::vector<media::PhotoAsset> assets;
            if (result.assets)
                for (const auto& [key, asset] : *result.assets)
                    assets.push_back(asset);
            auto close = [this, alive] {
                if (alive.expired() || !picker_)
                    return;
                picker_->dismissViewController(true);
                picker_.reset();
            };
            if (assets.empty()) {
                close();
                return;
            }
            auto prompts = app_.userPrompts();
            if (prompts)
                prompts->appWaitingStart(foundation::localizedString("正在处理..."));
            // Prepared off the main thread; each picture's row appears as it is ready.
            core_->pictures().sendAssets(library, std::move(assets), result.isOriginal == "YES",
                                         [this, alive, prompts] {
                                             if (prompts)
                                                 prompts->appWaitingEnd();
                                             if (!alive.expired())
                                                 core_->chatTableScrollToBottom();
                                         });
            close();
        });
    picker_->setMaxSelectNum(chatcore::ChatPictureSender::kMaxPictures);
    picker_->setShowOriginalImage(true);
    presentViewController(picker_, true);
}

photos::TDShowSysImagePicker& IMInfoViewController::showSysImagePicker() {
    if (!sysPicker_)
        sysPicker_ = std::make_shared<photos::TDShowSysImagePicker>();
    return *sysPicker_;
}

void IMInfoViewController::onClickSendMedia() {
    std::weak_ptr<bool> alive = alive_;
    showSysImagePicker().showTDOnPickerViewControllerOnViewController(
        this, [this, alive](const std::string& kind, const photos::ImagePickerInfo* info) {
            if (alive.expired() || !info || !core_)
                return;
            if (kind == "video") {
                if (!info->UIImagePickerControllerMediaURL.empty())
                    core_->video().sendVideoMessage(info->UIImagePickerControllerMediaURL);
                return;
            }
            if (kind != "image" || info->UIImagePickerControllerOriginalImage.isNull())
                return;
            // The user may draw on the picture before it goes; the chooser
            // has closed by then.
            ui::Image picture = info->UIImagePickerControllerOriginalImage;
            foundation::DispatchQueue::main()->asyncAfter(
                std::chrono::milliseconds(200), [this, alive, picture] {
                    if (!alive.expired())
                        presentImageEditor(picture);
                });
        });
}

void IMInfoViewController::presentImageEditor(const ui::Image& picture) {
    auto editor = std::make_shared<photos::TDImageEditorViewController>();
    editor->setDrawingImg(picture);
    editor->setParams({{"index", ""}});
    editor->setBtnOkTitle(foundation::localizedString("发送"));
    editor->setDelegate(this);
    presentViewController(editor, true);
}

void IMInfoViewController::didEndEditImage(const ui::Image& image,
                                           const photos::EditorParams& params) {
    (void)params;
    if (image.isNull() || !core_)
        return;
    std::weak_ptr<bool> alive = alive_;
    core_->pictures().sendPicArray({image}, [this, alive] {
        if (!alive.expired())
            core_->chatTableScrollToBottom();
    });
}

void IMInfoViewController::onClickUseCamear() {
    auto scanner = photos::QRCodeViewController::initWithNibName();
    scanner->setComeFrom(photos::kScanFromIM);
    std::weak_ptr<bool> alive = alive_;
    scanner->setHandleScanResultCallBackEvent(
        [this, alive](const std::string& kind, const photos::ScanContent& content) {
            if (alive.expired() || !core_)
                return;
            if (kind == photos::kScanResultImage) {
                if (!content.image.isNull())
                    core_->pictures().sendPicArray({content.image}, [this, alive] {
                        if (!alive.expired())
                            core_->chatTableScrollToBottom();
                    });
            } else if (kind == photos::kScanResultText) {
                const auto result = core_->sender().sendScannedText(content.text);
                if (result.outcome != chatcore::ChatSender::Outcome::Sent)
                    chatShowAlert(chatcore::ChatSender::alertText(result.outcome));
            }
        });
    presentViewController(std::make_shared<ui::NavigationController>(scanner), true);
}

void IMInfoViewController::chatOpenPicture(const std::string& messageId) {
    auto* nav = navigationController();
    if (!nav)
        return;
    LookBigImageViewController::Dependencies deps;
    deps.store = deps_.store;
    deps.app = &app_;
    deps.files = deps_.files;
    deps.pictures = deps_.pictures;
    deps.photoLibrary = deps_.photoLibrary;
    auto viewer = std::make_shared<LookBigImageViewController>(deps);
    viewer->lbiJid = imJID;
    viewer->lbiMode = imMode;
    viewer->curMessageID = messageId;
    viewer->td_queid = queId;
    nav->pushViewController(viewer, true);
}
