#pragma once
// The one way a chat sends a message that carries files (pictures, voice
// clips, videos, own documents; the question forms included), first send
// and resend alike. The row is stored first with "kovara" in the URL
// columns of the files not yet uploaded; this uploads every part still
// without a file id side by side, writes each answer (the file id, more
// than 10 characters) into its column as it arrives, and once every part
// has its id builds the body from the row, writes it into the row and sends
// it under the row's id with the 15 s watcher. A refused answer or a failed
// transfer marks the row failed ("4") at once; a resend uploads again only
// the files whose column still lacks an id.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chat/screen/core/ChatConversation.h"
#include "chat/screen/core/ChatEngine.h"
#include "chat/screen/core/ChatFileService.h"
#include "chat/screen/core/ChatFileTransfer.h"
#include "store/messages/MessageInfo.h"

class IMDBAction;

namespace chatcore {

class ChatUploads {
  public:
    static constexpr std::size_t kShortestFileId = 11;
    static constexpr int kSendWaitSeconds = 15;
    // The column an upload's answer goes to.
    static constexpr const char* kBigTag = "bigPic";
    static constexpr const char* kSmallTag = "smallPic";
    static constexpr const char* kVideoTag = "camera_video";
    static constexpr const char* kRecordTag = "recordFile";

    // Messages sent together (the pictures of one choice) go out in the
    // order they were added, whichever upload ends first; one that fails
    // holds nobody up.
    class SendOrder;
    static std::shared_ptr<SendOrder> newSendOrder();
    static void addToOrder(SendOrder& order, const std::string& messageId);

    // `folders` says where a row's files lie, `transfer` moves them.
    // `statusChanged(id, "4")` tells the screen's rows of a failure, while
    // this object lives. An upload outlives it: the ids are stored and the
    // message is sent even when the user has left the chat meanwhile.
    ChatUploads(const ChatConversation& conversation,
                std::function<std::shared_ptr<IMDBAction>()> store,
                std::shared_ptr<ChatFileService> folders, std::shared_ptr<ChatFileTransfer> transfer,
                std::shared_ptr<ChatEngine> engine,
                std::function<void(const std::string& id, const std::string& status)> statusChanged);
    ~ChatUploads();
    ChatUploads(const ChatUploads&) = delete;
    ChatUploads& operator=(const ChatUploads&) = delete;

    // Whether the row is of a kind that carries files.
    static bool carriesFiles(const MessageInfo& row);
    // Whether files can be moved at all (folders and a transfer are there).
    bool canUpload() const;
    // The files of the row still without a file id, in upload order.
    std::vector<ChatUploadPart> missingParts(const MessageInfo& row) const;
    // The body of a row whose parts all have their ids; nothing otherwise.
    std::optional<std::string> bodyFor(const MessageInfo& row) const;

    // Uploads the stored row's missing parts and sends it once complete; a
    // row that lacks nothing is sent as it is. With `order`, the send waits
    // for the messages added to it before this one.
    void completeAndSend(const std::string& messageId, std::shared_ptr<SendOrder> order = nullptr);

    ChatFileService* files() const;

  private:
    struct State;
    std::shared_ptr<State> state_;
    std::shared_ptr<ChatFileTransfer> transfer_;
};

}  // namespace chatcore
