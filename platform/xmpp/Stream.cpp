#include "platform/xmpp/Stream.h"

#include "platform/xmpp/ExpatGuard.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <strophe.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace xmpp {

namespace {

using foundation::Status;

constexpr std::string_view kPingNs = "urn:xmpp:ping";
constexpr std::string_view kStanzaErrorNs = "urn:ietf:params:xml:ns:xmpp-stanzas";
constexpr const char* kSmNs = "urn:xmpp:sm:3";

// libstrophe reads at most 4 KiB per pass, and a TLS record holds up to
// 16 KiB: after the socket was last readable, this many quiet passes make
// sure nothing is left behind in the TLS buffer.
constexpr int kDrainPasses = 5;
// How often libstrophe's own protocol timers (connect, handshake and
// disconnect time-outs) get a chance to run while they can be armed. Once
// connected it has none (its stream management is off, pings and keep-alive
// are ours): the thread then sleeps until the socket, the inbox or, as a
// safety net, the keep-alive period wakes it.
constexpr int kTickNegotiatingMs = 50;
// Received stanzas deeper than this are dropped rather than copied.
constexpr int kMaxStanzaDepth = 32;
// At shutdown, how long the closing handshake may take.
constexpr auto kShutdownGrace = std::chrono::milliseconds(250);
// Stanzas queued back to back leave in one write (one TLS record, one read
// for the server) up to this size, a TLS record's payload.
constexpr std::size_t kMaxCoalescedWrite = 16 * 1024;
// While the engine queue still holds received stanzas, what their handlers
// send (receipts) waits for the I/O thread's next wake, at most this many
// stanzas: a burst then leaves in a few writes rather than one per stanza.
constexpr int kMaxDeferredSends = 32;
// Results awaited with a bound of their own, per connection.
constexpr std::size_t kMaxLargeResults = 8;

// A write to a socket the server has closed raises SIGPIPE, whose default
// action ends the process. The I/O thread keeps it blocked, so the write
// fails with EPIPE instead, and takes back what became pending.
void blockSigpipe() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void consumePendingSigpipe() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    const timespec none{0, 0};
    while (sigtimedwait(&set, nullptr, &none) == SIGPIPE) {
    }
}

void initStrophe() {
    static std::once_flag once;
    std::call_once(once, [] { xmpp_initialize(); });
}

const char* streamErrorName(xmpp_error_type_t type) {
    switch (type) {
        case XMPP_SE_BAD_FORMAT:
            return "bad-format";
        case XMPP_SE_BAD_NS_PREFIX:
            return "bad-namespace-prefix";
        case XMPP_SE_CONFLICT:
            return "conflict";
        case XMPP_SE_CONN_TIMEOUT:
            return "connection-timeout";
        case XMPP_SE_HOST_GONE:
            return "host-gone";
        case XMPP_SE_HOST_UNKNOWN:
            return "host-unknown";
        case XMPP_SE_IMPROPER_ADDR:
            return "improper-addressing";
        case XMPP_SE_INTERNAL_SERVER_ERROR:
            return "internal-server-error";
        case XMPP_SE_INVALID_FROM:
            return "invalid-from";
        case XMPP_SE_INVALID_ID:
            return "invalid-id";
        case XMPP_SE_INVALID_NS:
            return "invalid-namespace";
        case XMPP_SE_INVALID_XML:
            return "invalid-xml";
        case XMPP_SE_NOT_AUTHORIZED:
            return "not-authorized";
        case XMPP_SE_POLICY_VIOLATION:
            return "policy-violation";
        case XMPP_SE_REMOTE_CONN_FAILED:
            return "remote-connection-failed";
        case XMPP_SE_RESOURCE_CONSTRAINT:
            return "resource-constraint";
        case XMPP_SE_RESTRICTED_XML:
            return "restricted-xml";
        case XMPP_SE_SEE_OTHER_HOST:
            return "see-other-host";
        case XMPP_SE_SYSTEM_SHUTDOWN:
            return "system-shutdown";
        case XMPP_SE_UNDEFINED_CONDITION:
            return "undefined-condition";
        case XMPP_SE_UNSUPPORTED_ENCODING:
            return "unsupported-encoding";
        case XMPP_SE_UNSUPPORTED_STANZA_TYPE:
            return "unsupported-stanza-type";
        case XMPP_SE_UNSUPPORTED_VERSION:
            return "unsupported-version";
        case XMPP_SE_XML_NOT_WELL_FORMED:
            return "xml-not-well-formed";
    }
    return "unknown";
}

