// The connection and its I/O thread: libstrophe's loop, connecting and
// closing, and libstrophe's callbacks.
#include "platform/xmpp/StreamCore.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

namespace xmpp {

namespace {

using foundation::Status;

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
// At shutdown, how long the closing handshake may take.
constexpr auto kShutdownGrace = std::chrono::milliseconds(250);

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

// libstrophe's SHA-1 hashes in one buffer shared by the whole process, so
// two streams signing in at the same moment (SCRAM) spoil each other's
// proof and the server refuses both. Until it is signed in, a stream turns
// libstrophe's loop only while holding this; afterwards nothing of
// libstrophe's hashes runs and the streams go their own ways.
std::mutex& signInTurn() {
    static std::mutex turn;
    return turn;
}

}  // namespace

void Stream::Core::run() {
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

void Stream::Core::runInbox() {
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

bool Stream::Core::inboxPending() const {
    std::lock_guard lock(mutex);
    return !inbox.empty();
}

void Stream::Core::pump() {
    int quiet = 0;
    while (quiet < kDrainPasses) {
        bool readable = false;
        if (sock >= 0) {
            pollfd p{sock, POLLIN, 0};
            readable = ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
        }
        runStrophe(0);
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

void Stream::Core::runStrophe(unsigned long timeoutMs) {
    if (everConnected) {
        xmpp_run_once(ctx, timeoutMs);
        return;
    }
    std::lock_guard turn(signInTurn());
    xmpp_run_once(ctx, timeoutMs);
}

void Stream::Core::waitForEvents() {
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

int Stream::Core::connectedTickMs() const {
    const auto keepAlive =
        std::chrono::duration_cast<std::chrono::milliseconds>(config.tcpKeepAlive);
    return keepAlive.count() > 0 ? static_cast<int>(keepAlive.count()) : -1;
}

void Stream::Core::releaseConnection() {
    if (!conn)
        return;
    releasing = true;
    xmpp_conn_release(conn);
    releasing = false;
    conn = nullptr;
    sock = -1;
    tcpPending = false;
}

void Stream::Core::shutdownConnection() {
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
            runStrophe(10);
        }
    }
    releaseConnection();
    consumePendingSigpipe();
}

template <int Kind>
int Stream::Core::onStanza(xmpp_conn_t*, xmpp_stanza_t* stanza, void* userdata) {
    static_cast<Core*>(userdata)->receive(stanza);
    return 1;
}

void Stream::Core::open(StreamConfig cfg, std::string fullJid,
                        std::shared_ptr<foundation::Clock> clk, std::uint64_t gen) {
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
        finish(gen, Status(kStreamConnectFailed,
                           "cannot connect to " + config.host + ":" + std::to_string(config.port)));
    }
}

void Stream::Core::close(std::uint64_t gen) {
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

void Stream::Core::writeRaw(std::uint64_t gen, const std::string& xml) {
    if (gen != connGen || !conn || !xmpp_conn_is_connected(conn))
        return;
    xmpp_send_raw(conn, xml.data(), xml.size());
}

void Stream::Core::connected() {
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

void Stream::Core::onConnEvent(xmpp_conn_t* c, xmpp_conn_event_t event, int error,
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

int Stream::Core::onSm(xmpp_conn_t*, xmpp_stanza_t* stanza, void* userdata) {
    const char* ns = xmpp_stanza_get_ns(stanza);
    if (ns && std::strcmp(ns, kSmNs) == 0)
        static_cast<Core*>(userdata)->smElement(stanza);
    return 1;
}

void Stream::Core::onLog(void* userdata, xmpp_log_level_t level, const char* area,
                         const char* msg) {
    static_cast<Core*>(userdata)->noteLog(level, area ? area : "", msg ? msg : "");
}

int Stream::Core::onSocket(xmpp_conn_t*, void* sockPtr) {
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
}  // namespace xmpp
