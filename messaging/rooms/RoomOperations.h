#pragma once
// Entering and leaving rooms on the stream, and the configuration handshake
// of a room that a join has just created. Stateless: the handshake advances
// only on the stanzas that arrive.

#include <memory>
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
    // Asks for the configuration form: `from` is the room address with the
    // nickname as the creation presence gave it, `to` the own full address.
    void ConfigurationRoom(const std::string& from, const std::string& to);
    // Submits the form for the room node; `user` is the own node.
    void submitConfigurationInfo(const std::string& room, const std::string& user);

    // The stanzas as sent. `own` is the user's bare address, `room` the room's
    // address without nickname.
    static xmpp::Element joinPresence(const std::string& own, const std::string& room,
                                      const std::string& nick);
    static xmpp::Element leavePresence(const std::string& own, const std::string& room,
                                       const std::string& mobile);
    static xmpp::Element configurationRequest(const std::string& from, const std::string& to);
    static xmpp::Element configurationSubmission(const std::string& own, const std::string& room,
                                                 const std::string& roomName);

  private:
    std::weak_ptr<XMPPDelegate> engine_;
};

}  // namespace messaging::rooms
