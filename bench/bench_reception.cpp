// Reception throughput against the stack's Prosody: a bare stream client
// sends N chat messages, built as the engine builds them, to an account on
// which the messaging engine is signed in; the engine parses each one,
// stores it with its conversation row, sends the delivered receipt back and
// posts its notifications, which the main queue delivers. The time runs
// until the engine has announced every message, which it does once the
// message is stored.
//
// In the same run the stream-to-stream baseline (the stream benchmark's
// path: one stream sends, another only counts) moves the same messages, and
// `ratio` = engine rate / baseline rate. Both are signed in side by side and
// each iteration runs one round of each, so a machine whose load changes
// during the run weighs on both alike. Between rounds, untimed, each writer
// takes in the receipts of its round, so no round starts under the tail of
// the one before.
//
// Every message the engine takes costs the server a second stanza: the
// delivered receipt the sender's ticks rely on. A third round measures a bare
// reader that answers each message with the same receipt, so
// `ratio_same_work` = that reader's time / the engine's time shows what the
// engine itself costs beyond the work every receiving client makes.
//
// The second argument switches stream management (XEP-0198) on (1) or off
// (0) for every stream of the run, the engine's and the baseline's alike.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "messaging/body/MessageBody.h"
#include "messaging/testing/EngineRig.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/xmpp/Stream.h"
#include "tests/integration/AdminApi.h"
#include "tests/integration/StackFixture.h"
#include "bench/Smoke.h"

namespace {

using namespace std::chrono_literals;
using xmpp::Element;

integration::Stack* gStack = nullptr;
constexpr auto kDeadline = 300s;

struct Account {
    std::string user;
    std::string password;
};

Account makeAccount(const std::string& user) {
    Account a{user, "bench-" + user};
    integration::AdminApi(gStack->info()).createUser(a.user, a.password);
    return a;
}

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

// A signed-in stream that counts the benchmark's messages it receives and,
// when asked, answers each with the client's delivered receipt.
class RawTerminal {
  public:
    RawTerminal(const Account& account, bool streamManagement, bool answersReceipts = false)
        : stream_(queue_) {
        stream_.setStateHandler([this](xmpp::StreamState s, const foundation::Status&) {
            std::lock_guard lock(mutex_);
            state_ = s;
            changed_.notify_all();
        });
        stream_.setMessageHandler([this, answersReceipts](const Element& e) {
            const bool ours =
                e.attr("id").starts_with("r") && e.childText("body").starts_with("benchmark");
            if (ours && answersReceipts) {
                Element receipt("message");
                receipt.setAttr("type", "chat");
                receipt.setAttr("to", std::string(e.attr("from")));
                receipt.setAttr("id", std::string(e.attr("id")));
                receipt.addChild(
                    Element("body").setText(std::string(messaging::body::kClientReceipt)));
                (void)stream_.send(std::move(receipt));
            }
            std::lock_guard lock(mutex_);
            ++all_;
            if (ours)
                ++received_;
            changed_.notify_all();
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
        c.streamManagement = streamManagement;
        stream_.connect(c);
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, kDeadline, [&] { return state_ == xmpp::StreamState::Connected; });
        online_ = state_ == xmpp::StreamState::Connected;
        lock.unlock();
        if (online_)
            stream_.send(Element("presence"));
    }

    bool online() const { return online_; }
    xmpp::Stream& stream() { return stream_; }
    void reset() {
        std::lock_guard lock(mutex_);
        received_ = 0;
        all_ = 0;
    }
    // The benchmark's messages since reset().
    bool waitFor(long count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kDeadline, [&] { return received_ >= count; });
    }
    // Any messages since reset() (a writer's receipts).
    bool waitForAll(long count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kDeadline, [&] { return all_ >= count; });
    }

  private:
    foundation::QueuePtr queue_ = foundation::DispatchQueue::serial("bench.reception.raw");
    std::mutex mutex_;
    std::condition_variable changed_;
    xmpp::StreamState state_ = xmpp::StreamState::Disconnected;
    long received_ = 0;
    long all_ = 0;
    bool online_ = false;
    xmpp::Stream stream_;
};

// The messaging engine signed in as `account`, on a store of its own.
std::unique_ptr<messaging::testing::EngineRig> signedInEngine(const Account& account,
                                                              bool streamManagement) {
    const auto& info = gStack->info();
    auto rig = std::make_unique<messaging::testing::EngineRig>(account.user);
    auto& s = rig->services();
    s.password = account.password;
    s.server = info.xmppDomain;
    s.resource = "ios_bench";
    s.settings.host = info.xmppHost;
    s.settings.port = static_cast<std::uint16_t>(info.xmppPort);
    s.settings.caFile = info.caCert;
    s.settings.streamManagement = streamManagement;
    rig->engine().xmppInit();
    foundation::RunLoop::main().runUntil(
        [&] { return rig->engine().isXmppStatus() == kXmppStatusConnected; }, 30s);
    return rig;
}

