#pragma once
// Business flow messages: the server reports each step of a short process
// (type 1002), an expert group (1003), a project or a business opportunity
// (1006, the latter in business-item rooms "dorva_7_") into the item's room.
// Each receiver stores the step as a chat row drawn as a notice or a card,
// writes or updates the room's business item in the store's business table,
// and raises the new-message alert when the step counts as unread.
//
// Callers: room reception (mode "room", the room id, the member) and history
// sync; a one-to-one call (mode "chat", "XMPP_MODE_IS_CHAT", the sender) is
// handled too. They have already dropped repeated ids and flows that are not
// shown (short processes with operatetype 7, expert groups with 4), and
// chosen the business-opportunity receiver for business-item rooms.
// A stanza that did not come live works as well; what is read of it:
// - `to`: whose address a message the user wrote on another terminal went to;
// - `delay` (urn:xmpp:delay, or the legacy jabber:x:delay) stamp: the date,
//   now when absent;
// - the `x` children "jabber:x:vesko_devicetype" (device), "jabber:x:vesko_read"
//   value "1" (already read: never unread) and "jabber:x:vesko_active" (a
//   replay writes "0" so no sound plays).
// Everything runs on the engine's queue, one message at a time; a project
// step's `applyForToEndItem` reaches its observers on that queue.

#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/xmpp/Element.h"

class IMDBAction;

namespace messaging {
class XMPPDelegate;
}

namespace messaging::business {

// Posted for every stored project step, with the user info {"circleId",
// "state", "sybtype"}.
inline constexpr const char* kApplyForToEndItem = "applyForToEndItem";

class BusinessFlowMessages {
  public:
    using Stanza = xmpp::Element;

    // `center`: where applyForToEndItem goes; the default center when null.
    explicit BusinessFlowMessages(foundation::NotificationCenter* center = nullptr);

    void attach(const std::shared_ptr<XMPPDelegate>& engine) { engine_ = engine; }

    // Short process.
    void receiveTDExpand1002Message(const Stanza& message, const std::string& mode,
                                    const std::string& roomJid, const std::string& phoneJid,
                                    const std::string& messageId, const std::string& body);
    // Expert group; only subtype "52" writes the business item.
    void receiveTDExpand1003Message(const Stanza& message, const std::string& mode,
                                    const std::string& roomJid, const std::string& phoneJid,
                                    const std::string& messageId, const std::string& body);
    // Project: a task (subtype "6") or a stage (any other subtype).
    void receiveTDExpand1006Message(const Stanza& message, const std::string& mode,
                                    const std::string& roomJid, const std::string& phoneJid,
                                    const std::string& messageId, const std::string& body);
    // Business opportunity.
    void receiveTDExpand1006andGroupDorva7Message(const Stanza& message, const std::string& mode,
                                                  const std::string& roomJid,
                                                  const std::string& phoneJid,
                                                  const std::string& messageId,
                                                  const std::string& body);

  private:
    struct Incoming;
    Incoming begin(XMPPDelegate& engine, const Stanza& message, const std::string& mode,
                   const std::string& roomJid, const std::string& phoneJid);
    void countUnread(XMPPDelegate& engine, const Stanza& message, Incoming& in,
                     const std::string& mode, const std::string& messageId,
                     const std::string& badgeDirection);
    std::string rowHeight(XMPPDelegate& engine, const Incoming& in, const std::string& mode,
                          const std::string& style, const std::string& text,
                          const std::string& messageId);
    void alert(XMPPDelegate& engine, const Incoming& in, const std::string& mode,
               const std::string& text);
    // Writes the flow message's row; false when the store refused it or
    // could not write it (then the message is left to the server).
    bool keepRow(XMPPDelegate& engine, IMDBAction& store, const Incoming& in,
                 const std::string& mode, const std::string& roomJid,
                 const std::string& messageId, const std::string& text, const std::string& style,
                 const std::string& fromSide, const std::string& subtype,
                 const std::string& height);

    foundation::NotificationCenter* center_;
    std::weak_ptr<XMPPDelegate> engine_;
};

}  // namespace messaging::business
