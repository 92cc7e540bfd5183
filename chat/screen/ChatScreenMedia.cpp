/*
 * Takes pictures, videos and scanned codes from the system's choosers to the chat core, and opens
 * the picture viewer. Each entry point presents a controller on the owning screen and finishes in
 * a callback bound to lifetime_, which the destructor ends. The core is asked for again at each
 * use and may be null, in which case nothing is sent.
 */
#include "chat/screen/ChatScreenMedia.h"

#include "chat/screen/core/ChatCore.h"
#include "chat/screen/core/ChatVideo.h"
#include "chat/screen/viewer/LookBigImageViewController.h"
#include "media/QRCodeViewController.h"
#include "media/TDShowSysImagePicker.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/ui/NavigationController.h"

ChatScreenMedia::ChatScreenMedia(Parts parts) : parts_(std::move(parts)) {}

ChatScreenMedia::~ChatScreenMedia() {
    // The destructor body runs before the members are destroyed, so bound callbacks are cut off
    // while parts_ and sysPicker_ still exist.
    lifetime_.end();
}

photos::TDShowSysImagePicker& ChatScreenMedia::showSysImagePicker() {
    // Made on first use and then kept, so the returned reference stays valid as long as this
    // object lives.
    if (!sysPicker_)
        sysPicker_ = std::make_shared<photos::TDShowSysImagePicker>();
    return *sysPicker_;
}

void ChatScreenMedia::scrollToBottom() {
    if (auto* core = parts_.core())
        core->chatTableScrollToBottom();
}

void ChatScreenMedia::onClickSendMedia() {
    // The handle is captured by value below, so the delayed step can be bound to this object's
    // lifetime as well.
    const auto media = lifetime_.of(this);
    showSysImagePicker().showTDOnPickerViewControllerOnViewController(
        parts_.screen, media.bind([media](ChatScreenMedia& self, const std::string& kind,
                                          const photos::ImagePickerInfo* info) {
            auto* core = self.parts_.core();
            if (!info || !core)
                return;
            // This branch returns even when the video has no URL, so a video never reaches the
            // image checks.
            if (kind == "video") {
                if (!info->UIImagePickerControllerMediaURL.empty())
                    core->video().sendVideoMessage(info->UIImagePickerControllerMediaURL);
                return;
            }
            if (kind != "image" || info->UIImagePickerControllerOriginalImage.isNull())
                return;
            // The user may draw on the picture before it goes; the chooser
            // has closed by then.
            ui::Image picture = info->UIImagePickerControllerOriginalImage;
            // The picture is captured by value because nothing here keeps info alive for the 200
            // ms until the editor opens.
            foundation::DispatchQueue::main()->asyncAfter(
                std::chrono::milliseconds(200), media.bind([picture](ChatScreenMedia& later) {
                    later.presentImageEditor(picture);
                }));
        }));
}

void ChatScreenMedia::presentImageEditor(const ui::Image& picture) {
    auto editor = std::make_shared<photos::TDImageEditorViewController>();
    editor->setDrawingImg(picture);
    editor->setParams({{"index", ""}});
    editor->setBtnOkTitle(foundation::localizedString("发送"));
    editor->setDelegate(lifetime_.of<photos::TDImageEditorDelegate>(this));
    parts_.screen->presentViewController(editor, true);
}

// Last step of the camera path, after onClickSendMedia and presentImageEditor. A null image or a
// missing core drops the picture without a message.
void ChatScreenMedia::didEndEditImage(const ui::Image& image, const photos::EditorParams& params) {
    (void)params;
    auto* core = parts_.core();
    if (image.isNull() || !core)
        return;
    core->pictures().sendPicArray(
        {image}, lifetime_.bind(this, [](ChatScreenMedia& self) { self.scrollToBottom(); }));
}

void ChatScreenMedia::onClickUseCamear() {
    auto scanner = photos::QRCodeViewController::initWithNibName();
    scanner->setComeFrom(photos::kScanFromIM);
    const auto media = lifetime_.of(this);
    scanner->setHandleScanResultCallBackEvent(
        media.bind([media](ChatScreenMedia& self, const std::string& kind,
                           const photos::ScanContent& content) {
            auto* core = self.parts_.core();
            if (!core)
                return;
            // A picture code is sent as an image and a text code as a message; another kind does
            // nothing.
            if (kind == photos::kScanResultImage) {
                if (!content.image.isNull())
                    core->pictures().sendPicArray(
                        {content.image},
                        media.bind([](ChatScreenMedia& later) { later.scrollToBottom(); }));
            } else if (kind == photos::kScanResultText) {
                const auto result = core->sender().sendScannedText(content.text);
                // A sent text needs no notice. Other outcomes are shown through the screen's
                // alert, which is optional, so without one they pass silently.
                if (result.outcome != chatcore::ChatSender::Outcome::Sent && self.parts_.alert)
                    self.parts_.alert(chatcore::ChatSender::alertText(result.outcome));
            }
        }));
    parts_.screen->presentViewController(std::make_shared<ui::NavigationController>(scanner), true);
}

// The viewer is pushed, not presented, so a screen outside a navigation controller ignores the
// tap. It shares this screen's file transfer and picture cache.
void ChatScreenMedia::openPicture(const std::string& messageId) {
    auto* nav = parts_.screen->navigationController();
    if (!nav)
        return;
    LookBigImageViewController::Dependencies deps;
    deps.store = parts_.store;
    deps.app = parts_.app;
    deps.files = parts_.files;
    deps.pictures = parts_.pictures;
    deps.photoLibrary = parts_.photoLibrary;
    auto viewer = std::make_shared<LookBigImageViewController>(deps);
    viewer->lbiJid = parts_.jid;
    viewer->lbiMode = parts_.mode;
    viewer->curMessageID = messageId;
    viewer->td_queid = parts_.queId;
    nav->pushViewController(viewer, true);
}