// Copies a received libstrophe stanza into our Element; false when it nests
// deeper than we accept.
bool fromStrophe(xmpp_stanza_t* s, std::string_view parentNs, int depth, Element& out) {
    if (depth > kMaxStanzaDepth)
        return false;
    const char* name = xmpp_stanza_get_name(s);
    const char* nsRaw = xmpp_stanza_get_ns(s);
    const std::string_view ns = nsRaw ? nsRaw : "";
    out = Element(name ? name : "", ns == parentNs ? std::string() : std::string(ns));

    const int count = xmpp_stanza_get_attribute_count(s);
    if (count > 0) {
        std::vector<const char*> pairs(static_cast<std::size_t>(count) * 2);
        const int filled = xmpp_stanza_get_attributes(s, pairs.data(), count * 2);
        for (int i = 0; i + 1 < filled; i += 2) {
            if (!pairs[i] || !pairs[i + 1] || std::strcmp(pairs[i], "xmlns") == 0)
                continue;
            out.setAttr(pairs[i], pairs[i + 1]);
        }
    }

    const std::string_view childParentNs = ns.empty() ? parentNs : ns;
    std::string text;
    for (xmpp_stanza_t* c = xmpp_stanza_get_children(s); c; c = xmpp_stanza_get_next(c)) {
        if (xmpp_stanza_is_text(c)) {
            if (const char* t = xmpp_stanza_get_text_ptr(c))
                text.append(t);
        } else if (xmpp_stanza_is_tag(c)) {
            Element child;
            if (!fromStrophe(c, childParentNs, depth + 1, child))
                return false;
            out.addChild(std::move(child));
        }
    }
    out.setText(std::move(text));
    return true;
}

bool isStanzaName(std::string_view name) {
    return name == "message" || name == "presence" || name == "iq";
}

}  // namespace

