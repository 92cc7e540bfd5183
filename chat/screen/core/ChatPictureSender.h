#pragma once
// Sending pictures from a chat: up to nine picked pictures, compressed or as
// picked, one message each. Every picture is prepared on a background queue
// (decoding, scaling, encoding and writing its two files), so the main thread
// never waits for a picture; back on the main thread its row is stored with
// status "0" and the placeholders, shown, reserved on the engine's waiting
// list, and its two files uploaded. Each upload answer writes its file id
// into the row; once both ids are there the body is built from the row and
// sent with the 15 s watcher. A failed upload marks the row failed at once.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chat/screen/core/ChatConversation.h"
#include "chat/screen/core/ChatPicturePreparation.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Json.h"
#include "platform/media/Image.h"
#include "platform/media/PhotoLibrary.h"

class IMDBAction;
class MySingleton;

namespace chatcore {

class ChatEngine;
class ChatFileTransfer;
class ChatSender;

class ChatPictureSender {
  public:
    // Tags of the two upload objects.
    static constexpr const char* kBigTag = "bigPic";
    static constexpr const char* kSmallTag = "smallPic";
    static constexpr int kMaxPictures = 9;

    ChatPictureSender(const ChatConversation& conversation, ChatSender& sender,
                      std::function<std::shared_ptr<IMDBAction>()> store,
                      std::shared_ptr<ChatEngine> engine, std::shared_ptr<ChatFileTransfer> files,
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

    // The order in which the pictures of one choice go out.
    struct SendOrder;

    // Uploads the objects of a stored picture row and sends it when every
    // file has its id (after the pictures before it in `order`, if any); the
    // resend of a failed picture calls it with the objects still missing.
    void sendPicMessage(const foundation::Json& objects, const std::string& messageId,
                        std::shared_ptr<SendOrder> order = nullptr);

    // The two upload objects of a picture's files.
    foundation::Json uploadObjects(const PictureFileNames& names) const;
    // The store refused a picture's row (its files are removed again).
    std::function<void()> onNotStored;
    // How many pictures are still being prepared.
    int preparing() const { return *pending_; }

  private:
    void prepareAll(std::vector<std::function<foundation::Result<PreparedPicture>()>> steps,
                    std::function<void()> done);
    void storeAndUpload(const PreparedPicture& picture, const std::shared_ptr<SendOrder>& order);
    PictureFileNames newNames();
    std::shared_ptr<IMDBAction> db() const;

    const ChatConversation& conversation_;
    ChatSender& sender_;
    std::function<std::shared_ptr<IMDBAction>()> store_;
    std::shared_ptr<ChatEngine> engine_;
    std::shared_ptr<ChatFileTransfer> files_;
    MySingleton& app_;
    std::filesystem::path folder_;
    foundation::QueuePtr prepareQueue_;
    int compressedWidth_ = 0;
    std::shared_ptr<int> pending_ = std::make_shared<int>(0);
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace chatcore
