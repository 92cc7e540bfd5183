#pragma once
// Videos in a chat: the "+" panel's video item through the camera-or-album
// chooser, the export of the picked clip (off the main thread, under a name
// of its own), its preview and the stored row, handed to the chat's uploads
// (the preview and the film, the body once both have their file ids); and a
// tap on a video row that plays it (an own video from its local file, a
// received one while it arrives, landing in the video folder as before).
//
// The exported file is the sent video and stays, so an earlier own video
// still plays and a video still uploading keeps its file; nothing else in the
// video folder is ever deleted.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "chat/screen/core/ChatConversation.h"
#include "chat/screen/core/ChatFileTransfer.h"
#include "chat/screen/core/ChatSender.h"
#include "platform/ui/Alive.h"
#include "store/messages/MessageInfo.h"

class IMDBAction;
class MySingleton;

namespace photos {
class MoviePlayerViewController;
class TDShowSysImagePicker;
}  // namespace photos

namespace ui {
class NavigationController;
}

namespace chatcore {

class ChatUploads;

struct ChatVideoParts {
    const ChatConversation* conversation = nullptr;
    std::function<std::shared_ptr<IMDBAction>()> store;
    ChatSender* sender = nullptr;
    MySingleton* app = nullptr;
    // Fetches received videos.
    std::shared_ptr<ChatFileTransfer> files;
    // Sends the stored row's files and then its body.
    ChatUploads* uploads = nullptr;
    std::function<ui::NavigationController*()> navigation;
    // A hint alert.
    std::function<void(const std::string& text)> alert;
};

class ChatVideo {
  public:
    explicit ChatVideo(ChatVideoParts parts);
    ~ChatVideo();
    ChatVideo(const ChatVideo&) = delete;
    ChatVideo& operator=(const ChatVideo&) = delete;

    // The "+" panel's item: the chooser over the chat; a picked video is sent.
    void onClickSendMedia();
    // Exports `videoURL` and sends it; `done` (tests) gets the message id, or
    // nothing when the export failed (nothing is then stored or shown).
    void sendVideoMessage(const std::string& videoURL,
                          std::function<void(const std::optional<std::string>&)> done = {});
    // A tap on a video row: the player, at once for a local file, after the
    // download for a received one. Null when nothing can play yet.
    std::shared_ptr<photos::MoviePlayerViewController> playVideo(const MessageInfo& row);

    photos::TDShowSysImagePicker* chooser() const { return chooser_.get(); }

  private:
    MessageInfo readRecord(const std::string& messageId) const;
    std::shared_ptr<photos::MoviePlayerViewController> present(const std::string& url);

    ChatVideoParts parts_;
    std::shared_ptr<photos::TDShowSysImagePicker> chooser_;
    ui::Lifetime lifetime_;  // last: it ends first
};

}  // namespace chatcore
