#pragma once
// Sending pictures from a chat: up to nine picked pictures, compressed or as
// picked, one message each. Every picture is prepared on a background queue
// (decoding, scaling, encoding and writing its two files), so the main thread
// never waits for a picture; back on the main thread its row is stored with
// status "0" and the placeholders, shown, reserved on the engine's waiting
// list, and handed to the chat's uploads, which send its two files and then
// its body. The pictures of one choice go out in the order picked.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chat/screen/core/ChatConversation.h"
#include "chat/screen/core/ChatPicturePreparation.h"
#include "chat/screen/core/ChatUploads.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/media/Image.h"
#include "platform/media/PhotoLibrary.h"
#include "platform/ui/Alive.h"

class MySingleton;

namespace chatcore {

class ChatSender;

class ChatPictureSender {
  public:
    static constexpr int kMaxPictures = 9;

    // The pictures are written into the uploads' picture folder.
    ChatPictureSender(const ChatConversation& conversation, ChatSender& sender, ChatUploads& uploads,
                      MySingleton& app);
    ~ChatPictureSender();
    ChatPictureSender(const ChatPictureSender&) = delete;
    ChatPictureSender& operator=(const ChatPictureSender&) = delete;

    // Where preparation runs (default: the global queue).
    void setPreparationQueue(foundation::QueuePtr queue) { prepareQueue_ = std::move(queue); }
    // The big picture's width in pixels (default: twice the screen's width).
    void setCompressedWidth(int pixels) { compressedWidth_ = pixels; }

    // The picker's answer: the assets in order (at most nine are taken); at
    // original size each file's own bytes are sent. `done` runs on the main
    // thread once every picture was stored (or skipped).
    void sendAssets(std::shared_ptr<media::PhotoLibrary> library,
                    std::vector<media::PhotoAsset> assets, bool original,
                    std::function<void()> done = {});
    // Pictures in memory (the chooser, the camera), compressed.
    void sendPicArray(std::vector<media::Image> pictures, std::function<void()> done = {});
    // One picture with its file's bytes, at original size.
    void sendSourceImage(media::Image picture, std::string imageData,
                         std::function<void()> done = {});

    // The store refused a picture's row (its files are removed again).
    std::function<void()> onNotStored;
    // How many pictures are still being prepared.
    int preparing() const { return *pending_; }

  private:
    void prepareAll(std::vector<std::function<foundation::Result<PreparedPicture>()>> steps,
                    std::function<void()> done);
    void storeAndUpload(const PreparedPicture& picture, const std::shared_ptr<ChatUploads::SendOrder>& order);
    PictureFileNames newNames();

    const ChatConversation& conversation_;
    ChatSender& sender_;
    ChatUploads& uploads_;
    MySingleton& app_;
    std::filesystem::path folder_;
    foundation::QueuePtr prepareQueue_;
    int compressedWidth_ = 0;
    std::shared_ptr<int> pending_ = std::make_shared<int>(0);
    ui::Lifetime lifetime_;  // last: it ends first
};

}  // namespace chatcore