const char* toString(StreamState state) {
    switch (state) {
        case StreamState::Disconnected:
            return "disconnected";
        case StreamState::Connecting:
            return "connecting";
        case StreamState::Connected:
            return "connected";
        case StreamState::Disconnecting:
            return "disconnecting";
    }
    return "unknown";
}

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

    explicit Core(foundation::QueuePtr q) : queue(std::move(q)) {
        handlers = std::make_shared<Handlers>();
        wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    }
    ~Core() {
        if (wakeFd >= 0)
            ::close(wakeFd);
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
    void post(std::function<void()> work) {
        bool wakeNow;
        {
            std::lock_guard lock(mutex);
            if (stopping)
                return;
            wakeNow = inbox.empty() || std::exchange(wakeOwed, false);
            inbox.push_back({std::move(work), 0, {}});
        }
        if (wakeNow)
            wake();
    }

    void wake() const {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(wakeFd, &one, sizeof one);
    }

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
    void stanzaHandled() {
        if (stanzasQueued.fetch_sub(1, std::memory_order_acq_rel) != 1)
            return;
        bool owed;
        {
            std::lock_guard lock(mutex);
            owed = std::exchange(wakeOwed, false);
            deferredSends = 0;
        }
        if (owed)
            wake();
    }

    void deliverState(StreamState s, Status why) {
        deliver([s, why = std::move(why)](const Handlers& h) {
            if (h.state)
                h.state(s, why);
        });
    }

    Status send(const Element& stanza) {
        if (!isStanzaName(stanza.name()))
            return Status(kStreamInvalidStanza, "not a stanza: <" + stanza.name() + ">");
        // Serialised here, on the caller's thread, and written as it stands: this
        // keeps attribute order and our own escaping, and spares the I/O thread.
        std::string xml = stanza.toString();
        // Sent while handling a received stanza with more of them queued
        // behind it: the I/O thread is woken once they are handled (or
        // enough sends have gathered), not for each.
        const bool mayDefer =
            handlingFor == this && stanzasQueued.load(std::memory_order_acquire) > 1;
        bool wakeNow;
        {
            std::lock_guard lock(mutex);
            if (state != StreamState::Connected)
                return Status(kStreamNotConnected, "the stream is not connected");
            const std::uint64_t gen = generation;
            const bool wasEmpty = inbox.empty();
            if (!wasEmpty && !inbox.back().work && inbox.back().gen == gen &&
                inbox.back().xml.size() + xml.size() <= kMaxCoalescedWrite) {
                inbox.back().xml += xml;
            } else {
                inbox.push_back({nullptr, gen, std::move(xml)});
            }
            if (mayDefer && ++deferredSends < kMaxDeferredSends) {
                wakeOwed = wakeOwed || wasEmpty;
                wakeNow = false;
            } else {
                wakeNow = wasEmpty || wakeOwed;
                wakeOwed = false;
                deferredSends = 0;
            }
        }
        if (wakeNow)
            wake();
        return Status::ok();
    }

    Status sendAwaitingLargeResult(const Element& iq, std::size_t resultBytes) {
        const std::string id(iq.attr("id"));
        if (iq.name() != "iq" || id.empty())
            return Status(kStreamInvalidStanza, "not an IQ with an id");
        {
            std::lock_guard lock(mutex);
            // Set before the IQ can leave, so its result always finds it.
            if (largeResults.size() >= kMaxLargeResults)
                largeResults.pop_front();
            largeResults.emplace_back(id, resultBytes);
        }
        Status sent = send(iq);
        if (!sent)
            forgetLargeResult(id);
        return sent;
    }

    // The bound of an awaited result, and whether it was one; forgotten when `forget`.
    std::size_t largeResultBound(std::string_view id, bool forget) {
        std::lock_guard lock(mutex);
        for (auto it = largeResults.begin(); it != largeResults.end(); ++it) {
            if (it->first == id) {
                const std::size_t bound = it->second;
                if (forget)
                    largeResults.erase(it);
                return bound;
            }
        }
        return 0;
    }

    void forgetLargeResult(std::string_view id) { (void)largeResultBound(id, true); }

    void answerUnhandledIq(const Element& iq) {
        const std::string_view type = iq.attr("type");
        if (type != "get" && type != "set")
            return;
        Element reply("iq");
        reply.setAttr("type", "error");
        if (iq.hasAttr("id"))
            reply.setAttr("id", std::string(iq.attr("id")));
        if (iq.hasAttr("from"))
            reply.setAttr("to", std::string(iq.attr("from")));
        reply.addChild(Element("error")
                           .setAttr("type", "cancel")
                           .addChild(Element("service-unavailable", std::string(kStanzaErrorNs))));
        send(reply);
    }

    // Moves to Disconnected once per connection attempt and tells the owner.
    void finish(std::uint64_t gen, Status why) {
        {
            std::lock_guard lock(mutex);
            if (gen != generation || state == StreamState::Disconnected)
                return;
            state = StreamState::Disconnected;
            boundJid.clear();
            secured = false;
            managed = false;
            liveCounter.reset();
            largeResults.clear();
        }
        stopPing();
        deliverState(StreamState::Disconnected, std::move(why));
    }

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
    Status failure;  // why sign-in failed, as far as libstrophe's log told us
    // Why the stream was refused while reading it, and whether it is closing for it.
    Status readFailure;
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

    static thread_local Core* ioCore;

    void run() {
        ::pthread_setname_np(::pthread_self(), "vesko-xmpp");
        blockSigpipe();
        ioCore = this;
        detail::guardParsersOnThisThread(this);
        initStrophe();
        ctx = xmpp_ctx_new(nullptr, &log);
        for (;;) {
            runInbox();
            {
                std::lock_guard lock(mutex);
                if (stopping)
                    break;
            }
            if (conn)
                pump();
            waitForEvents();
        }
        shutdownConnection();
        xmpp_ctx_free(ctx);
        ctx = nullptr;
        detail::guardParsersOnThisThread(nullptr);
        ioCore = nullptr;
    }

    void runInbox() {
        std::deque<Command> work;
        {
            std::lock_guard lock(mutex);
            work.swap(inbox);
            // Whatever was put off goes now.
            wakeOwed = false;
            deferredSends = 0;
        }
        for (auto& c : work) {
            if (c.work)
                c.work();
            else
                writeRaw(c.gen, c.xml);
        }
    }

    bool inboxPending() const {
        std::lock_guard lock(mutex);
        return !inbox.empty();
    }

    // Lets libstrophe write what is queued and read what has arrived, until
    // the socket has been quiet for a few passes.
    void pump() {
        int quiet = 0;
        while (quiet < kDrainPasses) {
            bool readable = false;
            if (sock >= 0) {
                pollfd p{sock, POLLIN, 0};
                readable = ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
            }
            xmpp_run_once(ctx, 0);
            closeIfRefused();
            quiet = readable ? 0 : quiet + 1;
            if (inboxPending()) {
                runInbox();
                quiet = 0;
            }
            if (!conn)
                break;
        }
    }

    void waitForEvents() {
        pollfd fds[2] = {{wakeFd, POLLIN, 0}, {-1, 0, 0}};
        nfds_t n = 1;
        int timeout = -1;
        if (conn && !xmpp_conn_is_disconnected(conn)) {
            StreamState s;
            {
                std::lock_guard lock(mutex);
                s = state;
            }
            timeout = s == StreamState::Connected ? connectedTickMs() : kTickNegotiatingMs;
            if (sock >= 0) {
                short events = POLLIN;
                if (tcpPending || xmpp_conn_send_queue_len(conn) > 0)
                    events |= POLLOUT;
                fds[1] = {sock, events, 0};
                n = 2;
            } else {
                timeout = 10;
            }
        }
        if (::poll(fds, n, timeout) < 0)
            return;
        if (fds[0].revents & POLLIN) {
            std::uint64_t count;
            [[maybe_unused]] auto r = ::read(wakeFd, &count, sizeof count);
        }
        if (n == 2 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP)))
            tcpPending = false;
    }

    int connectedTickMs() const {
        const auto keepAlive =
            std::chrono::duration_cast<std::chrono::milliseconds>(config.tcpKeepAlive);
        return keepAlive.count() > 0 ? static_cast<int>(keepAlive.count()) : -1;
    }

    void releaseConnection() {
        if (!conn)
            return;
        releasing = true;
        xmpp_conn_release(conn);
        releasing = false;
        conn = nullptr;
        sock = -1;
        tcpPending = false;
    }

    void shutdownConnection() {
        stopPing();
        if (conn && !xmpp_conn_is_disconnected(conn)) {
            // A close already under way is only waited for: a second stream
            // end would go to a server that may have hung up by then.
            if (!std::exchange(userClosing, true)) {
                sendAck(connGen, smCounter);
                xmpp_disconnect(conn);
            }
            const auto deadline = std::chrono::steady_clock::now() + kShutdownGrace;
            while (conn && !xmpp_conn_is_disconnected(conn) &&
                   std::chrono::steady_clock::now() < deadline) {
                xmpp_run_once(ctx, 10);
            }
        }
        releaseConnection();
        consumePendingSigpipe();
    }

    void open(StreamConfig cfg, std::string fullJid, std::shared_ptr<foundation::Clock> clk,
              std::uint64_t gen) {
        releaseConnection();
        config = std::move(cfg);
        jid = std::move(fullJid);
        clock = std::move(clk);
        connGen = gen;
        everConnected = false;
        userClosing = false;
        failure = Status::ok();
        readFailure = Status::ok();
        closingRefused = false;
        smOffered = smOn = false;
        smCounter.reset();

        conn = xmpp_conn_new(ctx);
        if (!conn) {
            finish(gen, Status(kStreamConnectFailed, "out of memory"));
            return;
        }
        // libstrophe's stream management stays off: it would acknowledge
        // stanzas before they are handled, and count only what it sends
        // itself. The stream runs its own (see the header).
        long flags = XMPP_CONN_FLAG_DISABLE_SM;
        if (config.requireTls)
            flags |= XMPP_CONN_FLAG_MANDATORY_TLS;
        xmpp_conn_set_flags(conn, flags);
        // libstrophe checks the chain and the JID domain; a failure comes to
        // onCertFail, which refuses it and keeps why.
        if (!config.caFile.empty())
            xmpp_conn_set_cafile(conn, config.caFile.c_str());
        xmpp_conn_set_certfail_handler(conn, &Core::onCertFail);
        xmpp_conn_set_jid(conn, jid.c_str());
        xmpp_conn_set_pass(conn, config.password.c_str());
        xmpp_conn_set_sockopt_callback(conn, &Core::onSocket);
        // libstrophe keeps one registration per function, hence one per kind.
        xmpp_handler_add(conn, &Core::onStanza<0>, nullptr, "message", nullptr, this);
        xmpp_handler_add(conn, &Core::onStanza<1>, nullptr, "presence", nullptr, this);
        xmpp_handler_add(conn, &Core::onStanza<2>, nullptr, "iq", nullptr, this);
        xmpp_handler_add(conn, &Core::onSm, kSmNs, nullptr, nullptr, this);

        log.handler = &Core::onLog;
        log.userdata = this;
        const int rc =
            xmpp_connect_client(conn, config.host.c_str(), config.port, &Core::onConnEvent, this);
        if (rc != XMPP_EOK) {
            finish(gen, Status(kStreamConnectFailed, "cannot connect to " + config.host + ":" +
                                                         std::to_string(config.port)));
        }
    }

    void close(std::uint64_t gen) {
        if (gen != connGen)
            return;
        userClosing = true;
        stopPing();
        if (conn && !xmpp_conn_is_disconnected(conn)) {
            sendAck(connGen, smCounter);
            xmpp_disconnect(conn);  // the disconnect event finishes the close
        } else {
            finish(gen, Status::ok());
        }
    }

    void writeRaw(std::uint64_t gen, const std::string& xml) {
        if (gen != connGen || !conn || !xmpp_conn_is_connected(conn))
            return;
        xmpp_send_raw(conn, xml.data(), xml.size());
    }

    Status classifyDisconnect(int error, const xmpp_stream_error_t* streamError) const {
        if (userClosing)
            return Status::ok();
        if (!readFailure.isOk())
            return readFailure;
        if (streamError) {
            std::string why = std::string("stream error: ") + streamErrorName(streamError->type);
            if (streamError->text && *streamError->text)
                why += std::string(" (") + streamError->text + ")";
            return Status(kStreamServerError, why);
        }
        if (everConnected) {
            return Status(kStreamConnectionLost,
                          error ? std::string("connection lost: ") + std::strerror(error)
                                : std::string("connection closed by the server"));
        }
        if (!failure.isOk())
            return failure;
        if (error)
            return Status(kStreamConnectFailed, std::strerror(error));
        return Status(kStreamConnectFailed, "connection closed while signing in");
    }

    // libstrophe reports a refused connection, refused credentials and a
    // failed TLS handshake all as a plain disconnect with error 0; only its
    // log tells them apart. Read while signing in, switched off afterwards.
    void noteLog(xmpp_log_level_t, std::string_view area, std::string_view msg) {
        // libstrophe keeps the server's features to itself; its log of what
        // it received is the only place that shows them.
        if (msg.starts_with("RECV: ") && msg.find("features") != std::string_view::npos &&
            msg.find(kSmNs) != std::string_view::npos)
            smOffered = true;
        if (!failure.isOk() && failure.code() != kStreamTlsFailed)
            return;
        if (msg.find("Cannot authenticate") != std::string_view::npos ||
            (area == "xmpp" && msg.starts_with("SASL") && msg.ends_with("auth failed"))) {
            failure = Status(kStreamAuthFailed, "the server refused the credentials");
        } else if (msg.starts_with("TLS is not supported")) {
            failure = Status(kStreamTlsNotOffered,
                             "the server offers no TLS; the credentials were not sent");
        } else if (msg.starts_with("Couldn't start TLS")) {
            if (failure.isOk())
                failure = Status(kStreamTlsFailed, "TLS handshake failed");
        } else if (msg.starts_with("connection failed, error ")) {
            const int err = std::atoi(std::string(msg.substr(25)).c_str());
            failure = Status(kStreamConnectFailed, "cannot connect to " + config.host + ":" +
                                                       std::to_string(config.port) + ": " +
                                                       std::strerror(err));
        } else if (msg.find("timed out") != std::string_view::npos && !everConnected) {
            failure = Status(kStreamConnectFailed, "connection attempt timed out");
        }
    }

    void receive(xmpp_stanza_t* raw) {
        // Before the connect event libstrophe is still binding; what arrives is its own.
        if (!everConnected)
            return;
        // Every stanza after <enabled/> counts once, whoever handles it; the
        // ones handled here count in turn with those on the engine queue.
        const std::shared_ptr<SmCounter> counter = smOn ? smCounter : nullptr;
        Element stanza;
        if (!fromStrophe(raw, {}, 1, stanza)) {
            countHandled(counter);
            return;
        }
        const std::string& name = stanza.name();
        // The connect event fires while libstrophe handles the IQ result that
        // completed sign-in; our handlers then see that same IQ right after.
        if (std::exchange(swallowSignInResult, false) && name == "iq" &&
            stanza.attr("type") == "result") {
            countHandled(counter);
            return;
        }
        if (name == "iq") {
            const std::string_view type = stanza.attr("type");
            if (type == "result" || type == "error")
                forgetLargeResult(stanza.attr("id"));
            if ((type == "result" || type == "error") && !pingId.empty() &&
                stanza.attr("id") == pingId) {
                pingAnswered();
                countHandled(counter);
                return;
            }
            if (type == "get" && stanza.child("ping", kPingNs)) {
                Element pong("iq");
                pong.setAttr("type", "result");
                if (stanza.hasAttr("id"))
                    pong.setAttr("id", std::string(stanza.attr("id")));
                if (stanza.hasAttr("from"))
                    pong.setAttr("to", std::string(stanza.attr("from")));
                const std::string xml = pong.toString();
                xmpp_send_raw(conn, xml.data(), xml.size());
                countHandled(counter);
                return;
            }
            auto self = shared_from_this();
            deliverStanza([self, counter, stanza = std::move(stanza)](const Handlers& h) {
                const bool handled = h.iq && h.iq(stanza);
                if (!handled)
                    self->answerUnhandledIq(stanza);
                if (counter)
                    counter->count();
            });
        } else if (name == "message") {
            deliverStanza([counter, stanza = std::move(stanza)](const Handlers& h) {
                if (h.message)
                    h.message(stanza);
                if (counter)
                    counter->count();
            });
        } else if (name == "presence") {
            deliverStanza([counter, stanza = std::move(stanza)](const Handlers& h) {
                if (h.presence)
                    h.presence(stanza);
                if (counter)
                    counter->count();
            });
        } else {
            countHandled(counter);
        }
    }

    // ---- what the guard in front of the parser reports ---------------------------------

    void stanzaDropped(std::string_view name, std::string_view) override {
        // Counted as handled, so a server that keeps it for a later sign-in
        // (stream management) hears it was taken and does not send it again.
        if (everConnected && isStanzaName(name))
            countHandled(smOn ? smCounter : nullptr);
    }

    std::size_t resultBound(std::string_view id) override {
        return everConnected ? largeResultBound(id, false) : 0;
    }

    void resultDropped(std::string_view id, std::string_view why) override {
        const std::size_t bound = largeResultBound(id, true);
        if (!everConnected || bound == 0)
            return;
        // The asker hears that its result will not come, as an error of ours.
        Element error("iq");
        error.setAttr("type", "error");
        error.setAttr("id", std::string(id));
        error.addChild(Element("error")
                           .setAttr("type", "wait")
                           .addChild(Element("resource-constraint", std::string(kStanzaErrorNs)))
                           .addChild(Element("text", std::string(kStanzaErrorNs))
                                         .setText("the result was skipped (" + std::string(why) +
                                                  ", bound " + std::to_string(bound) + " bytes)")));
        deliver([error = std::move(error)](const Handlers& h) {
            if (h.iq)
                (void)h.iq(error);
        });
    }

    void streamRefused(const std::string& why) override {
        if (readFailure.isOk())
            readFailure = Status(kStreamRefused, "stream refused: " + why);
    }

    // libstrophe answers a parse error with a stream error but keeps the
    // connection and feeds every later read to the failed parser: the stream
    // ends here instead, and reading stops at once.
    void closeIfRefused() {
        if (readFailure.isOk() || closingRefused || !conn || xmpp_conn_is_disconnected(conn))
            return;
        closingRefused = true;
        stopPing();
        xmpp_disconnect(conn);
        if (sock >= 0)
            ::shutdown(sock, SHUT_RD);
    }

    // ---- stream management ------------------------------------------------------------

    // A stanza handled on the I/O thread counts once those before it, still
    // on the engine queue, have been handled.
    void countHandled(const std::shared_ptr<SmCounter>& counter) {
        if (!counter)
            return;
        deliver([counter](const Handlers&) { counter->count(); });
    }

    void smElement(xmpp_stanza_t* raw) {
        const char* nameRaw = xmpp_stanza_get_name(raw);
        const std::string_view name = nameRaw ? nameRaw : "";
        if (name == "enabled") {
            smOn = true;
            smCounter = std::make_shared<SmCounter>();
            std::lock_guard lock(mutex);
            if (connGen == generation) {
                managed = true;
                liveCounter = smCounter;
            }
        } else if (name == "failed") {
            smOn = false;
            smCounter.reset();
            std::lock_guard lock(mutex);
            liveCounter.reset();
        } else if (name == "r" && smOn) {
            // Answered once the engine queue has handled what came before it.
            std::weak_ptr<Core> weak = weak_from_this();
            queue->async([weak, counter = smCounter, gen = connGen] {
                if (auto core = weak.lock())
                    core->post([c = core.get(), counter, gen] { c->sendAck(gen, counter); });
            });
        }
        // The server's own <a/> needs nothing: we never ask for one.
    }

    void sendAck(std::uint64_t gen, const std::shared_ptr<SmCounter>& counter) {
        if (!counter || counter != smCounter || gen != connGen || !conn ||
            !xmpp_conn_is_connected(conn))
            return;
        const std::string xml = std::string("<a xmlns='") + kSmNs + "' h='" +
                                std::to_string(counter->handled.load(std::memory_order_acquire)) +
                                "'/>";
        xmpp_send_raw(conn, xml.data(), xml.size());
    }

    void connected() {
        everConnected = true;
        swallowSignInResult = true;
        log.handler = nullptr;  // nothing left to learn from it, and it costs a format per stanza
        const char* bound = xmpp_conn_get_bound_jid(conn);
        {
            std::lock_guard lock(mutex);
            if (connGen != generation || state != StreamState::Connecting)
                return;
            state = StreamState::Connected;
            boundJid = bound ? bound : jid;
            secured = xmpp_conn_is_secured(conn) != 0;
        }
        // Asked before the owner hears Connected, so whatever the owner
        // sends or receives afterwards is counted.
        if (smOffered && config.streamManagement) {
            const std::string enable = std::string("<enable xmlns='") + kSmNs + "'/>";
            xmpp_send_raw(conn, enable.data(), enable.size());
        }
        // The keep-alive counts from the moment the stream is up, before the
        // owner hears so (an owner that moves the clock at once must find it).
        schedulePing();
        deliverState(StreamState::Connected, Status::ok());
    }

    // ---- keep-alive pings ------------------------------------------------------------

    void schedulePing() {
        if (config.pingInterval <= foundation::Clock::Duration::zero() || !clock)
            return;
        std::weak_ptr<Core> weak = weak_from_this();
        const std::uint64_t gen = connGen;
        pingToken = clock->schedule(clock->now() + config.pingInterval, [weak, gen] {
            if (auto core = weak.lock())
                core->post([c = core.get(), gen] { c->sendPing(gen); });
        });
    }

    void sendPing(std::uint64_t gen) {
        if (gen != connGen || !conn || !xmpp_conn_is_connected(conn) || userClosing)
            return;
        pingId = "ping-" + std::to_string(++pingCounter);
        Element ping("iq");
        ping.setAttr("type", "get");
        ping.setAttr("id", pingId);
        ping.setAttr("to", Jid::parse(jid).valueOr(Jid()).domain());
        ping.addChild(Element("ping", std::string(kPingNs)));
        const std::string xml = ping.toString();
        xmpp_send_raw(conn, xml.data(), xml.size());

        std::weak_ptr<Core> weak = weak_from_this();
        pingTimeoutToken =
            clock->schedule(clock->now() + config.pingTimeout, [weak, gen, id = pingId] {
                if (auto core = weak.lock())
                    core->post([c = core.get(), gen, id] { c->pingExpired(gen, id); });
            });
        schedulePing();
    }

    void pingAnswered() {
        if (clock && pingTimeoutToken)
            clock->cancel(pingTimeoutToken);
        pingTimeoutToken = 0;
        pingId.clear();
    }

    void pingExpired(std::uint64_t gen, const std::string& id) {
        if (gen != connGen || id != pingId)
            return;
        pingId.clear();
        pingTimeoutToken = 0;
        deliver([](const Handlers& h) {
            if (h.pingTimeout)
                h.pingTimeout();
        });
    }

    void stopPing() {
        if (clock) {
            if (pingToken)
                clock->cancel(pingToken);
            if (pingTimeoutToken)
                clock->cancel(pingTimeoutToken);
        }
        pingToken = pingTimeoutToken = 0;
        pingId.clear();
    }

    // ---- libstrophe callbacks (all on the I/O thread) -------------------------------

    static void onConnEvent(xmpp_conn_t* c, xmpp_conn_event_t event, int error,
                            xmpp_stream_error_t* streamError, void* userdata) {
        auto* core = static_cast<Core*>(userdata);
        if (core->releasing || c != core->conn)
            return;
        switch (event) {
            case XMPP_CONN_CONNECT:
                core->connected();
                break;
            case XMPP_CONN_RAW_CONNECT:
                break;
            case XMPP_CONN_DISCONNECT:
            case XMPP_CONN_FAIL:
                consumePendingSigpipe();
                core->sock = -1;
                core->tcpPending = false;
                core->finish(core->connGen, core->classifyDisconnect(error, streamError));
                break;
        }
    }

    template <int Kind>
    static int onStanza(xmpp_conn_t*, xmpp_stanza_t* stanza, void* userdata) {
        static_cast<Core*>(userdata)->receive(stanza);
        return 1;
    }

    static int onSm(xmpp_conn_t*, xmpp_stanza_t* stanza, void* userdata) {
        const char* ns = xmpp_stanza_get_ns(stanza);
        if (ns && std::strcmp(ns, kSmNs) == 0)
            static_cast<Core*>(userdata)->smElement(stanza);
        return 1;
    }

    static void onLog(void* userdata, xmpp_log_level_t level, const char* area, const char* msg) {
        static_cast<Core*>(userdata)->noteLog(level, area ? area : "", msg ? msg : "");
    }

    static int onCertFail(const xmpp_tlscert_t*, const char* const errormsg) {
        if (ioCore && ioCore->failure.isOk()) {
            ioCore->failure =
                Status(kStreamCertificateRefused, std::string("server certificate refused: ") +
                                                      (errormsg ? errormsg : "not trusted"));
        }
        return 0;
    }

    static int onSocket(xmpp_conn_t*, void* sockPtr) {
        const int fd = *static_cast<int*>(sockPtr);
        if (Core* core = ioCore) {
            core->sock = fd;
            core->tcpPending = true;
            const int idle = static_cast<int>(core->config.tcpKeepAlive.count());
            if (idle > 0) {
                const int on = 1, interval = 30, probes = 4;
                ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
                ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
                ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
                ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
            }
        }
        return 0;
    }
};

