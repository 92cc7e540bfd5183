// A backlog longer than the server keeps unacknowledged for one session
// reaches the app whole: while the app is closed a peer writes it more
// messages than stream management queues for a session, then the app is
// started and ended by TERM several times while the backlog comes in (and
// more arrives live), and at last started and left until the backlog is in.
// Every message the server confirmed to the peer is then in the app's store
// exactly once. Where a confirmed message went missing, the test says where
// it went: returned to the peer as an error, still in the server's offline
// store, or nowhere.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/TemporaryDirectory.h"
#include "shell/ExitWatchdog.h"
#include "store/messages/Database.h"
#include "tests/integration/AdminApi.h"
#include "tests/integration/StackFixture.h"
#include "tests/integration/TestUsers.h"
#include "tests/integration/XmppTestClient.h"

namespace integration {
namespace {

using namespace std::chrono_literals;

const std::string kPrefix = "backlog-";
const std::string kServerReceipt = "server_feedback_msg@@@kovara-vesko@@@v1.0";

// The stack's bound on what one session keeps unacknowledged, from the
// configuration the stack runs with.
int queueBound() {
    std::ifstream config(stack().stateDir + "/prosody/prosody.cfg.lua");
    std::string line;
    const std::regex setting(R"(^\s*smacks_max_queue_size\s*=\s*(\d+))");
    std::smatch match;
    while (std::getline(config, line))
        if (std::regex_search(line, match, setting))
            return std::stoi(match[1]);
    return 0;
}

// ---- the app as a process -----------------------------------------------------------

// `vesko` signed in as `user` on `documents`, headless on the stack; ended
// by TERM as a desktop ends it. Standard error goes to a file beside it.
class App {
  public:
    App(std::filesystem::path documents, std::string user)
        : documents_(std::move(documents)), user_(std::move(user)) {}
    ~App() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0)
            ::close(out_);
    }

    // Starts it and waits until it says it is online.
    bool startOnline() {
        const std::string stackEnv = stack().stateDir + "/stack.env";
        const std::vector<std::string> args = {SIGNED_IN_VESKO, "--headless", "--stack", stackEnv,
                                               "--documents", (documents_ / "app").string()};
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const std::string userEnv = "KOVARA_TEST_USER=" + user_;
        const std::string passwordEnv = "KOVARA_TEST_PASSWORD=123456";
        const std::string errors = errorsFile().string();
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            return false;
        pid_ = ::fork();
        if (pid_ == 0) {
            const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (err >= 0)
                ::dup2(err, STDERR_FILENO);
            ::dup2(out[1], STDOUT_FILENO);
            ::putenv(const_cast<char*>(userEnv.c_str()));
            ::putenv(const_cast<char*>(passwordEnv.c_str()));
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        out_ = out[0];
        if (pid_ < 0)
            return false;
        std::string seen;
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            char buffer[256];
            const ssize_t n = ::read(out_, buffer, sizeof buffer);
            if (n <= 0)
                return false;
            seen.append(buffer, static_cast<std::size_t>(n));
            if (seen.find("online\n") != std::string::npos)
                return true;
        }
        return false;
    }

