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

Element RoomOperations::joinPresence(const std::string& own, const std::string& room,
                                     const std::string& nick) {
    return Element("presence")
        .setAttr("from", own)
        .setAttr("to", room + "/" + nick)
        .addChild(Element("x", kMucNs));
}

Element RoomOperations::leavePresence(const std::string& own, const std::string& room,
                                      const std::string& mobile) {
    return Element("presence")
        .setAttr("from", own)
        .setAttr("to", room + "/" + mobile)
        .setAttr("type", "unavailable");
}

Element RoomOperations::configurationRequest(const std::string& from, const std::string& to) {
    return Element("iq")
        .setAttr("from", to)
        .setAttr("id", XMPPDelegate::kGetRoomConfigurationId)
        .setAttr("to", from)
        .setAttr("type", "get")
        .addChild(Element("query", kMucOwnerNs));
}

Element RoomOperations::configurationSubmission(const std::string& own, const std::string& room,
                                                const std::string& roomName) {
    auto field = [](const char* var, std::string value) {
        return Element("field")
            .setAttr("var", var)
            .addChild(Element("value").setText(std::move(value)));
    };
    Element form = Element("x", kDataFormNs).setAttr("type", "submit");
    form.addChild(field("FORM_TYPE", kRoomConfigNs));
    form.addChild(field("muc#roomconfig_roomname", roomName));
    form.addChild(field("muc#roomconfig_persistentroom", "1"));
    return Element("iq")
        .setAttr("from", own)
        .setAttr("id", XMPPDelegate::kSubmitRoomConfigurationId)
        .setAttr("to", room)
        .setAttr("type", "set")
        .addChild(Element("query", kMucOwnerNs).addChild(std::move(form)));
}

void RoomOperations::joinRoom(const std::string& room) {
    const auto engine = engine_.lock();
    if (!engine)
        return;
    auto& services = engine->services();
    // The nickname carries the resource, so each terminal of the user is an
    // occupant of its own.
    const std::string nick = services.getUserMobile() + "_" + services.getIMResourceName();
    (void)engine->xmppStream().send(
        joinPresence(ownAddress(*engine), roomAddress(*engine, room), nick));
}

void RoomOperations::leaveRoom(const std::string& room) {
    const auto engine = engine_.lock();
    if (!engine)
        return;
    (void)engine->xmppStream().send(leavePresence(ownAddress(*engine), roomAddress(*engine, room),
                                                  engine->services().getUserMobile()));
}

void RoomOperations::ConfigurationRoom(const std::string& from, const std::string& to) {
    if (const auto engine = engine_.lock())
        (void)engine->xmppStream().send(configurationRequest(from, to));
}

void RoomOperations::submitConfigurationInfo(const std::string& room, const std::string& user) {
    const auto engine = engine_.lock();
    if (!engine)
        return;
    auto& services = engine->services();
    (void)engine->xmppStream().send(
        configurationSubmission(user + "@" + services.getIMServer(), roomAddress(*engine, room),
                                services.localizedString(kNewRoomName)));
}

}  // namespace messaging::rooms
