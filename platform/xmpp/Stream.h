#pragma once
// The XMPP client stream: TCP to a configured host and port, StartTLS to a
// certificate it verifies (a server without TLS, or whose certificate does
// not verify, gets no credential), SASL, resource binding, stanzas in and out, XEP-0199
// pings, and state callbacks from which the messaging engine builds its
// reconnection. libstrophe does the protocol; this class owns its threading.
//
// Threads
// - libstrophe is not thread-safe, so one private I/O thread owns its context
//   and connection and is the only thread that ever calls into it. It sleeps
//   in poll() on the socket and on an eventfd; other threads wake it through
//   the eventfd after putting a command (connect, send, disconnect, ping) in
//   its inbox. No thread ever waits for the I/O thread.
// - Everything the owner hears runs on the engine queue given to the
//   constructor: state changes, then each received message, presence and IQ
//   as one block per stanza, in arrival order. Reception is therefore one
//   stanza at a time on that queue, and a handler may call send() or
//   disconnect() from inside it.
// - connect(), disconnect(), send() and the state accessors may be called
//   from any thread. Stanzas queued back to back leave in one write (one TLS
//   record, one read for the server). What a handler sends while more
//   received stanzas wait on the engine queue (a burst's receipts) wakes the
//   I/O thread only once those are handled or a few dozen sends have
//   gathered, so a burst is answered in a few writes, not one per stanza.
// - Ping timers run on the current foundation::Clock (taken at connect()), so
//   tests move them with a VirtualClock; libstrophe's own short protocol
//   timers (connect and disconnect time-outs) run on the I/O thread.
//
// Reading
// - What the server sends passes a StreamGuard before libstrophe's parser
//   (ExpatGuard.h says how it gets there): a stanza beyond 256 KiB, 64
//   attributes on an element or 32 levels is skipped as it comes and the
//   stream goes on; a DTD, comment or processing instruction (where entities
//   would be declared), or XML the parser refuses, ends the stream at once
//   with kStreamRefused. Reading costs time linear in what was sent.
//
// Stream management (XEP-0198)
// - Enabled right after sign-in when the server offers it. The stream runs
//   the acknowledgements itself rather than through libstrophe, whose own
//   count takes a stanza as handled the moment it is parsed: here a stanza
//   counts as handled only once the owner's handler for it has returned on
//   the engine queue, so what the server hears acknowledged has been dealt
//   with (the message store writes inside the handler). A server's <r/> is
//   answered once everything received before it has been handled.
// - What the server sent and never heard acknowledged it keeps (Prosody puts
//   it in offline storage when the session ends) and delivers again at the
//   next sign-in; the owner refuses repeats by message id.
// - A stanza the guard skipped counts as handled too, so a server that
//   keeps it is told so and never sends it again.
// - stopTakingStanzas() (the app's exit) leaves what was received but not
//   yet handled unhandled and unacknowledged: the server keeps it, and the
//   exit does not wait for a backlog of arrivals to be handled first.
// - No resumption: libstrophe binds a resource before a resume could be
//   asked for, and a server refuses to resume a session after binding. A
//   new sign-in with the same resource replaces the old session instead.
// - Server pings are answered on the I/O thread and never reach the owner;
//   get and set IQs that no handler claims are answered with
//   service-unavailable.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Result.h"
#include "platform/xmpp/Element.h"
#include "platform/xmpp/Jid.h"

namespace xmpp {

struct StreamConfig {
    std::string host;  // connection host; no DNS SRV lookup is made
    std::uint16_t port = 4222;
    std::string domain;  // JID domain; the host when empty
    std::string user;    // JID node
    std::string password;
    std::string resource;

    // The server's certificate must chain to the CA in `caFile` (PEM), or to
    // the system's trust store when that is empty, and name the JID domain;
    // one that does not ends the attempt before authentication with
    // kStreamCertificateRefused. There is no way to trust any certificate.
    std::string caFile;
    // No credential leaves without TLS: a server that offers no StartTLS
    // ends the attempt before authentication with kStreamTlsNotOffered.
    // Off only for a test's own plain server on loopback.
    bool requireTls = true;

