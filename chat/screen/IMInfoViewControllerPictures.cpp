// The chat screen's pictures: the picker of the picture item; the chooser of
// the camera item, the code scanner and the viewer are the shared
// ChatScreenMedia's.

#include "app/MySingleton.h"
#include "chat/screen/ChatScreenMedia.h"
#include "chat/screen/IMInfoViewController.h"
#include "media/IRAQPhotoPickerController.h"
#include "media/TDShowSysImagePicker.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/ui/Alive.h"
#include "platform/ui/NavigationController.h"

// Each call builds a new picker. Its callback copies the chosen assets out, hands them to the
// picture sender and closes the picker without waiting for the sending to finish.
void IMInfoViewController::onClickSendPic() {
    // A library supplied in deps_ wins over the shared one. The picker and sendAssets get the same
    // library, so assets are read from where they were picked.
    auto library = deps_.photoLibrary ? deps_.photoLibrary : photos::sharedPhotoLibrary();
    const auto alive = ui::alive(this);
    picker_ = photos::IRAQPhotoPickerController::initWithNewAssetsLibrary(
        library, alive.bind([alive, library](IMInfoViewController& self,
                                             const photos::IRAQPickerResult& result) {
            std::vector<media::PhotoAsset> assets;
            // A null assets map leaves the list empty, which is handled below like a choice of no
            // pictures.
            if (result.assets)
                for (const auto& [key, asset] : *result.assets)
                    assets.push_back(asset);
            // Captures self by reference, so it may only be called inside this callback. A second
            // call finds picker_ empty and does nothing.
            auto close = [&self] {
                if (!self.picker_)
                    return;
                self.picker_->dismissViewController(true);
                self.picker_.reset();
            };
            // With nothing chosen the waiting view must not start, since only the completion of
            // sendAssets ends it.
            if (assets.empty()) {
                close();
                return;
            }
            auto prompts = self.app_.userPrompts();
            if (prompts)
                prompts->appWaitingStart(foundation::localizedString("正在处理..."));
            // Prepared off the main thread; each picture's row appears as it is ready.
            self.core_->pictures().sendAssets(library, std::move(assets),
                                              result.isOriginal == "YES", [alive, prompts] {
                                                  // The waiting view ends whatever became of the
                                                  // chat.
                                                  if (prompts)
                                                      prompts->appWaitingEnd();
                                                  // Preparation can outlast the screen, so the chat is
                                                  // looked up again before it scrolls.
                                                  if (auto chat = alive.lock())
                                                      chat->core_->chatTableScrollToBottom();
                                              });
            close();
        }));
    // The limit is the sender's own constant, which keeps the two in step.
    picker_->setMaxSelectNum(chatcore::ChatPictureSender::kMaxPictures);
    picker_->setShowOriginalImage(true);
    presentViewController(picker_, true);
}

// Like the forwarders below, this goes through media(), so whichever runs first builds the shared
// object.
photos::TDShowSysImagePicker& IMInfoViewController::showSysImagePicker() {
    return media().showSysImagePicker();
}

void IMInfoViewController::onClickSendMedia() { media().onClickSendMedia(); }

void IMInfoViewController::presentImageEditor(const ui::Image& picture) {
    media().presentImageEditor(picture);
}

void IMInfoViewController::didEndEditImage(const ui::Image& image,
                                           const photos::EditorParams& params) {
    media().didEndEditImage(image, params);
}

void IMInfoViewController::onClickUseCamear() { media().onClickUseCamear(); }

void IMInfoViewController::chatOpenPicture(const std::string& messageId) {
    media().openPicture(messageId);
}

// Built on first use and then kept. imJID, imMode and queId must be set before that, because they
// are handed over only once.
ChatScreenMedia& IMInfoViewController::media() {
    if (!media_) {
        // The core is passed as a getter, so core_ is read at each call, not fixed here.
        auto parts = ChatScreenMedia::Parts::of(*this, [this] { return core_.get(); }, app_, deps_);
        parts.jid = imJID;
        parts.mode = imMode;
        parts.queId = queId;
        parts.alert = [this](const std::string& text) { chatShowAlert(text); };
        media_ = std::make_unique<ChatScreenMedia>(std::move(parts));
    }
    return *media_;
}
