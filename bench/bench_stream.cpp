// Message throughput of the XMPP stream against the stack's Prosody: one
// writer account sends N chat messages, built as the engine builds them, to
// one reader account; the time runs until the reader has them all. After its
// own loop each benchmark times bare libstrophe doing the same (pre-written
// stanzas, both connections driven by one thread) and reports `ratio` = baseline
// time / app time (1.0: as fast as bare libstrophe). The hostile-stanza
// benchmark reads what a hostile server sends from a loopback server of its
// own, against a bare read of the same bytes.

#include <benchmark/benchmark.h>
#include <strophe.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

#include "platform/foundation/DispatchQueue.h"
#include "platform/xmpp/Stream.h"
#include "platform/xmpp/testing/FakeXmppServer.h"
#include "tests/integration/AdminApi.h"
#include "tests/integration/StackFixture.h"
#include "bench/Smoke.h"

namespace {

using namespace std::chrono_literals;
using xmpp::Element;

// Borrowed pointer to the stack that main holds. main sets it before any benchmark runs, and the
// helpers here dereference it without a null check.
integration::Stack* gStack = nullptr;
// Upper bound for each wait on a sign-in or on messages. A timed-out wait is reported as a failed
// benchmark rather than hanging the run.
constexpr auto kDeadline = 120s;

struct Account {
    std::string user;
    std::string password;
};

Account makeAccount(const std::string& user) {
    // The password follows from the user name: "13990000100" gets "bench-13990000100".
    Account a{user, "bench-" + user};
    integration::AdminApi(gStack->info()).createUser(a.user, a.password);
    return a;
}

// Ids look like "b2-17" for round 2, message 17. The leading "b" matters: both Terminal and
// RawPair count only messages whose id starts with it, so change all three together.
std::string messageId(int run, int i) {
    std::string id = "b";
    id += std::to_string(run);
    id += '-';
    id += std::to_string(i);
    return id;
}

// Both sides of the throughput comparison send what this builds, so they carry the same payload.
// Only the moment of building differs: inside the timed loop for Terminal, before the clock starts
// for RawPair.
Element chat(const std::string& to, const std::string& id) {
    return Element("message")
        .setAttr("type", "chat")
        .setAttr("to", to)
        .setAttr("id", id)
        .addChild(Element("body").setText("benchmark message 基准"))
        .addChild(Element("delay", "urn:xmpp:delay")
                      .setAttr("from", "kovara_delay_fromAttribute")
                      .setAttr("stamp", "2026-01-05 17:30:00"))
        .addChild(Element("x", "jabber:x:vesko_devicetype").setAttr("value", "99"));
}

// A signed-in stream on its own engine queue that counts the benchmark's
// messages it receives.
class Terminal {
  public:
    // Blocks until the stream is Connected or kDeadline passes, so callers must check online()
    // before sending. Passing queue_ here relies on it being declared before stream_, since
    // members are built in declaration order.
    explicit Terminal(const Account& account) : stream_(queue_) {
        // Both handlers are set before connect, so no early state change or message is missed.
        // They take the mutex because the waiting thread reads the same fields.
        stream_.setStateHandler([this](xmpp::StreamState s, const foundation::Status&) {
            std::lock_guard lock(mutex_);
            state_ = s;
            changed_.notify_all();
        });
        stream_.setMessageHandler([this](const Element& e) {
            if (e.attr("id").starts_with("b")) {
                std::lock_guard lock(mutex_);
                ++received_;
                changed_.notify_all();
            }
        });
        const auto& info = gStack->info();
        xmpp::StreamConfig c;
        c.host = info.xmppHost;
        c.port = static_cast<std::uint16_t>(info.xmppPort);
        c.domain = info.xmppDomain;
        c.user = account.user;
        c.password = account.password;
        c.resource = "bench";
        c.caFile = info.caCert;
        stream_.connect(c);
        std::unique_lock lock(mutex_);
        // The predicate is tested before sleeping, so a stream that connected already returns at
        // once. Other states do not end the wait, so a sign-in that never succeeds uses the whole
        // deadline.
        changed_.wait_for(lock, kDeadline, [&] { return state_ == xmpp::StreamState::Connected; });
        // A snapshot taken under the lock; a later disconnect does not change it.
        online_ = state_ == xmpp::StreamState::Connected;
        lock.unlock();
        // An XMPP session counts as available for messages to its account's bare address only
        // after it has sent presence.
        if (online_)
            stream_.send(Element("presence"));
    }

