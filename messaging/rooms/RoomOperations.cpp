#include "messaging/rooms/RoomOperations.h"

#include "messaging/session/XMPPDelegate.h"

namespace messaging::rooms {

using xmpp::Element;

namespace {

std::string ownAddress(XMPPDelegate& engine) {
    return engine.services().getUserMobile() + "@" + engine.services().getIMServer();
}

std::string roomAddress(XMPPDelegate& engine, const std::string& room) {
    return room + "@" + engine.conferenceHost();
}

}  // namespace

void RoomOperations::joinRoom(const std::string& room) {
    const auto engine = engine_.lock();
    if (!engine)
        return;
    auto& services = engine->services();
    // The nickname carries the resource, so each terminal of the user is a
    // member of its own; leaving uses the mobile number alone.
    const std::string nick = services.getUserMobile() + "_" + services.getIMResourceName();
    (void)engine->xmppStream().send(Element("presence")
                                        .setAttr("from", ownAddress(*engine))
                                        .setAttr("to", roomAddress(*engine, room) + "/" + nick)
                                        .addChild(Element("x", kMucNs)));
}

void RoomOperations::leaveRoom(const std::string& room) {
    const auto engine = engine_.lock();
    if (!engine)
        return;
    const std::string to = roomAddress(*engine, room) + "/" + engine->services().getUserMobile();
    (void)engine->xmppStream().send(Element("presence")
                                        .setAttr("from", ownAddress(*engine))
                                        .setAttr("to", to)
                                        .setAttr("type", "unavailable"));
}

void RoomOperations::ConfigurationRoom(const std::string& from, const std::string& to) {
    const auto engine = engine_.lock();
    if (!engine)
        return;
    (void)engine->xmppStream().send(Element("iq")
                                        .setAttr("from", to)
                                        .setAttr("id", XMPPDelegate::kGetRoomConfigurationId)
                                        .setAttr("to", from)
                                        .setAttr("type", "get")
                                        .addChild(Element("query", kMucOwnerNs)));
}

void RoomOperations::submitConfigurationInfo(const std::string& room, const std::string& user) {
    const auto engine = engine_.lock();
    if (!engine)
        return;
    auto& services = engine->services();
    auto field = [](const char* var, std::string value) {
        return Element("field")
            .setAttr("var", var)
            .addChild(Element("value").setText(std::move(value)));
    };
    Element form = Element("x", kDataFormNs).setAttr("type", "submit");
    form.addChild(field("FORM_TYPE", kRoomConfigNs));
    form.addChild(field("muc#roomconfig_roomname", services.localizedString(kNewRoomName)));
    form.addChild(field("muc#roomconfig_persistentroom", "1"));
    (void)engine->xmppStream().send(
        Element("iq")
            .setAttr("from", user + "@" + services.getIMServer())
            .setAttr("id", XMPPDelegate::kSubmitRoomConfigurationId)
            .setAttr("to", roomAddress(*engine, room))
            .setAttr("type", "set")
            .addChild(Element("query", kMucOwnerNs).addChild(std::move(form))));
}

}  // namespace messaging::rooms