thread_local Stream::Core* Stream::Core::ioCore = nullptr;
thread_local const Stream::Core* Stream::Core::handlingFor = nullptr;

// ---- Stream --------------------------------------------------------------------------

Stream::Stream(foundation::QueuePtr engineQueue)
    : core_(std::make_shared<Core>(std::move(engineQueue))) {
    core_->io = std::thread([core = core_.get()] { core->run(); });
}

Stream::~Stream() {
    core_->alive.store(false);
    {
        std::lock_guard lock(core_->mutex);
        core_->stopping = true;
    }
    core_->wake();
    if (core_->io.joinable())
        core_->io.join();
    // A delivery that passed its liveness check before the flag fell may
    // still be running on the engine queue with handlers that capture the
    // owner: wait for it, so that no handler runs once the stream is gone.
    // From inside a handler (the queue is current) there is nothing to wait
    // for; the main queue only drains on its own thread, so a stream it
    // delivers to is destroyed there.
    if (!core_->queue->isCurrent() && core_->queue != foundation::DispatchQueue::main())
        core_->queue->sync([] {});
}

void Stream::setStateHandler(StateHandler handler) {
    core_->updateHandlers([&](Core::Handlers& h) { h.state = std::move(handler); });
}
void Stream::setMessageHandler(StanzaHandler handler) {
    core_->updateHandlers([&](Core::Handlers& h) { h.message = std::move(handler); });
}
void Stream::setPresenceHandler(StanzaHandler handler) {
    core_->updateHandlers([&](Core::Handlers& h) { h.presence = std::move(handler); });
}
void Stream::setIqHandler(IqHandler handler) {
    core_->updateHandlers([&](Core::Handlers& h) { h.iq = std::move(handler); });
}
void Stream::setPingTimeoutHandler(PingTimeoutHandler handler) {
    core_->updateHandlers([&](Core::Handlers& h) { h.pingTimeout = std::move(handler); });
}

