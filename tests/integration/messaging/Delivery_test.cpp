// No message the server accepted is lost on its way to the app: a bare
// client sends a burst to an engine running as a process of its own, and in
// the middle the engine's process is killed, its connection goes dead
// without a FIN, or Prosody restarts. Once the engine is signed in again,
// every message the server confirmed to the sender is in the engine's store
// exactly once, and the database is intact.

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/TemporaryDirectory.h"
#include "store/messages/IMDBAction.h"
#include "tests/integration/AdminApi.h"
#include "tests/integration/EngineProcess.h"
#include "tests/integration/ProsodyRestart.h"
#include "tests/integration/StackFixture.h"
#include "tests/integration/TestUsers.h"
#include "tests/integration/XmppTestClient.h"

namespace integration {
namespace {

using namespace std::chrono_literals;

constexpr int kBurst = 2000;
const std::string kServerReceipt = "server_feedback_msg@@@kovara-vesko@@@v1.0";

// What the store holds of the burst: each message id with its row count, and
// the verdict of the integrity check. Opened beside a running engine process
// as a second connection to the same file.
struct StoreContents {
    std::map<std::string, int> rows;
    std::string integrity;
};

StoreContents readStore(const EngineProcess& engine) {
    StoreContents contents;
    const auto store = openStoreOf(engine);
    if (!store)
        return contents;
    store->dbQueue().inDatabase([&](store::Database& db) {
        db.query("select MessageID, count(*) from Message_Info_Table where MessageID like "
                 "'burst-%' group by MessageID",
                 {}, [&](const store::Row& row) {
                     contents.rows[row.string(0)] = static_cast<int>(row.int64(1));
                     return true;
                 });
        contents.integrity = db.queryText("PRAGMA integrity_check").value_or("");
    });
    return contents;
}

// ---- a loopback proxy that can go silent -------------------------------------------

// Forwards each connection to Prosody. cut() makes the connections open at
// that moment stop forwarding without closing anything, as a link that died
// on the way would; later connections forward again.
class SilentProxy {
  public:
    SilentProxy() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listener_, 8);
        socklen_t len = sizeof addr;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        acceptor_ = std::thread([this] { acceptLoop(); });
    }
    ~SilentProxy() {
        stop_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        acceptor_.join();
        std::lock_guard lock(mutex_);
        for (auto& t : pipes_)
            t.join();
        ::close(listener_);
    }

    int port() const { return port_; }
    void cut() { ++epoch_; }

  private:
    void acceptLoop() {
        for (;;) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) {
                if (stop_)
                    return;
                continue;
            }
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                return;
            const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_port = htons(static_cast<std::uint16_t>(stack().xmppPort));
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::connect(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
                ::close(client);
                ::close(server);
                continue;
            }
            std::lock_guard lock(mutex_);
            pipes_.emplace_back([this, client, server, epoch = epoch_.load()] {
                pump(client, server, epoch);
            });
        }
    }

    void pump(int a, int b, int epoch) {
        char buf[16384];
        while (!stop_) {
            if (epoch_ != epoch) {
                // Dead link: hold both ends open, read and write nothing.
                std::this_thread::sleep_for(50ms);
                continue;
            }
            pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
            if (::poll(p, 2, 50) <= 0)
                continue;
            bool closed = false;
            for (int i = 0; i < 2 && !closed; ++i) {
                if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                const ssize_t n = ::read(p[i].fd, buf, sizeof buf);
                if (n <= 0) {
                    closed = true;
                    break;
                }
                const int to = i == 0 ? b : a;
                for (ssize_t sent = 0; sent < n;) {
                    const ssize_t w = ::send(to, buf + sent, static_cast<std::size_t>(n - sent),
                                             MSG_NOSIGNAL);
                    if (w <= 0) {
                        closed = true;
                        break;
                    }
                    sent += w;
                }
            }
            if (closed)
                break;
        }
        ::close(a);
        ::close(b);
    }

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> epoch_{0};
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<std::thread> pipes_;
};