    // TERM, then its exit status; -1 when it did not end within the bound.
    int term() {
        ::kill(pid_, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        int status = -1;
        while (std::chrono::steady_clock::now() < deadline) {
            int raw = 0;
            if (::waitpid(pid_, &raw, WNOHANG) == pid_) {
                status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
                break;
            }
            std::this_thread::sleep_for(20ms);
        }
        if (status == -1) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
        ::close(out_);
        out_ = -1;
        return status;
    }

    // The message store the app keeps in its documents folder; empty when none.
    std::filesystem::path storeFile() const {
        std::error_code ec;
        for (const auto& entry :
             std::filesystem::recursive_directory_iterator(documents_ / "app", ec)) {
            const std::string name = entry.path().filename().string();
            if (entry.is_regular_file() && name.rfind("IM_", 0) == 0 && name.ends_with(".db"))
                return entry.path();
        }
        return {};
    }

    std::string errors() const {
        std::ifstream in(errorsFile());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

  private:
    std::filesystem::path errorsFile() const { return documents_ / "app.err"; }

    std::filesystem::path documents_;
    std::string user_;
    pid_t pid_ = -1;
    int out_ = -1;
};

// The backlog's messages in the app's store, each id with its row count,
// and the verdict of the integrity check; read beside the app or after it.
struct Stored {
    std::map<std::string, int> rows;
    std::string integrity;
};
Stored storedIn(const std::filesystem::path& file) {
    Stored stored;
    if (file.empty())
        return stored;
    auto db = store::Database::openForReading(file);
    if (!db)
        return stored;
    (void)(*db)->query(
        "select MessageID, count(*) from Message_Info_Table where MessageID like ? "
        "group by MessageID",
        {kPrefix + "%"}, [&](const store::Row& row) {
            stored.rows[row.string(0)] = static_cast<int>(row.int64(1));
            return true;
        });
    stored.integrity = (*db)->queryText("pragma integrity_check").value_or("");
    return stored;
}

// ---- the peer that writes the backlog ------------------------------------------------

// Sends the messages and takes in all the server says back: its receipt
// (the server has the message) and errors (it gave the message up).
class Peer {
  public:
    explicit Peer(std::string to) : to_(std::move(to)) {
        const std::string user = newUser("1396000");
        EXPECT_TRUE(AdminApi(stack()).createUser(user, passwordOf(user)).isOk());
        EXPECT_TRUE(client_.connect(user, passwordOf(user), "backlog").isOk());
    }

    void send(int count) {
        for (int i = 0; i < count; ++i, ++sent_)
            client_.send("<message type='chat' to='" + stack().jidOf(to_) + "' id='" + kPrefix +
                         std::to_string(sent_) + "'><body>第" + std::to_string(sent_) +
                         "条</body><x xmlns='jabber:x:vesko_devicetype' value='1'/></message>");
    }

    // Takes in what came; until every message sent is confirmed when
    // `allConfirmed`, ending when none came for a while, which a loaded
    // machine does not reach while the server still answers.
    void takeIn(bool allConfirmed) {
        auto last = std::chrono::steady_clock::now();
        for (;;) {
            auto e = client_.waitFor([](const Element&) { return true; }, 200ms);
            if (!e) {
                if (!allConfirmed || confirmed_.size() >= static_cast<std::size_t>(sent_) ||
                    !client_.connected() || std::chrono::steady_clock::now() - last > 120s)
                    return;
                continue;
            }
            last = std::chrono::steady_clock::now();
            const std::string id = e->attr("id");
            if (e->name != "message" || id.rfind(kPrefix, 0) != 0)
                continue;
            if (e->attr("type") == "error") {
                const Element* error = e->child("error");
                returned_[id] = error && !error->children.empty() ? error->children.front().name
                                                                  : "error";
            } else if (e->childText("body") == kServerReceipt) {
                confirmed_.insert(id);
            }
        }
    }

    int sent() const { return sent_; }
    const std::set<std::string>& confirmed() const { return confirmed_; }
    const std::map<std::string, std::string>& returned() const { return returned_; }

  private:
    std::string to_;
    XmppTestClient client_{stack()};
    int sent_ = 0;
    std::set<std::string> confirmed_;
    std::map<std::string, std::string> returned_;
};

// The backlog's ids the server still holds in the user's offline store.
std::set<std::string> heldOffline(const std::string& user) {
    std::set<std::string> held;
    std::error_code ec;
    const std::regex id("\"(" + kPrefix + "[0-9]+)\"");
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(stack().stateDir + "/prosody/data", ec)) {
        if (entry.path().filename() != user + ".list" ||
            entry.path().parent_path().filename() != "offline")
            continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        const std::string all = text.str();
        for (std::sregex_iterator it(all.begin(), all.end(), id), end; it != end; ++it)
            held.insert((*it)[1]);
    }
    return held;
}

TEST(Backlog, EveryConfirmedMessageOfABacklogLongerThanTheQueueIsStoredOnce) {
    const int bound = queueBound();
    ASSERT_GT(bound, 0) << "no smacks_max_queue_size in the stack's configuration";
    // Twice the queue and more: what the app missed while it was closed, and
    // then what keeps coming while it starts and stops.
    const int backlog = std::max(20000, 2 * bound + 1000);
    constexpr int kStops = 4;
    constexpr int kLivePerStart = 1000;
    // Each start is ended once it has stored this many more of the backlog.
    constexpr int kStoredPerStart = 1500;

    const std::string user = "13800000002";
    foundation::testing::TemporaryDirectory documents;
    App app(documents.path(), user);

    // Signed in once, then closed: the account is remembered on the folder.
    ASSERT_TRUE(app.startOnline()) << app.errors();
    const int firstStatus = app.term();
    ASSERT_TRUE(firstStatus == 0 || firstStatus == shell::ExitWatchdog::kForcedExitStatus)
        << "status " << firstStatus << "\n" << app.errors();

    Peer peer(user);
    peer.send(backlog);
    peer.takeIn(true);
    std::cout << backlog << " sent while the app was closed, " << peer.confirmed().size()
              << " confirmed\n";

    std::size_t storedBefore = 0;
    for (int stop = 0; stop < kStops; ++stop) {
        SCOPED_TRACE("start " + std::to_string(stop + 1));
        ASSERT_TRUE(app.startOnline()) << app.errors();
        const auto file = app.storeFile();
        ASSERT_FALSE(file.empty());
        // More comes while the backlog is handed over.
        peer.send(kLivePerStart);
        // The TERM comes while the backlog is still coming in.
        std::size_t stored = storedBefore;
        const auto started = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - started < 120s &&
               (stored = storedIn(file).rows.size()) < storedBefore + kStoredPerStart)
            std::this_thread::sleep_for(20ms);
        const int status = app.term();
        const std::size_t afterExit = storedIn(file).rows.size();
        std::cout << "start " << stop + 1 << ": " << stored << " stored at the TERM, " << afterExit
                  << " after the exit (status " << status << ")\n";
        // The exit's own bound may force it on a loaded machine; forced or
        // not, it leaves what it did not store to the server.
        EXPECT_TRUE(status == 0 || status == shell::ExitWatchdog::kForcedExitStatus)
            << "status " << status << "\n" << app.errors();
        storedBefore = afterExit;
        peer.takeIn(false);
    }
    peer.takeIn(true);
    EXPECT_EQ(peer.confirmed().size(), static_cast<std::size_t>(peer.sent()));