    bool online() const { return online_; }
    xmpp::Stream& stream() { return stream_; }

    // Must run before the round's first send. Called later, it would wipe out messages already
    // counted, and waitFor would then run into its deadline.
    void reset() {
        std::lock_guard lock(mutex_);
        received_ = 0;
    }
    // Counts from the last reset. Messages that arrived before this call are included, and false
    // means the deadline passed with fewer than `count`.
    bool waitFor(long count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kDeadline, [&] { return received_ >= count; });
    }

  private:
    foundation::QueuePtr queue_ = foundation::DispatchQueue::serial("bench.xmpp.engine");
    std::mutex mutex_;
    std::condition_variable changed_;
    xmpp::StreamState state_ = xmpp::StreamState::Disconnected;
    long received_ = 0;
    bool online_ = false;
    // Declared last, so it is destroyed first: the mutex, condition variable and counters its
    // handlers use still exist while it is torn down.
    xmpp::Stream stream_;
};

// Two bare libstrophe connections in one context, driven by the calling thread.
class RawPair {
  public:
    RawPair(const Account& writer, const Account& reader) {
        // One context for both connections means a single xmpp_run_once serves writer and reader
        // alike. The callbacks run inside that call, on the calling thread, so the counters need
        // no lock.
        ctx_ = xmpp_ctx_new(nullptr, nullptr);
        writer_ = open(writer);
        reader_ = open(reader);
        // The null namespace and type match any, so messages are filtered by id in onMessage
        // instead.
        xmpp_handler_add(reader_, &RawPair::onMessage, nullptr, "message", nullptr, this);
        const auto deadline = std::chrono::steady_clock::now() + kDeadline;
        // xmpp_connect_client only starts a sign-in; the connect events arrive while this loop
        // runs. If the deadline ends it, connected_ stays below 2 and online() is false.
        while (connected_ < 2 && std::chrono::steady_clock::now() < deadline)
            xmpp_run_once(ctx_, 10);
        xmpp_send_raw_string(writer_, "<presence/>");
        xmpp_send_raw_string(reader_, "<presence/>");
    }
    ~RawPair() {
        // Disconnecting only begins the closing of a stream, so the loop below has to keep running
        // for it to finish. Two seconds bound that wait, after which the connections are released
        // regardless.
        for (xmpp_conn_t* c : {writer_, reader_})
            xmpp_disconnect(c);
        const auto deadline = std::chrono::steady_clock::now() + 2s;
        while ((!xmpp_conn_is_disconnected(writer_) || !xmpp_conn_is_disconnected(reader_)) &&
               std::chrono::steady_clock::now() < deadline)
            xmpp_run_once(ctx_, 10);
        // Connections belong to the context, so they are released before it is freed.
        xmpp_conn_release(writer_);
        xmpp_conn_release(reader_);
        xmpp_ctx_free(ctx_);
    }

    bool online() const { return connected_ == 2; }

