#pragma once
// Calls of the admin API that our Prosody module serves on the stack's
// loopback HTTP port (users, injected messages, rooms, archive).

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Result.h"
#include "tests/integration/StackFixture.h"

namespace integration {

struct HttpReply {
    int status = 0;
    std::string body;

    // The body as JSON; a discarded value when it does not parse.
    nlohmann::json json() const;
};

class AdminApi {
  public:
    explicit AdminApi(const StackInfo& stack) : AdminApi(stack, stack.adminSecret) {}
    // A client that presents another secret (nullopt: none at all).
    AdminApi(const StackInfo& stack, std::optional<std::string> secret)
        : base_(stack.prosodyAdmin), secret_(std::move(secret)) {}

    foundation::Result<HttpReply> get(const std::string& path) const;
    foundation::Result<HttpReply> post(const std::string& path, const std::string& body) const;
    foundation::Result<HttpReply> post(const std::string& path, const nlohmann::json& body) const {
        return post(path, body.dump());
    }
    foundation::Result<HttpReply> del(const std::string& path) const;

    // The common calls; each fails the result unless the server said "0".
    foundation::Status createUser(const std::string& username, const std::string& password) const;
    foundation::Status send(const nlohmann::json& message) const;
    // The bare addresses of the room's occupants (the room's full JID);
    // nothing when the room is not listed or the server did not answer.
    std::optional<std::vector<std::string>> occupants(const std::string& roomJid) const;
    // How many occupants the server counts in the room, the same way.
    std::optional<std::size_t> occupantCount(const std::string& roomJid) const;
    // A user's affiliation to a room, as the room service records it
    // ("owner", "member", "none"); makes the room when it has none yet.
    foundation::Status setAffiliation(const std::string& roomJid, const std::string& userJid,
                                      const std::string& affiliation) const;

  private:
    foundation::Result<HttpReply> request(const std::string& method, const std::string& path,
                                          const std::string& body) const;

    std::string base_;
    std::optional<std::string> secret_;
};

}  // namespace integration
