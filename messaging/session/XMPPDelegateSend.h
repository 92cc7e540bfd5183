#pragma once
// Own messages out and receipts back. A chat message is
//   <message type="chat" to="<mobile>@<host>" id="<id>">
//     <body>...</body>
//     <delay xmlns="urn:xmpp:delay" from="kovara_delay_fromAttribute" stamp="<China time>"/>
//     <x xmlns="jabber:x:vesko_devicetype" value="<device code>"/>
//   </message>
// a room message has type "groupchat", goes to "<room>@<conference host>" and
// has no delay child. Receipts answer a received stanza with its id.
//
// Sending runs on the caller's thread; the stream queues the stanza.

#include <optional>
#include <string>
#include <string_view>

#include "messaging/session/XMPPDelegateCategory.h"
#include "platform/foundation/Result.h"
#include "platform/xmpp/Element.h"

namespace messaging {

class XMPPDelegateSend : public XMPPDelegateCategory<XMPPDelegateSend> {
  public:
    static constexpr const char* kDelayFromAttribute = "kovara_delay_fromAttribute";

    // `to` is the peer's mobile ("chat"), the room name ("room") or the group
    // send's JID ("gs"). Failure shows as status 4 of the message: at once
    // while the session is not online or the stream refuses the stanza.
    void sendMessageTo(const std::string& to, const std::string& body, const std::string& messageId,
                       const std::string& mode);

    // Delivered receipt; `type` is "chat" or "groupchat".
    void sendFeedbackMessage(const xmpp::Element& received, const std::string& type,
                             const std::string& messageId);
    // Read receipt.
    void sendFeedbackWithType1Message(const xmpp::Element& received, const std::string& type,
                                      const std::string& messageId);

    // The stanzas as sent (also for tests and the benchmark); an error for a
    // peer or room name that makes no address.
    foundation::Result<xmpp::Element> chatStanza(const std::string& to, const std::string& body,
                                                 const std::string& messageId) const;
    foundation::Result<xmpp::Element> roomStanza(const std::string& room, const std::string& body,
                                                 const std::string& messageId) const;

    // The receipt for a received stanza, or nothing when this terminal does
    // not answer it (the user's own message to someone else, written on
    // another terminal).
    std::optional<xmpp::Element> feedbackStanza(const xmpp::Element& received,
                                                const std::string& type,
                                                const std::string& messageId,
                                                std::string_view body) const;
};

}  // namespace messaging
