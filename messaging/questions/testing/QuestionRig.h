#pragma once
// An engine over a real store (EngineRig) whose extensions are the question
// and business-flow themes alone, the stanzas a server relays, and a reader
// of whole store rows by column name.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "messaging/business/BusinessFlowMessages.h"
#include "messaging/questions/QuestionMessages.h"
#include "messaging/session/EngineExtensions.h"
#include "messaging/testing/EngineRig.h"
#include "platform/foundation/NotificationCenter.h"

namespace messaging::questions::testing {

class ThemeExtensions : public EngineExtensions {
  public:
    foundation::NotificationCenter center;
    questions::QuestionMessages questions;
    business::BusinessFlowMessages business{&center};

    void attachEngine(const std::shared_ptr<XMPPDelegate>& engine) override {
        questions.attach(engine);
        business.attach(engine);
    }
    void receiveTDExpand1001Message(const Stanza& message, const std::string& mode,
                                    const std::string& roomJid, const std::string& phoneJid,
                                    const std::string& messageId,
                                    const std::string& body) override {
        questions.receiveTDExpand1001Message(message, mode, roomJid, phoneJid, messageId, body);
    }
};

inline const std::string kExtendMarker = "m1_extend_msg@@@kovara-vesko@@@v1.0";

// A one-to-one stanza as the server relays it: stamped, with a device type.
inline xmpp::Element chatStanza(const std::string& from, const std::string& id,
                                const std::string& body, const std::string& to) {
    xmpp::Element m("message");
    m.setAttr("type", "chat").setAttr("from", from + "@kovara.local/android");
    m.setAttr("to", to + "@kovara.local/ios");
    m.setAttr("id", id);
    m.addChild(xmpp::Element("body").setText(body));
    m.addChild(xmpp::Element("delay", "urn:xmpp:delay")
                   .setAttr("from", "kovara.local")
                   .setAttr("stamp", "2026-01-05 17:30:00"));
    m.addChild(xmpp::Element("x", "jabber:x:vesko_devicetype").setAttr("value", "1"));
    return m;
}

// A room stanza from a member's occupant address.
inline xmpp::Element roomStanza(const std::string& room, const std::string& member,
                                const std::string& id, const std::string& body,
                                const std::string& to) {
    xmpp::Element m("message");
    m.setAttr("type", "groupchat")
        .setAttr("from", room + "@conference.kovara.local/" + member + "_android01");
    m.setAttr("to", to + "@kovara.local/ios");
    m.setAttr("id", id);
    m.addChild(xmpp::Element("body").setText(body));
    m.addChild(xmpp::Element("delay", "urn:xmpp:delay")
                   .setAttr("from", room + "@conference.kovara.local")
                   .setAttr("stamp", "2026-01-05 17:30:00"));
    m.addChild(xmpp::Element("x", "jabber:x:vesko_devicetype").setAttr("value", "1"));
    return m;
}

// The columns of the first row the statement yields (NULL as "<null>");
// empty when there is none.
inline std::vector<std::string> selectRow(IMDBAction& store, const std::string& sql,
                                          store::SqlArgs args = {}) {
    std::vector<std::string> columns;
    store.dbQueue().inDatabase([&](store::Database& db) {
        db.query(sql, std::move(args), [&](const store::Row& row) {
            for (int i = 0; i < row.columnCount(); ++i)
                columns.push_back(row.text(i).value_or("<null>"));
            return false;
        });
    });
    return columns;
}

inline std::int64_t countRows(IMDBAction& store, const std::string& sql, store::SqlArgs args = {}) {
    std::int64_t count = 0;
    store.dbQueue().inDatabase(
        [&](store::Database& db) { count = db.queryInt(sql, std::move(args)).value_or(0); });
    return count;
}

}  // namespace messaging::questions::testing