    // XEP-0199 keep-alive pings to the server; zero interval switches them off.
    foundation::Clock::Duration pingInterval = std::chrono::seconds(60);
    foundation::Clock::Duration pingTimeout = std::chrono::seconds(10);
    // TCP keep-alive: idle time before the first probe; zero switches it off.
    std::chrono::seconds tcpKeepAlive{120};

    // XEP-0198 acknowledgements when the server offers them.
    bool streamManagement = true;
};

enum class StreamState { Disconnected, Connecting, Connected, Disconnecting };
const char* toString(StreamState state);

// Codes of the Status values this stream reports.
enum StreamErrorCode : int {
    kStreamInvalidConfig = 1001,
    kStreamNotConnected = 1002,
    kStreamBusy = 1003,            // connect() while connecting or connected
    kStreamConnectFailed = 1004,   // TCP connect failed (refused, unreachable, time-out)
    kStreamAuthFailed = 1005,      // the server refused the credentials
    kStreamTlsFailed = 1006,       // TLS handshake or certificate refused
    kStreamServerError = 1007,     // the server closed the stream with a stream error
    kStreamConnectionLost = 1008,  // the connection broke while established
    kStreamInvalidStanza = 1009,   // send() of an element that is no stanza
    kStreamRefused = 1010,         // what the server sent broke XMPP's rules; the stream was closed
    kStreamTlsNotOffered = 1011,   // the server offers no TLS; nothing was authenticated
    kStreamCertificateRefused = 1012,  // the server's certificate did not verify; nothing was sent
};

class Stream {
  public:
    using StateHandler = std::function<void(StreamState state, const foundation::Status& why)>;
    using StanzaHandler = std::function<void(const Element& stanza)>;
    // Returns true when the IQ was handled; an unhandled get or set IQ is
    // answered with an error.
    using IqHandler = std::function<bool(const Element& iq)>;
    using PingTimeoutHandler = std::function<void()>;

    explicit Stream(foundation::QueuePtr engineQueue);
    ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // Handlers are read when an event is delivered; set them before connect().
    void setStateHandler(StateHandler handler);
    void setMessageHandler(StanzaHandler handler);
    void setPresenceHandler(StanzaHandler handler);
    void setIqHandler(IqHandler handler);
    void setPingTimeoutHandler(PingTimeoutHandler handler);

    // Starts connecting with `config`. An error means nothing was started
    // (invalid configuration, or the stream is not disconnected); otherwise
    // the state handler hears Connecting, then Connected or Disconnected.
    foundation::Status connect(StreamConfig config);
    // Closes the stream; the state handler hears Disconnected with an ok
    // status. Harmless when already disconnected.
    void disconnect();

    // Queues a stanza for sending. An error when the stream is not connected
    // (nothing is queued for later) or the element is no stanza.
    foundation::Status send(Element stanza);
    // Queues an IQ whose result may be larger than a stanza's bound, up to
    // `resultBytes` (a whole roster). Should the result be skipped all the
    // same, the IQ handler hears an error IQ with its id instead (no from,
    // condition resource-constraint), so the asker learns it never came.
    foundation::Status sendAwaitingLargeResult(Element iq, std::size_t resultBytes);

    StreamState state() const;
    bool isDisconnected() const { return state() == StreamState::Disconnected; }
    // The full JID the server bound, or empty while not connected.
    std::string boundJid() const;
    bool isSecured() const;
    // Whether the server enabled stream management on this connection.
    bool isStreamManaged() const;
    // Called from a handler that could not keep its stanza: neither it nor
    // anything after it on this connection is acknowledged, so the server
    // keeps them all and delivers them again once the session has ended.
    // Nothing to do without stream management.
    void holdAcknowledgements();
    // From now on no received stanza of this connection reaches a handler,
    // those already received but not yet handled included, and none of them
    // is acknowledged: the server keeps them and delivers them again once
    // the session has ended. Without stream management nothing would keep
    // them, so they are still handled.
    void stopTakingStanzas();

  private:
    struct Core;
    std::shared_ptr<Core> core_;
};

}  // namespace xmpp
