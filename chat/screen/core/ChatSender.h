#pragma once
// Own messages out, in one order for every kind: the row is stored first
// (status "0"), shown, the body is handed to the engine, and the id goes on
// the engine's waiting list with its 15 s time-out. Receipts move the status
// on; a time-out makes it failed. A row that cannot be stored is not sent.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "chat/screen/core/ChatConversation.h"
#include "platform/foundation/Json.h"

class IMDBAction;
class MySingleton;

namespace chatcore {

class ChatEngine;

class ChatSender {
  public:
    static constexpr int kSendWaitSeconds = 15;

    enum class Outcome {
        Sent,
        Emoji,        // "无法发送iPhone自带表情"
        Blank,        // "无法发送空白信息,再说点什么吧!"
        NotStored,    // the store refused the row: nothing was sent
        BadBody,      // the text cannot travel in the body's fields
    };
    struct Result {
        Outcome outcome = Outcome::Sent;
        std::string messageId;
    };

    // Called after a row was stored, so the screen shows it.
    using Stored = std::function<void(const std::string& messageId)>;

    ChatSender(const ChatConversation& conversation, std::function<std::shared_ptr<IMDBAction>()> store,
               std::shared_ptr<ChatEngine> engine, MySingleton& app, Stored stored);

    // The typed text, as the return key sends it.
    Result sendText(std::string_view text);
    // The text of a scanned code: refused only when blank.
    Result sendScannedText(std::string_view text);
    // A shake.
    Result sendShake();
    // A phrase of the expression panel (its picture's file name and text):
    // stored as not yet played, so it animates once on both sides.
    Result sendPhrase(const std::string& name, const std::string& desc);
    // Any kind whose body needs no upload: stores the row with `style`
    // (or a question row with `queSubtype` in a question chat), then sends.
    // `columns` holds the optional big/small URL and name columns.
    struct Row {
        std::string style;
        std::string message;  // what the row shows
        std::string body;     // what goes out
        std::string bigURL = "kovara";
        std::string smallURL = "kovara";
        std::string bigName = "kovara";
        std::string smallName = "kovara";
        std::string queSubtype;  // question chats
        std::string messageId;   // empty: a new one
        // Question fields that replace the conversation's (a location takes
        // the question's own from its newest message).
        foundation::Json questionFields;
    };
    Result sendRow(const Row& row);
    // Stores and shows the row without sending it: kinds whose body waits
    // for an upload (the body goes out through sendTextMessage later).
    Result storeRow(const Row& row);

    // Hands a stored row's body to the engine and starts its wait.
    void sendTextMessage(const std::string& body, const std::string& messageId);
    // Puts the id on the waiting list; a wait of 0 only reserves it.
    void messageStartSending(const std::string& messageId, int waitSeconds);

    static bool stringContainsEmoji(std::string_view text);
    // The question fields of an own question message.
    foundation::Json questionFields(const std::string& subtype) const;
    // The question's own fields (number, name, state, process) as the
    // question's newest stored message has them; null without one.
    foundation::Json newestQuestionFields() const;

    // The text an outcome is reported with; empty for Sent.
    static std::string alertText(Outcome outcome);

  private:
    Result sendTextRow(std::string_view text, bool questionFieldsOfNewest);

    const ChatConversation& conversation_;
    std::function<std::shared_ptr<IMDBAction>()> store_;
    std::shared_ptr<ChatEngine> engine_;
    MySingleton& app_;
    Stored stored_;
};

}  // namespace chatcore
