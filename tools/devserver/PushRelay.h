#pragma once
// The phone's push service as the test double plays it. A device asks for
// its token (POST /push/register {"device": id}: the same token for the same
// device, 64 hexadecimal digits); a running app keeps a long poll open
// (GET /push/poll?token=&wait=<s>, answered as soon as payloads wait, else
// after `wait` seconds with none). The operator's side delivers through the
// control API: POST /_control/push?token=<token> (or ?phone=<mobile>, the
// number whose push-token report named the token) with the payload, a JSON
// object of at most kMaxPayloadBytes as on the real service. Undelivered
// payloads wait, the newest kMaxQueued per token. GET /_control/push lists
// the devices, their tokens and numbers.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Json.h"

namespace httplib {
class Server;
}

namespace devserver {

struct ServerContext;

class PushRelay {
  public:
    static constexpr std::size_t kMaxPayloadBytes = 4096;
    static constexpr std::size_t kMaxQueued = 100;
    static constexpr std::size_t kMaxDevices = 10000;
    static constexpr int kMaxWaitSeconds = 25;
    // Long polls held at once; the server's workers serve everyone else.
    static constexpr int kMaxWaitingPolls = 8;

    // The device's token, made on first asking; nothing for an unusable id
    // or when kMaxDevices are known.
    std::optional<std::string> registerDevice(std::string_view device);
    // The push-token report: `phone`'s device holds `token`.
    void reportToken(std::string_view phone, std::string_view token);
    std::optional<std::string> tokenOfPhone(std::string_view phone) const;
    bool isToken(std::string_view token) const;

    // Queues a payload for a known token; false otherwise.
    bool deliver(std::string_view token, foundation::Json payload);
    // Waits up to `waitSeconds` for payloads and takes them all; nothing for
    // an unknown token, an empty list when none came (or too many wait).
    std::optional<std::vector<foundation::Json>> poll(std::string_view token, int waitSeconds);

    foundation::Json devices() const;
    // Ends every waiting poll (the server stops).
    void shutdown();
    void clear();

  private:
    struct Device {
        std::string device;
        std::string phone;
        std::deque<foundation::Json> queued;
    };
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::map<std::string, Device, std::less<>> byToken_;
    std::map<std::string, std::string, std::less<>> tokenOfDevice_;
    int waiting_ = 0;
    bool shutdown_ = false;
};

void addPushRoutes(httplib::Server& http, ServerContext& context);

}  // namespace devserver
