#pragma once
// Entering and leaving rooms on the stream, and the configuration handshake
// of a room that a join has just created. The handshake advances only on the
// stanzas that arrive; what is kept is which rooms the last sign-in entered,
// so that a room gone from the server is not made anew by it, and which
// rooms this app has entered at all, so that a room that only named the user
// a member (anyone may make a room) is not taken for one of the user's.

#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "platform/xmpp/Element.h"

namespace messaging {
class XMPPDelegate;
}

namespace messaging::rooms {

inline constexpr const char* kMucNs = "http://jabber.org/protocol/muc";
inline constexpr const char* kMucOwnerNs = "http://jabber.org/protocol/muc#owner";
inline constexpr const char* kDataFormNs = "jabber:x:data";
inline constexpr const char* kRoomConfigNs = "http://jabber.org/protocol/muc#roomconfig";
// Every room the user creates by joining gets this name and is kept.
inline constexpr const char* kNewRoomName = "一起来聊天";

class RoomOperations {
  public:
    void attach(const std::shared_ptr<XMPPDelegate>& engine) { engine_ = engine; }

    // Any thread; nothing is sent while the stream is down.
    void joinRoom(const std::string& room);
    void leaveRoom(const std::string& room);
    // Enters every room the store holds the user as a member of, all at once
    // (no join waits for another's answer). Each asks the room only for what
    // came since the room's newest stored message: whatever the server
    // accepted while the user was away reaches the user as the server's own
    // delivery, and the room's history is the spare way for the rest. A
    // room that the entry finds gone from the server (it comes back new, to
    // be configured) is left at once instead, and so ends again.
    void joinStoredRooms();
    // Asks the room for its configuration form: `from` is the room address
    // with the nickname as the creation presence gave it, `to` the own full
    // address. Only for a room of our conference host that this app entered
    // (not one the sign-in entered again: that one is left, so it ends),
    // under the app's own nick; the request goes to the room's own address.
    void ConfigurationRoom(const std::string& from, const std::string& to);
    // Submits the form for the room node; `user` is the own node. Only for
    // a room whose form this app asked for, once.
    void submitConfigurationInfo(const std::string& room, const std::string& user);
    // Whether this app has entered the room (and not left it) since it started.
    bool hasEntered(const std::string& room) const;

    // The stanzas as sent. `own` is the user's bare address, `room` the room's
    // address without nickname; `historySince` (UTC, "yyyy-MM-ddTHH:mm:ssZ")
    // limits the room's history to what came since, none: the room's default.
    static xmpp::Element joinPresence(const std::string& own, const std::string& room,
                                      const std::string& nick,
                                      const std::string& historySince = {});
    // The history limit for a room whose newest stored message is dated
    // `localDate` ("yyyy-MM-dd HH:mm:ss", the phone's time); empty when the
    // text is no such date.
    static std::string historySince(const std::string& localDate);
    static xmpp::Element leavePresence(const std::string& own, const std::string& room,
                                       const std::string& mobile);
    // `room` the room's own address, `own` the user's full address.
    static xmpp::Element configurationRequest(const std::string& room, const std::string& own);
    static xmpp::Element configurationSubmission(const std::string& own, const std::string& room,
                                                 const std::string& roomName);

  private:
    std::weak_ptr<XMPPDelegate> engine_;
    mutable std::mutex mutex_;
    // Rooms the last sign-in entered and no screen has joined since.
    std::set<std::string> enteredAtSignIn_;  // guarded by mutex_
    // Every room entered and not left since the app started.
    std::set<std::string> entered_;  // guarded by mutex_
    // Rooms whose configuration form was asked for and not yet submitted.
    std::set<std::string> configuring_;  // guarded by mutex_
};

}  // namespace messaging::rooms
