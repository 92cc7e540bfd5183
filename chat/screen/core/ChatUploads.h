#pragma once
// The second half of sending a message that carries files: its row is
// stored with "kovara" in the URL columns of the parts not yet uploaded;
// each upload's answer (the file id, more than 10 characters) goes into its
// column; once every part has its id the body is built from the row,
// written into it and sent under the row's id. A refused answer or a failed
// transfer marks the row failed ("4"), and a resend uploads again only the
// parts whose column still holds "kovara".

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chat/screen/core/ChatConversation.h"
#include "chat/screen/core/ChatFileService.h"
#include "chat/screen/core/ChatEngine.h"
#include "store/messages/MessageInfo.h"

class IMDBAction;

namespace chatcore {

class ChatEngine;

class ChatUploads {
  public:
    static constexpr std::size_t kShortestFileId = 11;
    static constexpr int kSendWaitSeconds = 15;

    // `statusChanged(id, "4")` tells the screen's rows of a failure, while
    // this object lives. An upload outlives it: the ids are stored and the
    // message is sent even when the user has left the chat meanwhile.
    ChatUploads(const ChatConversation& conversation,
                std::function<std::shared_ptr<IMDBAction>()> store,
                std::shared_ptr<ChatFileService> files, std::shared_ptr<ChatEngine> engine,
                std::function<void(const std::string& id, const std::string& status)> statusChanged);
    ~ChatUploads();

    // Whether the row is of a kind that carries files (picture, voice,
    // video, own document; question forms included).
    static bool carriesFiles(const MessageInfo& row);
    // The parts of the row still without a file id, in upload order.
    std::vector<ChatUploadPart> missingParts(const MessageInfo& row) const;
    // The body of a row whose parts all have their ids; nothing otherwise.
    std::optional<std::string> bodyFor(const MessageInfo& row) const;

    // Uploads the row's missing parts and sends it once complete; a row
    // that lacks nothing is sent as it is.
    void completeAndSend(const std::string& messageId);

    ChatFileService* files() const;

  private:
    struct State;
    static MessageInfo readRow(const State& state, const std::string& messageId);
    static void fail(const State& state, const std::string& messageId);
    static void sendIfComplete(const State& state, const std::string& messageId);
    static std::optional<std::string> bodyFor(const State& state, const MessageInfo& row);
    static std::vector<ChatUploadPart> missingParts(const State& state, const MessageInfo& row);

    std::shared_ptr<State> state_;
};

}  // namespace chatcore