    // Left until the backlog is in: the bound is a time with none stored,
    // which a loaded machine does not reach while the app still works.
    ASSERT_TRUE(app.startOnline()) << app.errors();
    const auto file = app.storeFile();
    const std::set<std::string>& confirmed = peer.confirmed();
    std::size_t arrived = 0;
    auto lastGrowth = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - lastGrowth < 120s) {
        const auto now = storedIn(file);
        std::size_t count = 0;
        for (const auto& id : confirmed)
            count += now.rows.count(id);
        if (count > arrived) {
            arrived = count;
            lastGrowth = std::chrono::steady_clock::now();
        }
        if (arrived == confirmed.size())
            break;
        std::this_thread::sleep_for(200ms);
    }
    const int status = app.term();
    EXPECT_TRUE(status == 0 || status == shell::ExitWatchdog::kForcedExitStatus)
        << "status " << status << "\n" << app.errors();
    peer.takeIn(false);

    const Stored contents = storedIn(file);
    const std::set<std::string> held = heldOffline(user);
    std::map<std::string, int> whereMissing;
    std::string firstMissing;
    for (const auto& id : confirmed) {
        if (contents.rows.count(id))
            continue;
        if (firstMissing.empty())
            firstMissing = id;
        const auto returned = peer.returned().find(id);
        if (returned != peer.returned().end())
            ++whereMissing["returned to the peer (" + returned->second + ")"];
        else if (held.count(id))
            ++whereMissing["still in the server's offline store"];
        else
            ++whereMissing["nowhere"];
    }
    std::ostringstream where;
    for (const auto& [place, count] : whereMissing)
        where << "\n  " << count << " " << place;
    std::cout << peer.sent() << " sent, " << confirmed.size() << " confirmed, "
              << contents.rows.size() << " stored" << where.str() << "\n";
    EXPECT_TRUE(whereMissing.empty()) << "confirmed messages missing, first " << firstMissing
                                      << ":" << where.str();
    for (const auto& [id, count] : contents.rows)
        EXPECT_EQ(count, 1) << id;
    EXPECT_EQ(contents.integrity, "ok");
}

}  // namespace
}  // namespace integration
