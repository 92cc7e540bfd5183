#include "messaging/session/XMPPDelegateSend.h"

#include "messaging/body/Authority.h"
#include "messaging/body/MessageBody.h"
#include "messaging/body/MessageKinds.h"
#include "messaging/session/XMPPDelegate.h"
#include "platform/xmpp/Jid.h"

namespace messaging {

using xmpp::Element;

namespace {

Element deviceTypeChild(const std::string& code) {
    return Element("x", "jabber:x:vesko_devicetype").setAttr("value", code);
}

}  // namespace

foundation::Result<Element> XMPPDelegateSend::chatStanza(const std::string& to,
                                                         const std::string& body,
                                                         const std::string& messageId) const {
    const auto& engine = self();
    if (to.empty())
        return foundation::Status::error("no peer");
    auto address = xmpp::Jid::make(to, engine.services().getIMServer());
    if (!address.isOk())
        return address.status();
    // The stamp is China time, the zone every reader assumes.
    return Element("message")
        .setAttr("type", "chat")
        .setAttr("to", address->toString())
        .setAttr("id", messageId)
        .addChild(Element("body").setText(body))
        .addChild(Element("delay", "urn:xmpp:delay")
                      .setAttr("from", kDelayFromAttribute)
                      .setAttr("stamp", XMPPDelegateMethod::chinaTimeNow()))
        .addChild(deviceTypeChild(engine.xmppCurrentMachineType()));
}

foundation::Result<Element> XMPPDelegateSend::roomStanza(const std::string& room,
                                                         const std::string& body,
                                                         const std::string& messageId) const {
    const auto& engine = self();
    if (room.empty())
        return foundation::Status::error("no room");
    auto address = xmpp::Jid::make(room, engine.conferenceHost());
    if (!address.isOk())
        return address.status();
    return Element("message")
        .setAttr("type", "groupchat")
        .setAttr("to", address->toString())
        .setAttr("id", messageId)
        .addChild(Element("body").setText(body))
        .addChild(deviceTypeChild(engine.xmppCurrentMachineType()));
}

void XMPPDelegateSend::sendMessageTo(const std::string& to, const std::string& body,
                                     const std::string& messageId, const std::string& mode) {
    auto& engine = self();
    auto fail = [&] {
        engine.deleteIDInWaitSendArray(messageId);
        engine.changeImStatus(kinds::kStatusFailed, messageId);
    };
    // Nothing is queued for later: offline, the message fails at once.
    if (engine.isXmppStatus() != kXmppStatusConnected) {
        fail();
        return;
    }
    foundation::Result<Element> stanza = foundation::Status::error("unknown mode");
    if (mode == kinds::kModeChat) {
        stanza = chatStanza(to, body, messageId);
    } else if (mode == kinds::kModeRoom) {
        stanza = roomStanza(to, body, messageId);
    } else if (mode == kinds::kModeGroupSend) {
        engine.extensions().sendGSMessageByJID(to, messageId, body);
        return;
    } else {
        return;
    }
    if (!stanza.isOk() || !engine.xmppStream().send(std::move(*stanza)).isOk())
        fail();
}

void XMPPDelegateSend::sendFeedbackMessage(const Element& received, const std::string& type,
                                           const std::string& messageId) {
    if (auto receipt = feedbackStanza(received, type, messageId, body::kClientReceipt))
        (void)self().xmppStream().send(std::move(*receipt));
}

void XMPPDelegateSend::sendFeedbackWithType1Message(const Element& received,
                                                    const std::string& type,
                                                    const std::string& messageId) {
    if (auto receipt = feedbackStanza(received, type, messageId, body::kClientReadReceipt))
        (void)self().xmppStream().send(std::move(*receipt));
}

std::optional<Element> XMPPDelegateSend::feedbackStanza(const Element& received,
                                                        const std::string& type,
                                                        const std::string& messageId,
                                                        std::string_view body) const {
    const std::string_view from = received.attr("from");
    const std::string_view to = received.attr("to");
    // Written on another terminal of the user to someone else: that peer
    // answers, not this terminal. The user's note to self is answered.
    if (!authority::thisTerminalAnswers(from, to, self().services().getUserMobile()))
        return std::nullopt;
    Element receipt("message");
    receipt.setAttr("type", type);
    receipt.setAttr("to", std::string(from));
    if (!to.empty())
        receipt.setAttr("from", std::string(to));
    receipt.setAttr("id", messageId);
    receipt.addChild(Element("body").setText(std::string(body)));
    return receipt;
}

}  // namespace messaging