    // Sends the stanzas and runs the loop until the reader has them all.
    bool deliver(const std::vector<std::string>& stanzas) {
        received_ = 0;
        // This only queues the stanzas; the bytes leave in the xmpp_run_once calls below. The
        // queueing is still part of the time the caller measures.
        for (const auto& s : stanzas)
            xmpp_send_raw(writer_, s.data(), s.size());
        const auto deadline = std::chrono::steady_clock::now() + kDeadline;
        while (received_ < static_cast<long>(stanzas.size())) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            // Sends queued output and handles what has arrived, waiting at most 1 ms, so the count
            // and the deadline are looked at again soon.
            xmpp_run_once(ctx_, 1);
        }
        return true;
    }

  private:
    xmpp_conn_t* open(const Account& account) {
        const auto& info = gStack->info();
        xmpp_conn_t* c = xmpp_conn_new(ctx_);
        // TRUST_TLS accepts the server's certificate without a CA file, whereas Terminal is given
        // one. DISABLE_SM turns stream management off.
        xmpp_conn_set_flags(c, XMPP_CONN_FLAG_TRUST_TLS | XMPP_CONN_FLAG_DISABLE_SM);
        const std::string jid = account.user + "@" + info.xmppDomain + "/raw";
        xmpp_conn_set_jid(c, jid.c_str());
        xmpp_conn_set_pass(c, account.password.c_str());
        xmpp_connect_client(c, info.xmppHost.c_str(), static_cast<unsigned short>(info.xmppPort),
                            &RawPair::onConn, this);
        return c;
    }
    static void onConn(xmpp_conn_t*, xmpp_conn_event_t event, int, xmpp_stream_error_t*,
                       void* self) {
        // Disconnect events are ignored, so connected_ counts successful sign-ins, not connections
        // still open.
        if (event == XMPP_CONN_CONNECT)
            ++static_cast<RawPair*>(self)->connected_;
    }
    static int onMessage(xmpp_conn_t*, xmpp_stanza_t* stanza, void* self) {
        const char* id = xmpp_stanza_get_id(stanza);
        // A stanza may have no id, in which case the pointer is null.
        if (id && id[0] == 'b')
            ++static_cast<RawPair*>(self)->received_;
        // A nonzero result keeps the handler installed; returning 0 would remove it after the
        // first message.
        return 1;
    }

    xmpp_ctx_t* ctx_ = nullptr;
    xmpp_conn_t* writer_ = nullptr;
    xmpp_conn_t* reader_ = nullptr;
    int connected_ = 0;
    long received_ = 0;
};