// ---- the sender ---------------------------------------------------------------------

std::string burstId(int i) {
    return "burst-" + std::to_string(i);
}

// A bare client that sends the burst and keeps the ids the server confirmed.
class Sender {
  public:
    explicit Sender(std::string user) : user_(std::move(user)) {}

    void connect() {
        client_ = std::make_unique<XmppTestClient>(stack());
        ASSERT_TRUE(client_->connect(user_, passwordOf(user_), "raw").isOk());
    }

    void send(const std::string& to, const std::vector<int>& which) {
        for (int i : which) {
            sent_.insert(burstId(i));
            client_->send("<message type='chat' to='" + stack().jidOf(to) + "' id='" +
                          burstId(i) + "'><body>burst message " + std::to_string(i) +
                          "</body><x xmlns='jabber:x:vesko_devicetype' value='1'/></message>");
        }
    }

    // Collects the server's receipts of what this sender sent (an earlier
    // session's may come too, from offline storage); `midway` runs once when
    // `at` have come. Ends when all are in, when the connection has closed
    // (a server restarted: nothing more can come on it), or when none came
    // for `patience`, which a loaded machine does not reach while the server
    // still confirms; the caller's count then shows what is missing.
    void collect(std::size_t at = 0, const std::function<void()>& midway = {},
                 std::chrono::seconds patience = 180s) {
        bool fired = false;
        auto lastReceipt = std::chrono::steady_clock::now();
        while (confirmed_.size() < sent_.size()) {
            auto receipt = client_->waitFor(
                [](const Element& e) {
                    return e.name == "message" && e.childText("body") == kServerReceipt;
                },
                2s);
            if (!receipt) {
                if (!client_->connected() ||
                    std::chrono::steady_clock::now() - lastReceipt > patience)
                    break;
                continue;
            }
            lastReceipt = std::chrono::steady_clock::now();
            if (sent_.count(receipt->attr("id")))
                confirmed_.insert(receipt->attr("id"));
            if (midway && !fired && confirmed_.size() >= at) {
                fired = true;
                midway();
            }
        }
    }

    std::vector<int> unconfirmed() const {
        std::vector<int> left;
        for (int i = 0; i < kBurst; ++i) {
            if (!confirmed_.count(burstId(i)))
                left.push_back(i);
        }
        return left;
    }

    const std::set<std::string>& confirmed() const { return confirmed_; }

  private:
    std::string user_;
    std::unique_ptr<XmppTestClient> client_;
    std::set<std::string> sent_;
    std::set<std::string> confirmed_;
};

std::vector<int> everyMessage() {
    std::vector<int> all(kBurst);
    for (int i = 0; i < kBurst; ++i)
        all[i] = i;
    return all;
}

std::string createUser() {
    const std::string user = newUser("1398000");
    EXPECT_TRUE(AdminApi(stack()).createUser(user, passwordOf(user)).isOk());
    return user;
}

// Waits until every confirmed message is stored, then stops the engine and
// checks the store: each confirmed message once, nothing twice, intact.
void expectDeliveredOnce(EngineProcess& engine, const std::set<std::string>& confirmed) {
    ASSERT_FALSE(confirmed.empty());
    // Waited for while the store still takes them in: the bound is a time
    // with none stored, which a loaded machine does not reach while the
    // engine still works.
    std::size_t stored = 0;
    bool complete = false;
    while (!complete) {
        const std::size_t before = stored;
        const bool grew = waitUntil(
            [&] {
                const auto contents = readStore(engine);
                stored = 0;
                for (const auto& id : confirmed)
                    stored += contents.rows.count(id);
                complete = stored == confirmed.size();
                return complete || stored > before;
            },
            120s);
        if (!grew)
            break;
    }
    engine.kill();
    const auto contents = readStore(engine);
    std::vector<std::string> missing;
    for (const auto& id : confirmed) {
        if (!contents.rows.count(id))
            missing.push_back(id);
    }
    EXPECT_TRUE(complete) << "the confirmed messages stopped reaching the store at " << stored;
    EXPECT_TRUE(missing.empty()) << missing.size() << " confirmed messages missing, first "
                                 << (missing.empty() ? "" : missing.front());
    for (const auto& [id, count] : contents.rows)
        EXPECT_EQ(count, 1) << id;
    EXPECT_EQ(contents.integrity, "ok");
}

