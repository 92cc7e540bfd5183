#include "messaging/rooms/RoomOperations.h"

#include <algorithm>
#include <map>
#include <set>

#include "messaging/rooms/RoomInvitations.h"
#include "messaging/session/XMPPDelegate.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/JsonText.h"
#include "platform/xmpp/Jid.h"
#include "store/messages/IMDBAction.h"

namespace messaging::rooms {

using xmpp::Element;

namespace {

std::string ownAddress(XMPPDelegate& engine) {
    return engine.services().getUserMobile() + "@" + engine.services().getIMServer();
}

std::string roomAddress(XMPPDelegate& engine, const std::string& room) {
    return room + "@" + engine.conferenceHost();
}

// The nickname carries the resource, so each terminal of the user is an
// occupant of its own.
std::string joinNick(XMPPDelegate& engine) {
    return engine.services().getUserMobile() + "_" + engine.services().getIMResourceName();
}

}  // namespace

Element RoomOperations::joinPresence(const std::string& own, const std::string& room,
                                     const std::string& nick, const std::string& historySince) {
    Element muc("x", kMucNs);
    if (!historySince.empty())
        muc.addChild(Element("history").setAttr("since", historySince));
    return Element("presence")
        .setAttr("from", own)
        .setAttr("to", room + "/" + nick)
        .addChild(std::move(muc));
}

std::string RoomOperations::historySince(const std::string& localDate) {
    const auto date = foundation::parseDate(localDate, "yyyy-MM-dd HH:mm:ss");
    if (!date.isOk())
        return {};
    return foundation::formatDate(*date, "yyyy-MM-dd'T'HH:mm:ss'Z'", foundation::TimeZone::utc());
}

Element RoomOperations::leavePresence(const std::string& own, const std::string& room,
                                      const std::string& mobile) {
    return Element("presence")
        .setAttr("from", own)
        .setAttr("to", room + "/" + mobile)
        .setAttr("type", "unavailable");
}

Element RoomOperations::configurationRequest(const std::string& room, const std::string& own) {
    return Element("iq")
        .setAttr("from", own)
        .setAttr("id", XMPPDelegate::kGetRoomConfigurationId)
        .setAttr("to", room)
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
    {
        // Asked for by a screen: a new room is made and configured.
        std::lock_guard lock(mutex_);
        enteredAtSignIn_.erase(room);
        entered_.insert(room);
    }
    (void)engine->xmppStream().send(
        joinPresence(ownAddress(*engine), roomAddress(*engine, room), joinNick(*engine)));
}

void RoomOperations::joinStoredRooms() {
    const auto engine = engine_.lock();
    const auto store = engine ? engine->store() : nullptr;
    if (!store)
        return;
    const auto rooms = store->getAllRoomJid(engine->services().getUserMobile());
    if (rooms.empty())
        return;
    // One read for every room's newest date: the conversation rows.
    const foundation::Json conversations = store->getAllJidForTable1();
    const std::string own = ownAddress(*engine);
    const std::string nick = joinNick(*engine);
    std::map<std::string, std::string> newest;
    for (const auto& room : rooms) {
        const auto row = conversations.find(room);
        newest[room] = row == conversations.end() ? std::string()
                                                  : foundation::jsonMemberTextOr(*row, "Date");
    }
    // The most recently active first: of one inviter's rooms beyond the
    // bound, those the user heard from least stay unentered.
    std::vector<std::string> byActivity;
    for (const auto& entry : newest)
        byActivity.push_back(entry.first);
    std::stable_sort(byActivity.begin(), byActivity.end(),
                     [&](const std::string& a, const std::string& b) {
                         return newest[a] > newest[b];
                     });
    const auto within = roomsWithinInvitationBound(byActivity, store->getAllRoomRecordsInTable4());
    const std::set<std::string> joined(within.begin(), within.end());
    {
        std::lock_guard lock(mutex_);
        enteredAtSignIn_ = joined;
        entered_.insert(joined.begin(), joined.end());
    }
    for (const auto& room : joined) {
        const std::string& date = newest[room];
        const std::string since = date.empty() ? std::string() : historySince(date);
        (void)engine->xmppStream().send(
            joinPresence(own, roomAddress(*engine, room), nick, since));
    }
}

void RoomOperations::leaveRoom(const std::string& room) {
    const auto engine = engine_.lock();
    if (!engine)
        return;
    {
        std::lock_guard lock(mutex_);
        entered_.erase(room);
        configuring_.erase(room);
    }
    (void)engine->xmppStream().send(leavePresence(ownAddress(*engine), roomAddress(*engine, room),
                                                  engine->services().getUserMobile()));
}

bool RoomOperations::hasEntered(const std::string& room) const {
    std::lock_guard lock(mutex_);
    return entered_.count(room) > 0;
}

void RoomOperations::ConfigurationRoom(const std::string& from, const std::string& to) {
    const auto engine = engine_.lock();
    if (!engine)
        return;
    // Only the room itself says it was made, to its own occupant: a room of
    // our conference host that this app entered, under the app's own nick.
    // Anyone may send a presence with that status from anywhere.
    const auto occupant = xmpp::Jid::parse(from);
    const auto host = xmpp::Jid::parse(engine->conferenceHost());
    if (!occupant.isOk() || !host.isOk() || !host->node().empty() ||
        occupant->domain() != host->domain() || occupant->node().empty())
        return;
    const auto nick = xmpp::Jid::parse(occupant->bareString() + "/" + joinNick(*engine));
    if (!nick.isOk() || *nick != *occupant)
        return;
    const std::string room = occupant->node();
    bool gone = false;
    {
        std::lock_guard lock(mutex_);
        if (!entered_.count(room))
            return;
        gone = enteredAtSignIn_.erase(room) > 0;
        if (!gone)
            configuring_.insert(room);
    }
    if (gone) {
        // Dissolved while the user was away: leaving the new, unconfigured
        // room ends it; the server's notice removes it from the phone.
        leaveRoom(room);
        return;
    }
    // The owner's configuration goes to the room's own address; sent to an
    // occupant's, the room would hand it to that occupant.
    (void)engine->xmppStream().send(configurationRequest(occupant->bareString(), to));
}

void RoomOperations::submitConfigurationInfo(const std::string& room, const std::string& user) {
    const auto engine = engine_.lock();
    if (!engine)
        return;
    {
        // Only the room this app asked to configure, once.
        std::lock_guard lock(mutex_);
        if (configuring_.erase(room) == 0)
            return;
    }
    auto& services = engine->services();
    (void)engine->xmppStream().send(
        configurationSubmission(user + "@" + services.getIMServer(), roomAddress(*engine, room),
                                services.localizedString(kNewRoomName)));
}

}  // namespace messaging::rooms
