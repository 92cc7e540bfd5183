#pragma once
// A bare XMPP client for integration tests, on libstrophe: signs in over
// StartTLS with the stack's CA, sends raw stanzas and collects what arrives,
// so a test can speak to Prosody without the app's messaging engine.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Result.h"
#include "tests/integration/StackFixture.h"

namespace integration {

// A received element with its attributes, text and child elements.
struct Element {
    std::string name;
    std::string ns;
    std::string text;
    std::map<std::string, std::string> attrs;
    std::vector<Element> children;
    std::string xml;  // the whole stanza as it arrived; top level only

    std::string attr(const std::string& key) const;
    // The first child with this name (and namespace, when given).
    const Element* child(const std::string& childName, const std::string& childNs = "") const;
    std::string childText(const std::string& childName) const;
};

// Escapes text for use inside XML text or attribute values.
std::string xmlEscape(const std::string& text);

class XmppTestClient {
  public:
    using Match = std::function<bool(const Element&)>;

    explicit XmppTestClient(const StackInfo& stack);
    ~XmppTestClient();
    XmppTestClient(const XmppTestClient&) = delete;
    XmppTestClient& operator=(const XmppTestClient&) = delete;

    // Signs in and, when asked, sends the initial presence.
    foundation::Status connect(const std::string& username, const std::string& password,
                               const std::string& resource = "test", bool sendPresence = true);
    void disconnect();

    // Queues a raw stanza for the connection's thread.
    void send(std::string xml);

    // Takes the first stanza, received or still to come, that matches.
    std::optional<Element> waitFor(const Match& match,
                                   std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // Pings the server and waits for the answer; whatever the server sent this
    // session before it is received by then.
    foundation::Status sync();
    // Whether a stanza that matches has arrived and is not yet taken.
    bool hasReceived(const Match& match) const;

    // Whether the connection is up: false once the server closed it or it
    // failed (what it received before is still there to take).
    bool connected() const;
    bool secured() const;
    std::string boundJid() const;
    std::string bareJid() const;

  private:
    struct Native;
    void loop();

    const StackInfo& stack_;
    std::unique_ptr<Native> native_;
    std::thread thread_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Element> received_;
    std::vector<std::string> outgoing_;
    enum class State { Idle, Connecting, Connected, Failed, Closed } state_ = State::Idle;
    bool stop_ = false;
    bool secured_ = false;
    bool sendPresence_ = true;
    std::string boundJid_;
    int nextSync_ = 0;
};

}  // namespace integration