void BM_StreamMessageThroughput(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    // Lives across calls so each argument gets a fresh pair of accounts: run 0 uses numbers ending
    // in 100 and 101, run 1 those ending in 102 and 103.
    static int run = 0;
    const Account writerAccount = makeAccount("13990000" + std::to_string(100 + 2 * run));
    const Account readerAccount = makeAccount("13990000" + std::to_string(101 + 2 * run));
    ++run;

    double appSeconds = 0;
    {
        // The enclosing block ends both terminals before RawPair signs in to the same accounts, so
        // the two measurements do not overlap.
        Terminal writer(writerAccount), reader(readerAccount);
        if (!writer.online() || !reader.online()) {
            state.SkipWithError("cannot sign in to the stack");
            return;
        }
        const std::string to = gStack->info().jidOf(readerAccount.user);
        int round = 0;
        for (auto _ : state) {
            reader.reset();
            const auto start = std::chrono::steady_clock::now();
            // Building each element falls inside the timed part, as it would for the engine.
            for (int i = 0; i < n; ++i)
                writer.stream().send(chat(to, messageId(round, i)));
            if (!reader.waitFor(n)) {
                state.SkipWithError("the reader did not get every message");
                return;
            }
            appSeconds +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            ++round;
        }
    }

    double rawSeconds = 0;
    {
        RawPair raw(writerAccount, readerAccount);
        if (!raw.online()) {
            state.SkipWithError("bare libstrophe cannot sign in");
            return;
        }
        const std::string to = gStack->info().jidOf(readerAccount.user);
        for (std::int64_t round = 0; round < state.iterations(); ++round) {
            // Stanzas are built and serialised before the clock starts, so the baseline pays only
            // for sending, the server and receiving.
            std::vector<std::string> stanzas;
            stanzas.reserve(static_cast<std::size_t>(n));
            for (int i = 0; i < n; ++i)
                stanzas.push_back(chat(to, messageId(static_cast<int>(round), i)).toString());
            const auto start = std::chrono::steady_clock::now();
            if (!raw.deliver(stanzas)) {
                state.SkipWithError("bare libstrophe's reader did not get every message");
                return;
            }
            rawSeconds +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
    }

    // With n = 5000 and 3 rounds this is 15000 messages. If the app took 1.5 s and the baseline
    // 1.2 s, the rates are 10000 and 12500 per second and the ratio is 0.8.
    const double total = static_cast<double>(n) * static_cast<double>(state.iterations());
    state.counters["msgs_per_s"] = total / appSeconds;
    state.counters["raw_msgs_per_s"] = total / rawSeconds;
    state.counters["ratio"] = rawSeconds / appSeconds;
}
BENCHMARK(BM_StreamMessageThroughput)
    ->Arg(bench::sized(1000, 50))
    ->Arg(bench::sized(5000, 100))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(bench::iterations(3));

// Bare libstrophe signing in once, driven by the calling thread; the time to
// its connect event.
double rawSignInSeconds(const Account& account) {
    const auto& info = gStack->info();
    xmpp_ctx_t* ctx = xmpp_ctx_new(nullptr, nullptr);
    xmpp_conn_t* conn = xmpp_conn_new(ctx);
    xmpp_conn_set_flags(conn, XMPP_CONN_FLAG_TRUST_TLS | XMPP_CONN_FLAG_DISABLE_SM);
    const std::string jid = account.user + "@" + info.xmppDomain + "/raw";
    xmpp_conn_set_jid(conn, jid.c_str());
    xmpp_conn_set_pass(conn, account.password.c_str());
    bool online = false;
    // The lambda captures nothing so that it converts to the plain function pointer libstrophe
    // takes; the flag travels through the user data argument.
    auto onConn = [](xmpp_conn_t*, xmpp_conn_event_t event, int, xmpp_stream_error_t*, void* flag) {
        if (event == XMPP_CONN_CONNECT)
            *static_cast<bool*>(flag) = true;
    };
    const auto start = std::chrono::steady_clock::now();
    xmpp_connect_client(conn, info.xmppHost.c_str(), static_cast<unsigned short>(info.xmppPort),
                        onConn, &online);
    // One deadline covers both signing in and closing, so a sign-in that used it up leaves no time
    // for the closing loop.
    const auto deadline = start + kDeadline;
    while (!online && std::chrono::steady_clock::now() < deadline)
        xmpp_run_once(ctx, 1);
    // Read before disconnecting, so closing the stream is not counted.
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    xmpp_disconnect(conn);
    while (!xmpp_conn_is_disconnected(conn) && std::chrono::steady_clock::now() < deadline)
        xmpp_run_once(ctx, 10);
    xmpp_conn_release(conn);
    xmpp_ctx_free(ctx);
    // A negative value marks a failed sign-in; the caller tests for it before adding to its sum.
    return online ? seconds : -1;
}

// Sign-in: TCP, StartTLS, SASL and binding, until the stream reports Connected.
void BM_StreamSignIn(benchmark::State& state) {
    const Account account = makeAccount("13990000900");
    double appSeconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // The constructor returns once the stream is Connected, so constructing the terminal is
        // the measured work.
        Terminal t(account);
        if (!t.online()) {
            state.SkipWithError("cannot sign in to the stack");
            return;
        }
        appSeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Keeps the disconnect out of the library's own time. The terminal is destroyed after
        // timing resumes, but appSeconds was already taken and does not include that.
        state.PauseTiming();
        t.stream().disconnect();
        state.ResumeTiming();
    }
    double rawSeconds = 0;
    for (std::int64_t i = 0; i < state.iterations(); ++i) {
        const double s = rawSignInSeconds(account);
        if (s < 0) {
            state.SkipWithError("bare libstrophe cannot sign in");
            return;
        }
        rawSeconds += s;
    }
    state.counters["ratio"] = rawSeconds / appSeconds;
}
BENCHMARK(BM_StreamSignIn)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(10));

// ---- A hostile server's stanzas ---------------------------------------------------

// What a hostile server sends (range(0): a body of that many MiB; range(1):
// that many attributes on one message), then a small message: the time runs
// until the stream delivers that one. The baseline reads the same bytes off
// a loopback socket and does nothing with them.
std::string hostileBytes(const benchmark::State& state) {
    std::string bytes;
    // A positive body size wins and the attribute count is then ignored. The shift turns MiB into
    // bytes: 10 << 20 is 10485760.
    if (state.range(0) > 0) {
        bytes = "<message id='huge'><body>" +
                std::string(static_cast<std::size_t>(state.range(0)) << 20, 'a') +
                "</body></message>";
    } else {
        bytes = "<message id='attrs'";
        // The names are numbered because XML forbids repeating an attribute on one element. A
        // count of 2 gives <message id='attrs' a0='x' a1='x'/>.
        for (std::int64_t i = 0; i < state.range(1); ++i)
            bytes += " a" + std::to_string(i) + "='x'";
        bytes += "/>";
    }
    return bytes + "<message id='after'/>";
}

