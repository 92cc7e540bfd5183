#pragma once
// The client of our Prosody module's admin API: the rooms Prosody has, the
// messages it carried, and injecting a message as if a user had sent it. Every
// call carries the shared secret in X-Kovara-Secret.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/foundation/Result.h"

namespace devserver {

struct RoomInfo {
    std::string jid;  // bare room JID
    std::string name;
    // Bare member JID and its affiliation ("owner", "admin", "member"...).
    std::vector<std::pair<std::string, std::string>> affiliations;
};

struct ArchivedMessage {
    std::string from;
    std::string to;
    std::string type;  // "chat" or "groupchat"
    std::string id;
    std::string body;
    std::int64_t stamp = 0;  // unix seconds
};

struct OutgoingMessage {
    std::string from;
    std::string to;
    std::string type = "chat";
    std::string id;
    std::string body;
    std::string xml;  // raw child elements after the body, may be empty
};

// Readers of the module's answers, tolerant of the two shapes a list may come
// in (a bare array or an object holding it) and strict about every entry.
foundation::Result<std::vector<RoomInfo>> parseRooms(const foundation::Json& reply);
foundation::Result<std::vector<ArchivedMessage>> parseArchive(const foundation::Json& reply);

class ProsodyAdmin {
  public:
    ProsodyAdmin(std::string baseUrl, std::string secret);

    bool configured() const { return !baseUrl_.empty(); }

    foundation::Result<std::vector<RoomInfo>> rooms() const;
    foundation::Result<std::vector<ArchivedMessage>> archive(std::string_view bareJid,
                                                             std::int64_t since) const;
    foundation::Status send(const OutgoingMessage& message) const;
    // User names with a session now.
    foundation::Result<std::vector<std::string>> online() const;
    // Records a member's affiliation to a room ("owner", "member", ...).
    foundation::Status setAffiliation(const std::string& roomJid, const std::string& userJid,
                                      const std::string& affiliation) const;
    // Sets a room's subject, which every occupant hears as it joins.
    foundation::Status setSubject(const std::string& roomJid, const std::string& subject) const;
    // Says `body` in the room as `nick`, as a member's message: stamped,
    // kept in the room's history and the archive, delivered to every member
    // present or absent. `id` may be empty (Prosody makes one).
    foundation::Status say(const std::string& roomJid, const std::string& nick,
                           const std::string& body, const std::string& id = {}) const;
    // Ends the room: it keeps its members and history, but no occupant may
    // speak in it any more (the server's notices still go out).
    foundation::Status endRoom(const std::string& roomJid) const;

    // Creates the messaging account, or sets its password when it exists.
    foundation::Status createUser(std::string_view username, std::string_view password) const;

  private:
    foundation::Result<foundation::Json> get(const std::string& pathAndQuery) const;
    foundation::Result<foundation::Json> post(const std::string& path,
                                              const foundation::Json& body) const;

    std::string baseUrl_;
    std::string secret_;
};

}  // namespace devserver
