#pragma once
// Reception: the routing of every message stanza the stream hands the
// engine, the handling of one-to-one stanzas (receipts, member notices,
// extension, file and text messages), one receiver per ordinary kind that
// turns a message into a store row, fetches what the row needs and raises
// the new-message alert, and the batched screen notifications.
//
// Everything here runs on the engine's serial queue, one stanza at a time;
// notifications leave through the batching (ReceiveMsgCGDObj) and the
// engine's main-queue posting routine.
//
// Repeats are recognised by the message store alone: a stored row with the
// message id. A stanza without an id gets one derived from its sender, body
// and server stamp, so a repeated copy is still recognised as one.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "messaging/reception/ReceiveMsgCGDObj.h"
#include "messaging/session/XMPPDelegateCategory.h"
#include "platform/foundation/Json.h"
#include "platform/xmpp/Element.h"

namespace messaging {

class XMPPDelegateReceive : public XMPPDelegateCategory<XMPPDelegateReceive> {
  public:
    using Stanza = xmpp::Element;

    ~XMPPDelegateReceive();

    // The stream's message callback: routes by type ("chat", "groupchat").
    void didReceiveMessage(const Stanza& message);
    void receiveChatMessage(const Stanza& message);

    // The per-kind receivers: (stanza, mode "chat" or "room", room JID
    // ("XMPP_MODE_IS_CHAT" in a chat), phone JID (the sender), id, body).
    void receiveTextMessage(const Stanza& message, const std::string& mode,
                            const std::string& roomJid, const std::string& phoneJid,
                            const std::string& messageId, const std::string& body);
    void receiveShakeMessage(const Stanza& message, const std::string& mode,
                             const std::string& roomJid, const std::string& phoneJid,
                             const std::string& messageId, const std::string& body);
    void receivePicMessage(const Stanza& message, const std::string& mode,
                           const std::string& roomJid, const std::string& phoneJid,
                           const std::string& messageId, const std::string& body);
    void receiveVideoMessage(const Stanza& message, const std::string& mode,
                             const std::string& roomJid, const std::string& phoneJid,
                             const std::string& messageId, const std::string& body);
    // Voice.
    void receiveCellMessage(const Stanza& message, const std::string& mode,
                            const std::string& roomJid, const std::string& phoneJid,
                            const std::string& messageId, const std::string& body);
    void receiveLocationMessage(const Stanza& message, const std::string& mode,
                                const std::string& roomJid, const std::string& phoneJid,
                                const std::string& messageId, const std::string& body);
    void receiveExpressionMessage(const Stanza& message, const std::string& mode,
                                  const std::string& roomJid, const std::string& phoneJid,
                                  const std::string& messageId, const std::string& body);
    // Document (type 8).
    void receiveFileMessage(const Stanza& message, const std::string& mode,
                            const std::string& roomJid, const std::string& phoneJid,
                            const std::string& messageId, const std::string& body);
    // A kind this client cannot show: kept with its body as style "10".
    void receiveHighVersionMessage(const Stanza& message, const std::string& mode,
                                   const std::string& roomJid, const std::string& phoneJid,
                                   const std::string& messageId, const std::string& body,
                                   const std::string& type);

    // The stanza carries the read mark ("jabber:x:vesko_read" value "1").
    static bool checkMessageIsArrived(const Stanza& message);
    // The stanza's id, or one derived from what identifies the message.
    static std::string messageIdOf(const Stanza& message);

    // --- Batched screen notifications ---
    void postNotificationListNewMessageByObject(foundation::Json object);
    void postNotificationIMInfoNewMessageByObject(std::string object);
    ReceiveMsgCGDObj& msgGCDObj();

    // Where a file id's download lies: the file server's base address,
    // "dfs/download/M00/" and the id without its storage group. Nothing for
    // an id that would leave that path.
    static std::optional<std::string> downloadURLForFileId(std::string_view base,
                                                           std::string_view fileId);
    // A row's path of a file id: from its 11th character on (without
    // "group1/M00"); an id of 10 characters or fewer stays whole.
    static std::string storedPathOfFileId(std::string_view fileId);
    // The last component of a stored path, when it is a name a file may have
    // here (server-given names pass the safe-name check).
    static std::optional<std::string> localNameOf(std::string_view path);
    // A received row's measured height as it is stored: the text in the
    // cell of `style`, the status line of a peer's message on `device`.
    std::string measuredRowHeight(const std::string& text, const std::string& messageId,
                                  const std::string& style, const std::string& device,
                                  const std::string& mode);
    // Downloads a file id into folder/fileName; `done` gets the local path.
    // A failed download is left to the chat screen, which fetches again when
    // it draws the message.
    void fetchFile(const std::string& fileId, const std::string& folder,
                   const std::string& fileName, std::function<void(const std::string&)> done);

  protected:
    void stopBatching();

  private:
    // What every receiver shares: the stanza's facts, the direction, the
    // row's peer, the conversation key and the unread mark.
    struct Incoming {
        std::string date;
        std::string device;
        std::string active;
        std::string direction;
        std::string phoneJid;
        std::string key;
        std::string look;
    };
    enum class Rules { kOrdinary, kNewerKind };
    // The room's conversation row is a question's.
    bool isQuestionsRoom(const std::string& roomJid);
    Incoming beginReceiving(const Stanza& message, const std::string& mode,
                            const std::string& roomJid, const std::string& phoneJid,
                            const std::string& messageId, Rules rules = Rules::kOrdinary);
    // False when the store could not write the row (the engine then holds
    // the message back from every acknowledgement).
    bool storeRow(const Incoming& in, const std::string& mode, const std::string& roomJid,
                  const std::string& messageId, const std::string& body, const std::string& status,
                  std::string_view style, const std::string& bigUrl, const std::string& smallUrl,
                  const std::string& bigName, const std::string& smallName);
    void alertIfUnread(const Incoming& in, const std::string& mode, const char* action,
                       const std::string& text);
    void sendChatReceipt(const Stanza& message, const std::string& sender,
                         const std::string& messageId);
    void announceChat(const Stanza& message, const std::string& sender, const std::string& openKey,
                      const std::string& notificationKey);
    // A message this phone already has, or had until the user deleted it:
    // either way another copy of it is a repeat.
    bool isStored(const std::string& messageId);
    // Whether a receipt from `from` may change the status of the user's own
    // message `messageId`: said by our server itself or by the one the message
    // went to (the peer of a chat, a member of the room or group send).
    bool isReceiptOfItsReader(std::string_view from, const std::string& messageId);
    // The contacts store re-checks a sender's registration, on the main queue.
    void recheckRegistration(const std::string& mobile);
    std::mutex recheckMutex_;
    std::vector<std::string> recheckPending_;  // guarded by recheckMutex_
    std::once_flag gcdOnce_;
    std::shared_ptr<ReceiveMsgCGDObj> gcd_;
};

}  // namespace messaging