double bareLoopbackSeconds(const std::string& bytes) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0)
        return -1;
    const auto start = std::chrono::steady_clock::now();
    // Writing needs its own thread: the socket buffer may hold less than the whole text, and a
    // single thread would then block in send with nobody reading.
    std::thread writer([&] {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            // send may take only part of what is offered, so the loop continues from the first
            // unsent byte.
            const ssize_t n = ::send(fds[0], bytes.data() + sent, bytes.size() - sent, 0);
            if (n <= 0)
                break;
            sent += static_cast<std::size_t>(n);
        }
    });
    std::size_t got = 0;
    char chunk[4096];  // libstrophe's read size
    while (got < bytes.size()) {
        const ssize_t n = ::recv(fds[1], chunk, sizeof chunk, 0);
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    // The descriptors are closed only after the writer has finished with them.
    writer.join();
    ::close(fds[0]);
    ::close(fds[1]);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_StreamHostileStanza(benchmark::State& state) {
    const std::string bytes = hostileBytes(state);
    auto engine = foundation::DispatchQueue::serial("bench.hostile.engine");
    double appSeconds = 0;
    for (auto _ : state) {
        // Server set-up and sign-in are done anew for each iteration and kept out of the measured
        // time.
        state.PauseTiming();
        xmpp::testing::FakeServer server;
        xmpp::Stream stream(engine);
        std::mutex mutex;
        std::condition_variable arrived;
        bool after = false;
        stream.setMessageHandler([&](const Element& m) {
            std::lock_guard lock(mutex);
            // The large message can reach this handler too, so only the id "after" ends the wait,
            // and once set the flag stays set.
            after = after || m.attr("id") == "after";
            arrived.notify_all();
        });
        xmpp::StreamConfig config;
        config.host = "127.0.0.1";
        config.port = server.port();
        config.domain = "kovara.test";
        config.user = "13800000001";
        config.password = "123456";
        config.resource = "phone";
        config.requireTls = false;  // the bench's own plain server
        config.pingInterval = {};
        if (!stream.connect(config).isOk() || !server.signIn()) {
            state.SkipWithError("cannot sign in to the fake server");
            return;
        }
        // The server's half of the sign-in can finish before the stream has changed state, so the
        // clock starts only once it reports Connected.
        while (stream.state() != xmpp::StreamState::Connected)
            std::this_thread::sleep_for(1ms);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        // Sent from another thread so that a send held up by a slow reader cannot keep this one
        // from waiting under its deadline.
        std::thread writer([&] { server.send(bytes); });
        bool done;
        {
            std::unique_lock lock(mutex);
            done = arrived.wait_for(lock, kDeadline, [&] { return after; });
        }
        appSeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Hanging up comes before the join because, after a timeout, the writer may still be busy
        // sending.
        server.hangUp();
        writer.join();
        // Checked only after the join: returning earlier would destroy a joinable std::thread,
        // which terminates the program.
        if (!done) {
            state.SkipWithError("the message after the hostile stanza did not arrive in time");
            return;
        }
    }
    double rawSeconds = 0;
    for (std::int64_t i = 0; i < state.iterations(); ++i)
        rawSeconds += bareLoopbackSeconds(bytes);
    state.counters["ratio"] = rawSeconds / appSeconds;
}
// One number of each pair is zero, and hostileBytes picks the kind of stanza from that.
BENCHMARK(BM_StreamHostileStanza)
    ->ArgNames({"body_mib", "attributes"})
    ->Args({1, 0})
    ->Args({bench::sized(10, 1), 0})
    ->Args({0, 10000})
    ->Args({0, bench::sized(100000, 10000)})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(bench::iterations(3));

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Unknown arguments end the run before the stack is started.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    auto stack = integration::Stack::start();
    if (!stack.isOk()) {
        std::fprintf(stderr, "bench_stream: cannot start the stack: %s\n",
                     stack.status().message().c_str());
        return 1;
    }
    // `stack` keeps ownership and must outlive the benchmarks, which reach the stack through this
    // pointer.
    gStack = stack->get();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    (*stack)->stop();
    // Also reached when benchmarks were skipped with an error; such failures show in the report,
    // not in the exit code.
    return 0;
}
