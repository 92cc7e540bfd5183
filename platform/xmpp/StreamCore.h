// The inside of xmpp::Stream, shared by the files that implement it:
// the handoff between the owner's threads and the I/O thread (Stream.cpp),
// the connection and its I/O thread (StreamConnection.cpp), why a
// sign-in failed (StreamFailure.cpp), reading what arrives
// (StreamReception.cpp), stream management (StreamManagement.cpp) and the
// keep-alive pings (StreamKeepAlive.cpp).
#pragma once

#include <strophe.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/xmpp/ExpatGuard.h"
#include "platform/xmpp/Stream.h"

namespace xmpp {

// Stanzas of one managed connection whose handlers have returned. Shared
// with the blocks on the engine queue, so a late block of an old connection
// counts for that connection only.
struct SmCounter {
    std::atomic<std::uint32_t> handled{0};
    // Set when the owner could not keep a stanza: the count stops there, so
    // the server keeps that stanza and every later one of this connection.
    std::atomic<bool> held{false};

    void count() {
        if (!held.load(std::memory_order_acquire))
            handled.fetch_add(1, std::memory_order_release);
    }
};

struct Stream::Core : std::enable_shared_from_this<Core>, detail::ReadObserver {
    struct Handlers {
        StateHandler state;
        StanzaHandler message;
        StanzaHandler presence;
        IqHandler iq;
        PingTimeoutHandler pingTimeout;
    };

    explicit Core(foundation::QueuePtr q);
    ~Core();

    static constexpr std::string_view kPingNs = "urn:xmpp:ping";
    static constexpr std::string_view kStanzaErrorNs = "urn:ietf:params:xml:ns:xmpp-stanzas";
    static constexpr const char* kSmNs = "urn:xmpp:sm:3";

    static bool isStanzaName(std::string_view name) {
        return name == "message" || name == "presence" || name == "iq";
    }

    // ---- shared between threads ------------------------------------------------

    const foundation::QueuePtr queue;
    std::atomic<bool> alive{true};
    int wakeFd = -1;
    std::thread io;

    // Work for the I/O thread: a task, or (without one) stanzas to write on
    // connection `gen`, already serialised.
    struct Command {
        std::function<void()> work;
        std::uint64_t gen = 0;
        std::string xml;
    };

    mutable std::mutex mutex;  // guards the fields down to the I/O-thread section
    std::shared_ptr<const Handlers> handlers;
    std::deque<Command> inbox;
    // Sends from received stanzas' handlers whose wake was put off, and
    // whether the I/O thread is owed one for them.
    int deferredSends = 0;
    bool wakeOwed = false;
    StreamState state = StreamState::Disconnected;
    std::uint64_t generation = 0;  // one per connect(); stale work compares it
    std::string boundJid;
    bool secured = false;
    bool managed = false;
    bool stopping = false;
    // The managed connection's count, for holdAcknowledgements().
    std::shared_ptr<SmCounter> liveCounter;
    // Ids of IQs whose result may be larger than a stanza, with its bound;
    // the oldest first.
    std::deque<std::pair<std::string, std::size_t>> largeResults;
    // The connection whose received stanzas no longer reach a handler.
    std::atomic<std::uint64_t> notTakingGen{0};

    template <typename F>
    void updateHandlers(F change) {
        std::lock_guard lock(mutex);
        auto next = std::make_shared<Handlers>(*handlers);
        change(*next);
        handlers = std::move(next);
    }

    std::shared_ptr<const Handlers> currentHandlers() const {
        std::lock_guard lock(mutex);
        return handlers;
    }

    // Hands work to the I/O thread; dropped once the stream is shutting down.
    void post(std::function<void()> work);
    void wake() const;

    // Runs `fn` with the handlers on the engine queue, unless the stream is gone.
    template <typename F>
    void deliver(F fn) {
        queue->async([self = shared_from_this(), fn = std::move(fn)]() mutable {
            if (!self->alive.load())
                return;
            fn(*self->currentHandlers());
        });
    }

    // Received stanzas handed to the engine queue whose handlers have not
    // returned yet; the stream whose handler runs on this thread.
    std::atomic<int> stanzasQueued{0};
    static thread_local const Core* handlingFor;

    // Delivers a received stanza; its handler's sends may be batched.
    template <typename F>
    void deliverStanza(F fn) {
        stanzasQueued.fetch_add(1, std::memory_order_relaxed);
        deliver([self = shared_from_this(), fn = std::move(fn),
                 gen = connGen](const Handlers& h) mutable {
            // Left to the server (stopTakingStanzas): neither handled nor counted.
            if (self->notTakingGen.load(std::memory_order_acquire) != gen) {
                const Core* outer = std::exchange(handlingFor, self.get());
                fn(h);
                handlingFor = outer;
            }
            self->stanzaHandled();
        });
    }