// A receiving engine online through `port` and a raw sender whose whole
// burst is on its way to it.
struct BurstUnderWay {
    foundation::testing::TemporaryDirectory folder;
    const std::string sender = createUser();
    const std::string receiver = createUser();
    EngineProcess engine;
    Sender raw{sender};

    explicit BurstUnderWay(int port) : engine(ENGINE_PROCESS, folder.path(), receiver, port) {}

    void start() {
        engine.start();
        ASSERT_TRUE(engine.waitOnline());
        raw.connect();
        raw.send(receiver, everyMessage());
    }
};

// The engine killed in the middle of a burst, or closed as the app closes
// (it takes in what the stream still hands over, nothing of it runs once
// the app goes on to exit, and it ends with status 0): the next session
// brings every confirmed message once.
TEST(DeliveryTest, NothingConfirmedIsLostWhenTheEngineEndsMidBurst) {
    for (const bool closed : {false, true}) {
        SCOPED_TRACE(closed ? "closed" : "killed");
        BurstUnderWay burst(stack().xmppPort);
        ASSERT_NO_FATAL_FAILURE(burst.start());
        auto& engine = burst.engine;
        auto& raw = burst.raw;
        int status = -1;
        raw.collect(kBurst / 3, [&] {
            if (closed)
                status = engine.stop();
            else
                engine.kill();
        });
        if (closed)
            EXPECT_EQ(status, 0);
        EXPECT_EQ(raw.confirmed().size(), static_cast<std::size_t>(kBurst));

        engine.start();
        ASSERT_TRUE(engine.waitOnline());
        expectDeliveredOnce(engine, raw.confirmed());
    }
}

TEST(DeliveryTest, NothingConfirmedIsLostWhenTheConnectionDiesWithoutAClose) {
    SilentProxy proxy;
    BurstUnderWay burst(proxy.port());
    ASSERT_NO_FATAL_FAILURE(burst.start());
    auto& engine = burst.engine;
    auto& raw = burst.raw;
    raw.collect(kBurst / 3, [&] { proxy.cut(); });
    EXPECT_EQ(raw.confirmed().size(), static_cast<std::size_t>(kBurst));

    // The engine's keep-alive ping finds the link dead (60 s + 10 s), and it
    // signs in again through a live connection of the proxy.
    ASSERT_TRUE(engine.waitOnline(2, 150s));
    expectDeliveredOnce(engine, raw.confirmed());
}

TEST(DeliveryTest, NothingConfirmedIsLostWhenProsodyRestartsMidBurst) {
    BurstUnderWay burst(stack().xmppPort);
    ASSERT_NO_FATAL_FAILURE(burst.start());
    auto& engine = burst.engine;
    auto& raw = burst.raw;
    bool restarted = false;
    raw.collect(kBurst / 3, [&] { restarted = restartProsody(); });
    ASSERT_TRUE(restarted);

    // The sender sends again what the server never confirmed; some of it may
    // have reached the engine all the same, and is refused as a repeat.
    Sender again(burst.sender);
    again.connect();
    const std::vector<int> left = raw.unconfirmed();
    again.send(burst.receiver, left);
    again.collect();
    std::set<std::string> confirmed = raw.confirmed();
    confirmed.insert(again.confirmed().begin(), again.confirmed().end());
    EXPECT_EQ(confirmed.size(), static_cast<std::size_t>(kBurst))
        << "the server's receipts of the burst sent again stopped coming";

    ASSERT_TRUE(engine.waitOnline(2, 90s));
    expectDeliveredOnce(engine, confirmed);
}

}  // namespace
}  // namespace integration