foundation::Status Stream::connect(StreamConfig config) {
    if (config.host.empty())
        return Status(kStreamInvalidConfig, "no host");
    if (config.port == 0)
        return Status(kStreamInvalidConfig, "no port");
    if (config.user.empty())
        return Status(kStreamInvalidConfig, "no user");
    if (config.password.empty())
        return Status(kStreamInvalidConfig, "no password");
    if (config.pingInterval > foundation::Clock::Duration::zero() &&
        config.pingTimeout <= foundation::Clock::Duration::zero())
        return Status(kStreamInvalidConfig, "pings need a time-out");
    auto jid = Jid::make(config.user, config.domain.empty() ? config.host : config.domain,
                         config.resource);
    if (!jid)
        return Status(kStreamInvalidConfig, jid.status().message());

    std::uint64_t gen;
    {
        std::lock_guard lock(core_->mutex);
        if (core_->stopping)
            return Status(kStreamInvalidConfig, "the stream is shutting down");
        if (core_->state != StreamState::Disconnected)
            return Status(kStreamBusy, std::string("the stream is ") + toString(core_->state));
        core_->state = StreamState::Connecting;
        gen = ++core_->generation;
    }
    // Told before the I/O thread can fail, so the owner always hears
    // Connecting before the outcome.
    core_->deliverState(StreamState::Connecting, Status::ok());
    core_->post([c = core_.get(), config = std::move(config), full = jid->toString(),
                 clock = foundation::Clock::currentShared(), gen]() mutable {
        c->open(std::move(config), std::move(full), std::move(clock), gen);
    });
    return Status::ok();
}

