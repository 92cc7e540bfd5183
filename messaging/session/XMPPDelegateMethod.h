#pragma once
// The small rules the engine, the chat screens and the lists share: the open
// conversations, conversation JIDs and store columns by mode, the time,
// device and activity of a received stanza, the delivery status of own
// messages, the status line under a bubble, unread counting with the badges,
// and the read-state synchronisation after sign-in.
//
// Delivery status only moves forward: 0 waiting -> 1 sent -> 2 delivered ->
// 3 read. A late or repeated receipt never moves a message back, a message
// the server took (1 and beyond) is not failed by a late time-out, and a
// failed message (4) is lifted by any receipt that still comes.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "messaging/session/XMPPDelegateCategory.h"
#include "platform/foundation/AlbumCGDObj.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Json.h"
#include "platform/xmpp/Element.h"

namespace messaging {

class XMPPDelegateMethod : public XMPPDelegateCategory<XMPPDelegateMethod> {
  public:
    // --- Conversation keys: the JID, or the JID directly followed by the
    // question id. Empty keys are ignored. ---
    void setActiveJIDByValue(const std::string& key);
    void removeActiveJIDByValue(const std::string& key);
    bool isActiveJIDByKey(const std::string& key) const;
    bool isNullByCurrentActive() const;

    // The phone JID for "chat" and "gs", the room JID for "room", else nothing.
    std::optional<std::string> JIDByMode(const std::string& mode, const std::string& roomJid,
                                         const std::string& phoneJid) const;
    // The two store columns of a new own message: "phoneJID" and "roomJID";
    // empty for an unknown mode.
    std::map<std::string, std::string> xmppMessageParamByMode(const std::string& mode,
                                                              const std::string& jid) const;
    // A member list joined by "&&", in order; empty parts stay.
    static std::vector<std::string> parsingRoomMemberJID(std::string_view text);

    // --- Reading a received stanza ---
    // The stanza's stamp of the server's time: its first delay (urn:xmpp:delay,
    // or the legacy jabber:x:delay) with a stamp, said by our server (the IM
    // domain or the conference host) or by the room the message came from.
    // A stamp its sender wrote (any other from, or none) is nobody's time.
    const xmpp::Element* serverStampOf(const xmpp::Element& message) const;
    // The local "yyyy-MM-dd HH:mm:ss" of the stanza's server stamp, or of now.
    std::string parsingXmppStampElement(const xmpp::Element& message) const;
    // Whether the message carries the server's stamp (live room messages,
    // history, offline store): it was sent earlier than it arrives.
    bool isDelayedMessage(const xmpp::Element& message) const;
    // "model_" and the sender's device code, or "kovara" without one.
    static std::string parsingXmppMachineType(const xmpp::Element& message);
    // The activity mark: "1" when the stanza carries none.
    static std::string parsingXmppIsActiveMessage(const xmpp::Element& message);
    // This device's code: "0" iPhone, "3" iPod touch, "4" iPad, "99" any other.
    std::string xmppCurrentMachineType() const;
    bool isFromMeMobile(const std::string& mobile) const;

    // A delay stamp as a moment: China time "yyyy-MM-dd HH:mm:ss" (what the
    // server writes) or the XML form with a zone ("2026-01-05T09:30:00Z").
    static std::optional<foundation::Date> parseDelayStamp(std::string_view stamp);
    // The stamp as local "yyyy-MM-dd HH:mm:ss"; now's when the stamp is
    // unreadable or more than an hour ahead of this device's clock.
    static std::string localTimeOfStamp(std::string_view stamp);
    // The stamp an own chat message carries: now, in China time.
    static std::string chinaTimeNow();

    // --- Status of own messages ---
    void changeImStatus(int status, const std::string& messageId);
    // Takes the server's time from a receipt's delay stamp as the message's date.
    void changeImDate(const xmpp::Element& message, const std::string& mode, const std::string& jid,
                      const std::string& messageId);
    // The status line under a bubble; never fails.
    std::string getDescStringByIMStatus(const std::string& status, const std::string& mode,
                                        const std::string& from) const;

    // --- Unread counting; each answers the increment of the conversation
    // row's unread count, "0" or "1" ---
    std::string setBadgeNumAndGetLookValue(const std::string& key, const std::string& date,
                                           const std::string& messageId,
                                           const std::string& fromSide, const std::string& mode);
    std::string setTDBadgeNumAndGetLookValue(const std::string& jid, const std::string& date,
                                             const std::string& queId, const std::string& fromSide);
    // Clears the unread count of a question's row (`queId`), or else of
    // the row of `mode`'s side of `jid`.
    void clearTDBadgeNumAndUnLookValue(const std::string& jid,
                                       const std::optional<std::string>& queId,
                                       const std::string& mode);

    // --- Read state after sign-in ---
    void gotoQueryAllMessageStatus();
    // The read-state records to apply: the user's own, of a chat or a room,
    // with a time; per relation the newest (the first met among equals).
    static std::vector<std::map<std::string, std::string>> newestReadStates(
        const foundation::Json& data, const std::string& ownMobile);

  private:
    foundation::AlbumDictionary<std::string> activeJIDInfo_;
};

}  // namespace messaging
