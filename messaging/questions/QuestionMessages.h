#pragma once
// Question messages (extension type 1001): the chat messages and progress
// notices of one question, in one-to-one chats and in rooms. The 1001
// receiver drops what must not be shown, keeps the question's handling state
// in its conversation row, builds the question dictionary and hands each kind
// to a receiver that stores it as a question row (style "1001"), counts it as
// unread, fetches its media and raises the new-message alert.
//
// Callers: the one-to-one path (mode "chat", room JID "XMPP_MODE_IS_CHAT",
// peer = the sender), the room path (mode "room", the room id, the member) and
// history sync. They have already dropped repeated ids and sent receipts.
// A stanza that did not come live works as well; what is read of it:
// - `to`: whose address a message the user wrote on another terminal went to;
// - `delay` (urn:xmpp:delay, or the legacy jabber:x:delay) stamp: the date,
//   now when absent;
// - the `x` children "jabber:x:vesko_devicetype" (device), "jabber:x:vesko_read"
//   value "1" (already read: never unread) and "jabber:x:vesko_active" (a
//   replay writes "0" so no sound plays).
// Everything runs on the engine's queue, one message at a time.
//
// The conversation of a question is its JID (the room, or the peer of a
// chat) and the question id; the open-screen key is the two run together.

#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/Json.h"
#include "platform/xmpp/Element.h"

namespace messaging {
class XMPPDelegate;
}

namespace messaging::questions {

// The words that fill question fields which carry nothing. The chat screen
// and the question screens write the same ones.
inline constexpr std::string_view kQuestionFiller = "none";
inline constexpr std::string_view kLocationFiller = "nowhere";
// The state of the first notice of a question, which the app writes itself
// as the question is submitted.
inline constexpr std::string_view kSubmittedNoticeState = "20150601";

class QuestionMessages {
  public:
    using Stanza = xmpp::Element;
    using Json = foundation::Json;

    void attach(const std::shared_ptr<XMPPDelegate>& engine) { engine_ = engine; }

    // The 1001 receiver.
    void receiveTDExpand1001Message(const Stanza& message, const std::string& mode,
                                    const std::string& roomJid, const std::string& phoneJid,
                                    const std::string& messageId, const std::string& body);

    // Per kind, with the question dictionary the 1001 receiver built.
    void TDReceiveTextMessage(const Stanza& message, const std::string& mode,
                              const std::string& roomJid, const std::string& phoneJid,
                              const std::string& messageId, const std::string& body,
                              const Json& messageDict);
    void TDReceiveEmojiMessage(const Stanza& message, const std::string& mode,
                               const std::string& roomJid, const std::string& phoneJid,
                               const std::string& messageId, const std::string& body,
                               const Json& messageDict);
    void TDReceivePictureMessage(const Stanza& message, const std::string& mode,
                                 const std::string& roomJid, const std::string& phoneJid,
                                 const std::string& messageId, const std::string& body,
                                 const Json& messageDict);
    void TDReceiveVoiceMessage(const Stanza& message, const std::string& mode,
                               const std::string& roomJid, const std::string& phoneJid,
                               const std::string& messageId, const std::string& body,
                               const Json& messageDict);
    void TDReceiveVideoMessage(const Stanza& message, const std::string& mode,
                               const std::string& roomJid, const std::string& phoneJid,
                               const std::string& messageId, const std::string& body,
                               const Json& messageDict);
    void TDReceiveLocationMessage(const Stanza& message, const std::string& mode,
                                  const std::string& roomJid, const std::string& phoneJid,
                                  const std::string& messageId, const std::string& body,
                                  const Json& messageDict);
    void TDReceiveShakeMessage(const Stanza& message, const std::string& mode,
                               const std::string& roomJid, const std::string& phoneJid,
                               const std::string& messageId, const std::string& body,
                               const Json& messageDict);
    void TDReceiveFileMessage(const Stanza& message, const std::string& mode,
                              const std::string& roomJid, const std::string& phoneJid,
                              const std::string& messageId, const std::string& body,
                              const Json& messageDict);

    // The 16 entries stored in the question columns of the message and
    // conversation rows; `qcname` and `state` as the 1001 receiver settled them.
    static Json questionDictionary(std::string_view body, const std::string& qcname,
                                   const std::string& state);
    // A voice, video or file id as a row keeps it: "url_error_20130206" for
    // none (empty or "kovara"), the whole id up to 10 characters, else the id
    // from its 11th character.
    static std::string storedFileId(std::string_view fileId);

  private:
    struct Incoming;
    // A question message said by anyone but the operator (members, the
    // user's other terminals, one-to-one peers): stored with the fields the
    // question's conversation holds, never with its own.
    void receiveSpokenMessage(XMPPDelegate& engine, const Stanza& message,
                              const std::string& mode, const std::string& roomJid,
                              const std::string& phoneJid, const std::string& messageId,
                              const std::string& body);
    // The receiver of the dictionary's subtype.
    void dispatch(const Stanza& message, const std::string& mode, const std::string& roomJid,
                  const std::string& phoneJid, const std::string& messageId,
                  const std::string& body, const Json& dict);
    enum class Kind { kOrdinary, kText, kNotice };
    Incoming begin(XMPPDelegate& engine, const Stanza& message, const std::string& mode,
                   const std::string& roomJid, const std::string& phoneJid, const Json& messageDict,
                   Kind kind);
    // The unread increment: "0" for a message already read, else the
    // question badge step.
    void countUnread(XMPPDelegate& engine, const Stanza& message, Incoming& in);
    void store(XMPPDelegate& engine, const Incoming& in, const std::string& mode,
               const std::string& roomJid, const std::string& messageId, const std::string& text,
               const std::string& status, const std::string& bigUrl, const std::string& smallUrl,
               const std::string& bigName, const std::string& smallName, const Json& messageDict);
    void alert(XMPPDelegate& engine, const Incoming& in, const std::string& mode,
               const std::string& action, const std::string& text);
    std::string rowHeight(XMPPDelegate& engine, const Incoming& in, const std::string& mode,
                          const std::string& text, const std::string& messageId);
    static bool isReopenNotice(XMPPDelegate& engine, const Stanza& message, const std::string& mode,
                               const std::string& roomJid, const std::string& phoneJid,
                               std::string_view body);

    std::weak_ptr<XMPPDelegate> engine_;
};

}  // namespace messaging::questions