void BM_ReceptionThroughput(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const bool sm = state.range(1) != 0;
    state.SetLabel(sm ? "stream management on" : "stream management off");
    static int run = 0;
    const Account engineWriterAccount = makeAccount("13991000" + std::to_string(100 + 6 * run));
    const Account engineAccount = makeAccount("13991000" + std::to_string(101 + 6 * run));
    const Account rawWriterAccount = makeAccount("13991000" + std::to_string(102 + 6 * run));
    const Account readerAccount = makeAccount("13991000" + std::to_string(103 + 6 * run));
    const Account answeringWriterAccount = makeAccount("13991000" + std::to_string(104 + 6 * run));
    const Account answeringAccount = makeAccount("13991000" + std::to_string(105 + 6 * run));
    ++run;

    RawTerminal engineWriter(engineWriterAccount, sm);
    auto engine = signedInEngine(engineAccount, sm);
    RawTerminal rawWriter(rawWriterAccount, sm), reader(readerAccount, sm);
    RawTerminal answeringWriter(answeringWriterAccount, sm), answering(answeringAccount, sm, true);
    if (!engineWriter.online() || engine->engine().isXmppStatus() != kXmppStatusConnected ||
        !rawWriter.online() || !reader.online() || !answeringWriter.online() ||
        !answering.online()) {
        state.SkipWithError("cannot sign in to the stack");
        return;
    }
    const std::string toEngine = gStack->info().jidOf(engineAccount.user);
    const std::string toReader = gStack->info().jidOf(readerAccount.user);
    const std::string toAnswering = gStack->info().jidOf(answeringAccount.user);
    // The engine posts this for each new text of a closed conversation,
    // once the row is stored.
    long announced = 0;
    engine->center().addObserver(&announced, "TDmessageNoReadNotice",
                                 [&](const foundation::Notification&) { ++announced; });

    double engineSeconds = 0, rawSeconds = 0, answeringSeconds = 0;
    int round = 0;
    // One round between two bare streams, timed until the reader has every
    // message; then, untimed, the writer takes in `receiptsPerMessage` each.
    auto bareRound = [&](RawTerminal& writer, RawTerminal& to, const std::string& jid,
                         long receiptsPerMessage, double& seconds) {
        to.reset();
        writer.reset();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i)
            writer.stream().send(chat(jid, "r" + std::to_string(round) + "-" + std::to_string(i)));
        if (!to.waitFor(n)) {
            state.SkipWithError("a bare reader did not get every message");
            return false;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!writer.waitForAll(receiptsPerMessage * n)) {
            state.SkipWithError("a bare writer did not get every receipt");
            return false;
        }
        return true;
    };
    for (auto _ : state) {
        announced = 0;
        engineWriter.reset();
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i)
            engineWriter.stream().send(
                chat(toEngine, "e" + std::to_string(round) + "-" + std::to_string(i)));
        // The main queue delivers the engine's notifications meanwhile.
        if (!foundation::RunLoop::main().runUntil(
                [&] { return announced >= n; },
                std::chrono::duration_cast<std::chrono::milliseconds>(kDeadline))) {
            state.SkipWithError("the engine did not store every message");
            break;
        }
        engineSeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The server's receipt and the engine's for each message.
        if (!engineWriter.waitForAll(2L * n)) {
            state.SkipWithError("the writer did not get every receipt");
            break;
        }

        if (!bareRound(rawWriter, reader, toReader, 1, rawSeconds) ||
            !bareRound(answeringWriter, answering, toAnswering, 2, answeringSeconds))
            break;
        ++round;
    }
    engine->center().removeObserver(&announced);
    if (!state.error_occurred() &&
        engine->store().getMessageCountByPhoneId(engineWriterAccount.user, "chat") <
            n * static_cast<int>(state.iterations())) {
        state.SkipWithError("the engine announced messages it did not store");
    }
    engine->engine().disconnectXMPP();
    foundation::RunLoop::main().runUntilIdle();
    if (state.error_occurred())
        return;

    const double total = static_cast<double>(n) * static_cast<double>(state.iterations());
    state.counters["engine_msgs_per_s"] = total / engineSeconds;
    state.counters["raw_msgs_per_s"] = total / rawSeconds;
    state.counters["ratio"] = rawSeconds / engineSeconds;
    state.counters["answering_msgs_per_s"] = total / answeringSeconds;
    state.counters["ratio_same_work"] = answeringSeconds / engineSeconds;
}
BENCHMARK(BM_ReceptionThroughput)
    ->Args({bench::sized(5000, 50), 1})
    ->Args({bench::sized(5000, 50), 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(bench::iterations(8));

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    foundation::RunLoop::main().bindToCurrentThread();
    auto stack = integration::Stack::start();
    if (!stack.isOk()) {
        std::fprintf(stderr, "bench_reception: cannot start the stack: %s\n",
                     stack.status().message().c_str());
        return 1;
    }
    gStack = stack->get();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    (*stack)->stop();
    return 0;
}
