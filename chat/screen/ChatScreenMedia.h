#pragma once
// What a chat screen does with pictures, shared by the chat screen and the
// project room: the camera-or-album chooser (a picture through the
// annotation editor, a video sent as a video), the code scanner (a text or
// a picture code sent), and the viewer a picture row's tap opens. The
// screen owns one and calls it from its panel items and its core host.

#include <functional>
#include <memory>
#include <string>

#include "media/TDImageEditorViewController.h"
#include "platform/ui/Alive.h"
#include "platform/ui/Image.h"

#include "chat/screen/core/ChatFileTransfer.h"
#include "platform/media/ImageDownloadCache.h"
#include "platform/media/PhotoLibrary.h"
#include "platform/ui/ViewController.h"

class IMDBAction;
class MySingleton;

namespace chatcore {
class ChatCore;
}  // namespace chatcore
namespace photos {
class TDShowSysImagePicker;
}  // namespace photos

class ChatScreenMedia : public photos::TDImageEditorDelegate {
  public:
    struct Parts {
        ui::ViewController* screen = nullptr;
        std::function<chatcore::ChatCore*()> core;
        MySingleton* app = nullptr;
        std::function<std::shared_ptr<IMDBAction>()> store;
        std::shared_ptr<chatcore::ChatFileTransfer> files;
        std::shared_ptr<media::ImageDownloadCache> pictures;
        std::shared_ptr<media::PhotoLibrary> photoLibrary;
        // What the viewer shows: the conversation and, in a question chat, its question.
        std::string jid;
        std::string mode;
        std::string queId;
        std::function<void(const std::string&)> alert;

        // What a screen's dependencies give (its store, files, pictures and library).
        template <class Dependencies>
        static Parts of(ui::ViewController& screen, std::function<chatcore::ChatCore*()> core,
                        MySingleton& app, const Dependencies& deps) {
            Parts parts;
            parts.screen = &screen;
            parts.core = std::move(core);
            parts.app = &app;
            parts.store = deps.store;
            parts.files = deps.files;
            parts.pictures = deps.pictures;
            parts.photoLibrary = deps.photoLibrary;
            return parts;
        }
    };

    explicit ChatScreenMedia(Parts parts);
    ~ChatScreenMedia() override;

    // The camera item: the chooser; a picture goes through the editor
    // ("发送"), a video is sent as a video.
    void onClickSendMedia();
    void presentImageEditor(const ui::Image& picture);
    void didEndEditImage(const ui::Image& image, const photos::EditorParams& params) override;
    void cancelEditImageWithParams(const photos::EditorParams& params) override { (void)params; }
    // The scan item: a scanned text or picture code is sent.
    void onClickUseCamear();
    // The viewer on a picture row.
    void openPicture(const std::string& messageId);
    photos::TDShowSysImagePicker& showSysImagePicker();

  private:
    void scrollToBottom();

    Parts parts_;
    std::shared_ptr<photos::TDShowSysImagePicker> sysPicker_;
    ui::Lifetime lifetime_;  // last: it ends first
};