    // The last queued stanza handled: what its handlers sent goes now.
    void stanzaHandled();
    void deliverState(StreamState s, foundation::Status why);
    foundation::Status send(const Element& stanza);
    foundation::Status sendAwaitingLargeResult(const Element& iq, std::size_t resultBytes);
    // The bound of an awaited result, and whether it was one; forgotten when `forget`.
    std::size_t largeResultBound(std::string_view id, bool forget);
    void answerUnhandledIq(const Element& iq);
    // Moves to Disconnected once per connection attempt and tells the owner.
    void finish(std::uint64_t gen, foundation::Status why);
    void forgetLargeResult(std::string_view id) { (void)largeResultBound(id, true); }

    // ---- I/O thread only ------------------------------------------------------------

    xmpp_ctx_t* ctx = nullptr;
    xmpp_conn_t* conn = nullptr;
    xmpp_log_t log{nullptr, nullptr};
    std::uint64_t connGen = 0;
    StreamConfig config;
    std::string jid;
    int sock = -1;
    bool tcpPending = false;
    bool everConnected = false;
    bool swallowSignInResult = false;
    bool userClosing = false;
    bool releasing = false;
    foundation::Status failure;  // why sign-in failed, as far as libstrophe's log told us
    // Why the stream was refused while reading it, and whether it is closing for it.
    foundation::Status readFailure;
    bool closingRefused = false;

    // Stream management of the current connection.
    bool smOffered = false;  // the server's features named it
    bool smOn = false;       // the server answered <enabled/>
    std::shared_ptr<SmCounter> smCounter;

    std::shared_ptr<foundation::Clock> clock;
    foundation::Clock::Token pingToken = 0;
    foundation::Clock::Token pingTimeoutToken = 0;
    std::string pingId;
    std::uint64_t pingCounter = 0;
    // Whether a stanza came since the outstanding ping went out: a server
    // still delivering a backlog answers the ping only after it.
    bool heardSincePing = false;
    foundation::Clock::TimePoint pingDeadline{};

    static thread_local Core* ioCore;

    void run();
    void runInbox();
    bool inboxPending() const;
    // Lets libstrophe write what is queued and read what has arrived, until
    // the socket has been quiet for a few passes.
    void pump();
    // One turn of libstrophe's loop; sign-ins take turns across streams.
    void runStrophe(unsigned long timeoutMs);
    void waitForEvents();
    int connectedTickMs() const;
    void releaseConnection();
    void shutdownConnection();
    void open(StreamConfig cfg, std::string fullJid, std::shared_ptr<foundation::Clock> clk,
              std::uint64_t gen);
    void close(std::uint64_t gen);
    void writeRaw(std::uint64_t gen, const std::string& xml);
    void connected();

    // ---- why a connection failed ---------------------------------------------------

    foundation::Status classifyDisconnect(int error, const xmpp_stream_error_t* streamError) const;
    // libstrophe reports a refused connection, refused credentials and a
    // failed TLS handshake all as a plain disconnect with error 0; only its
    // log tells them apart. Read while signing in, switched off afterwards.
    void noteLog(xmpp_log_level_t, std::string_view area, std::string_view msg);

    // ---- reading what arrives --------------------------------------------------------

    void receive(xmpp_stanza_t* raw);

    // ---- what the guard in front of the parser reports ---------------------------------

    void stanzaDropped(std::string_view name, std::string_view) override;
    std::size_t resultBound(std::string_view id) override;
    void resultDropped(std::string_view id, std::string_view why) override;
    void streamRefused(const std::string& why) override;
    // libstrophe answers a parse error with a stream error but keeps the
    // connection and feeds every later read to the failed parser: the stream
    // ends here instead, and reading stops at once.
    void closeIfRefused();

    // ---- stream management ------------------------------------------------------------

    // A stanza handled on the I/O thread counts once those before it, still
    // on the engine queue, have been handled.
    void countHandled(const std::shared_ptr<SmCounter>& counter);
    void smElement(xmpp_stanza_t* raw);
    void sendAck(std::uint64_t gen, const std::shared_ptr<SmCounter>& counter);

    // ---- keep-alive pings ------------------------------------------------------------

    void schedulePing();
    void sendPing(std::uint64_t gen);
    void awaitPingAnswer(std::uint64_t gen, foundation::Clock::TimePoint from);
    void pingAnswered();
    void pingExpired(std::uint64_t gen, const std::string& id);
    void stopPing();

    // ---- libstrophe callbacks (all on the I/O thread) -------------------------------

    static void onConnEvent(xmpp_conn_t* c, xmpp_conn_event_t event, int error,
                            xmpp_stream_error_t* streamError, void* userdata);
    template <int Kind>
    static int onStanza(xmpp_conn_t*, xmpp_stanza_t* stanza, void* userdata);
    static int onSm(xmpp_conn_t*, xmpp_stanza_t* stanza, void* userdata);
    static void onLog(void* userdata, xmpp_log_level_t level, const char* area, const char* msg);
    static int onSocket(xmpp_conn_t*, void* sockPtr);
    static int onCertFail(const xmpp_tlscert_t*, const char* const errormsg);
};

}  // namespace xmpp