void Stream::disconnect() {
    std::uint64_t gen;
    {
        std::lock_guard lock(core_->mutex);
        if (core_->state == StreamState::Disconnected || core_->state == StreamState::Disconnecting)
            return;
        core_->state = StreamState::Disconnecting;
        gen = core_->generation;
    }
    core_->post([c = core_.get(), gen] { c->close(gen); });
}

foundation::Status Stream::send(Element stanza) {
    return core_->send(stanza);
}

StreamState Stream::state() const {
    std::lock_guard lock(core_->mutex);
    return core_->state;
}

std::string Stream::boundJid() const {
    std::lock_guard lock(core_->mutex);
    return core_->boundJid;
}

bool Stream::isSecured() const {
    std::lock_guard lock(core_->mutex);
    return core_->secured;
}

void Stream::holdAcknowledgements() {
    std::lock_guard lock(core_->mutex);
    if (core_->liveCounter)
        core_->liveCounter->held.store(true, std::memory_order_release);
}

foundation::Status Stream::sendAwaitingLargeResult(Element iq, std::size_t resultBytes) {
    return core_->sendAwaitingLargeResult(iq, resultBytes);
}

void Stream::stopTakingStanzas() {
    std::lock_guard lock(core_->mutex);
    if (!core_->liveCounter)
        return;
    core_->liveCounter->held.store(true, std::memory_order_release);
    core_->notTakingGen.store(core_->generation, std::memory_order_release);
}

bool Stream::isStreamManaged() const {
    std::lock_guard lock(core_->mutex);
    return core_->managed;
}

}  // namespace xmpp
