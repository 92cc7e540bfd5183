// The `vesko` program itself, headless on the test stack, ended as a desktop
// or a service manager ends it: TERM or INT end it in an orderly way with
// status 0, also while it is still launching, and a second TERM during that
// exit ends it at once with the status of a forced end. TERM at random
// moments of a signed-in app (idle, amid a burst of messages, amid its exit)
// never aborts it. A second start on a folder a running app holds, or on a
// file, is refused.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/stat.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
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
#include "tests/integration/XmppTestClient.h"

namespace integration {
namespace {

using namespace std::chrono_literals;

// How long a signed-in start of the sanitizer build may take to come
// online, with room for a machine five times as busy and more.
constexpr auto kOnlineBound = 300s;

// Whether the process `pid` holds the documents folder `folder` (its flock,
// as /proc/locks lists it): the app has claimed it, early in its launch.
bool holdsFolder(pid_t pid, const std::filesystem::path& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0)
        return false;
    std::ifstream locks("/proc/locks");
    std::string line;
    const std::string inode = ":" + std::to_string(st.st_ino) + " ";
    const std::string owner = " " + std::to_string(pid) + " ";
    while (std::getline(locks, line))
        if (line.find("FLOCK") != std::string::npos && line.find(owner) != std::string::npos &&
            line.find(inode) != std::string::npos)
            return true;
    return false;
}

// Waits for the process to end; -1 if it did not within `timeout`.
int waitForExit(pid_t pid, std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid)
            return status;
        std::this_thread::sleep_for(20ms);
    }
    return -1;
}

// A program started with `args` (standard error to `errors`, standard
// output to a pipe) and extra environment `env`.
// With no `errors` file, standard error is a pipe (`err`), which reaches
// its end only once every process that shares it has ended: the app and
// any helper it started.
struct Started {
    pid_t pid = -1;
    int out = -1;
    int err = -1;
};
Started start(const std::vector<std::string>& args, const std::filesystem::path& errors,
              const std::vector<std::string>& env = {}) {
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return {};
    int errPipe[2] = {-1, -1};
    if (errors.empty() && ::pipe2(errPipe, O_CLOEXEC) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int err = errors.empty() ? errPipe[1]
                                       : ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err >= 0)
            ::dup2(err, STDERR_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        for (const auto& e : env)
            ::putenv(const_cast<char*>(e.c_str()));
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    if (errPipe[1] >= 0)
        ::close(errPipe[1]);
    return {pid, out[0], errPipe[0]};
}

// Everything written to `fd` until its last writer has gone.
std::string readToEnd(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return text;
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Whether `line` came on the program's standard output within `timeout`.
bool waitForLine(int fd, const std::string& line, std::chrono::seconds timeout) {
    std::string seen;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        char buffer[256];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        seen.append(buffer, static_cast<std::size_t>(n));
        if (seen.find(line + "\n") != std::string::npos)
            return true;
    }
    return false;
}

void stopProcess(pid_t pid) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

TEST(ShellProcess, TermAndIntEndTheRunningApp) {
    struct Case {
        const char* name;
        std::vector<int> signals;
        int status;
    };
    const Case cases[] = {
        {"TERM", {SIGTERM}, 0},
        {"INT", {SIGINT}, 0},
        // Two signals sent at once may arrive as one: the end is orderly or
        // forced, never anything else.
        {"TERM twice", {SIGTERM, SIGTERM}, -1},
    };
    const std::string stackEnv = stack().stateDir + "/stack.env";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        foundation::testing::TemporaryDirectory documents;
        // Running its main loop: the signed-in app says "online" just before.
        const Started app = start({SIGNED_IN_VESKO, "--headless", "--stack", stackEnv,
                                   "--documents", (documents / "app").string()},
                                  documents / "app.err",
                                  {"KOVARA_TEST_USER=13800000003", "KOVARA_TEST_PASSWORD=123456"});
        ASSERT_GT(app.pid, 0);
        const pid_t pid = app.pid;
        if (!waitForLine(app.out, "online", kOnlineBound)) {
            stopProcess(pid);
            ::close(app.out);
            FAIL() << "the app did not come online: " << readFile(documents / "app.err");
        }

        for (int s : c.signals)
            ::kill(pid, s);
        // The bound is the watchdog's grace with room for a loaded machine
        // and the sanitizer's exit checks.
        const int status = waitForExit(pid, 120s);
        ::close(app.out);
        if (status == -1) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            FAIL() << "the app did not end";
        }
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        if (c.status >= 0)
            EXPECT_EQ(WEXITSTATUS(status), c.status)
                << (WEXITSTATUS(status) == shell::ExitWatchdog::kForcedExitStatus
                        ? "the orderly exit outlasted its bound and was forced\n"
                        : "")
                << readFile(documents / "app.err");
        else
            EXPECT_TRUE(WEXITSTATUS(status) == 0 ||
                        WEXITSTATUS(status) == shell::ExitWatchdog::kForcedExitStatus)
                << WEXITSTATUS(status);
    }
}

// Until `text` is in the file `path` (what the program wrote so far); false
// when it did not come within `timeout`.
bool waitForText(const std::filesystem::path& path, const std::string& text,
                 std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (readFile(path).find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

// A TERM while the app is still launching is the app's own from its first
// moment: it ends the launch in order (0), or, where one step of the launch
// outlasts the exit's bound, the watchdog ends it (its forced status); never
// the system's default end by the signal, and never held until the launch
// is over. Sent as soon as the app has said which stack it runs on, and at
// a random moment of a sign-in that the launch runs.
TEST(ShellProcess, ATermDuringTheLaunchEndsTheApp) {
    const std::string stackEnv = stack().stateDir + "/stack.env";
    struct Case {
        const char* name;
        const char* program;
        int latestMs;  // the TERM comes up to this long after the first word
    };
    const Case cases[] = {
        {"at its first word", VESKO_BINARY, 0},
        {"amid the sign-in", SIGNED_IN_VESKO, 3000},
    };
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(seed));
        foundation::testing::TemporaryDirectory documents;
        const auto errors = documents / "app.err";
        const Started app = start({c.program, "--headless", "--stack", stackEnv, "--documents",
                                   (documents / "app").string()},
                                  errors,
                                  {"KOVARA_TEST_USER=13800000003", "KOVARA_TEST_PASSWORD=123456"});
        ASSERT_GT(app.pid, 0);
        if (!waitForText(errors, "vesko: ", 120s)) {
            stopProcess(app.pid);
            ::close(app.out);
            FAIL() << "the app said nothing: " << readFile(errors);
        }
        std::this_thread::sleep_for(
            std::chrono::milliseconds(std::uniform_int_distribution<int>(0, c.latestMs)(random)));
        ::kill(app.pid, SIGTERM);
        // The bound is the watchdog's; this one only keeps a hung app from
        // holding the test.
        const int status = waitForExit(app.pid, 120s);
        ::close(app.out);
        if (status == -1) {
            stopProcess(app.pid);
            FAIL() << "the app did not end: the TERM was held\n" << readFile(errors);
        }
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n"
                                       << readFile(errors);
        EXPECT_TRUE(WEXITSTATUS(status) == 0 ||
                    WEXITSTATUS(status) == shell::ExitWatchdog::kForcedExitStatus)
            << "status " << WEXITSTATUS(status) << "\n" << readFile(errors);
        for (const char* abort : {"pure virtual", "terminate called", "Sanitizer", "runtime error"})
            EXPECT_EQ(readFile(errors).find(abort), std::string::npos) << readFile(errors);
    }
}

// The names of the process's children (each one's /proc comm).
std::vector<std::string> childNames(pid_t pid) {
    std::vector<std::string> names;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
        std::ifstream children(task.path() / "children");
        pid_t child;
        while (children >> child) {
            std::string name;
            std::getline(std::ifstream("/proc/" + std::to_string(child) + "/comm"), name);
            names.push_back(name);
        }
    }
    return names;
}

// The sanitizer build's leak check at exit runs with every thread stopped,
// so the watchdog's bound cannot cut it short: the symbolizer it asks is
// started at launch, while the process is small, not forked from the grown
// process at exit.
TEST(ShellProcess, TheLeakChecksSymbolizerRunsFromLaunch) {
#if defined(__has_feature)
#if !__has_feature(address_sanitizer)
    GTEST_SKIP() << "no leak check at exit in this build";
#endif
#endif
    if (std::system("command -v llvm-symbolizer >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no llvm-symbolizer on the PATH";
    const std::string stackEnv = stack().stateDir + "/stack.env";
    foundation::testing::TemporaryDirectory documents;
    const Started app = start({SIGNED_IN_VESKO, "--headless", "--stack", stackEnv, "--documents",
                               (documents / "app").string()},
                              documents / "app.err",
                              {"KOVARA_TEST_USER=13800000003", "KOVARA_TEST_PASSWORD=123456"});
    ASSERT_GT(app.pid, 0);
    // Its main loop runs (the signed-in app says "online" just before it).
    if (!waitForLine(app.out, "online", kOnlineBound)) {
        stopProcess(app.pid);
        ::close(app.out);
        FAIL() << "the app did not come online: " << readFile(documents / "app.err");
    }
    const auto children = childNames(app.pid);
    EXPECT_TRUE(std::any_of(children.begin(), children.end(),
                            [](const std::string& name) {
                                return name.rfind("llvm-symbolizer", 0) == 0;
                            }))
        << children.size() << " children";

    ::kill(app.pid, SIGTERM);
    const int status = waitForExit(app.pid, 120s);
    ::close(app.out);
    if (status == -1)
        stopProcess(app.pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << readFile(documents / "app.err");
}

// One app per documents folder: a second start on a folder a running app
// holds, or on a file, ends at once with the reason and status 1; the
// running one goes on and ends as usual.
TEST(ShellProcess, ASecondStartOnAHeldFolderOrAFileIsRefused) {
    const std::string stackEnv = stack().stateDir + "/stack.env";
    foundation::testing::TemporaryDirectory root;
    const auto held = root / "held";
    const Started first = start({SIGNED_IN_VESKO, "--headless", "--stack", stackEnv,
                                 "--documents", held.string()},
                                root / "first.err",
                                {"KOVARA_TEST_USER=13800000003", "KOVARA_TEST_PASSWORD=123456"});
    ASSERT_GT(first.pid, 0);
    // Running its main loop (it says "online" just before), its folder held.
    if (!waitForLine(first.out, "online", kOnlineBound)) {
        stopProcess(first.pid);
        FAIL() << "the first app did not come online: " << readFile(root / "first.err");
    }
    ASSERT_TRUE(holdsFolder(first.pid, held)) << "the first app holds no lock on its folder";
    std::ofstream(root / "file") << "not a folder";

    struct Case {
        const char* name;
        std::filesystem::path documents;
        const char* says;
    };
    const Case cases[] = {
        {"held by a running app", held, "is in use by another vesko"},
        {"a file", root / "file", "is a file, not a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto errors = root / "second.err";
        const Started second = start({VESKO_BINARY, "--headless", "--stack", stackEnv,
                                      "--documents", c.documents.string()},
                                     errors);
        ASSERT_GT(second.pid, 0);
        const int status = waitForExit(second.pid, 120s);
        ::close(second.out);
        if (status == -1) {
            stopProcess(second.pid);
            ADD_FAILURE() << "the second start runs";
            continue;
        }
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_NE(readFile(errors).find(c.says), std::string::npos) << readFile(errors);
        EXPECT_NE(readFile(errors).find(c.documents.string()), std::string::npos);
    }

    ASSERT_EQ(::waitpid(first.pid, nullptr, WNOHANG), 0) << "the first app ended";
    ::kill(first.pid, SIGTERM);
    const int status = waitForExit(first.pid, 120s);
    ::close(first.out);
    if (status == -1)
        stopProcess(first.pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A start with no usable window system ends, saying so, with status 1: a
// display number where no server is, and one whose port takes the
// connection but never answers (what a server still starting, stopped, or
// something else on its port does; Xlib would wait for it for good).
TEST(ShellProcess, AStartWithoutAUsableDisplayEndsWithTheReason) {
    foundation::testing::TemporaryDirectory root;
    // Listens on loopback at 6000 + n and never reads what comes.
    int silent = -1;
    int silentNumber = 0;
    for (int n = 40; n < 200 && silent < 0; ++n) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        at.sin_port = htons(static_cast<std::uint16_t>(6000 + n));
        if (::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 && ::listen(fd, 4) == 0) {
            silent = fd;
            silentNumber = n;
        } else {
            ::close(fd);
        }
    }
    ASSERT_GE(silent, 0);
    const std::string silentDisplay = "127.0.0.1:" + std::to_string(silentNumber);
    struct Case {
        const char* name;
        std::string display;
    };
    const Case cases[] = {
        {"no server at the number", ":59000"},
        {"a port that never answers", silentDisplay},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto errors = root / "start.err";
        const Started app = start({VESKO_BINARY, "--documents", (root / "documents").string()},
                                  errors,
                                  {"DISPLAY=" + c.display, "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER="});
        ASSERT_GT(app.pid, 0);
        const int status = waitForExit(app.pid, 120s);
        ::close(app.out);
        if (status == -1) {
            stopProcess(app.pid);
            ADD_FAILURE() << "the app still runs without a window: " << readFile(errors);
            continue;
        }
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 1);
        const std::string said = readFile(errors);
        EXPECT_NE(said.find("vesko: no window"), std::string::npos) << said;
        EXPECT_NE(said.find("\"" + c.display + "\" did not answer"), std::string::npos) << said;
    }
    ::close(silent);
}

// TERM at random moments of a signed-in, online app: while it idles, amid a
// burst of messages coming in, and a second TERM amid its exit. A single
// TERM ends it in order (0): its own watchdog ends an exit that outlasts its
// bound, with the status of a forced end, so 0 says the exit kept within it.
// A second TERM amid the exit may end it either way. Never an abort, a
// sanitizer's report or a signal. The moments come from a seed the test
// prints, so a failure can be replayed.
TEST(ShellProcess, TermAtRandomMomentsNeverAborts) {
    const std::string stackEnv = stack().stateDir + "/stack.env";
    const char* const user = "13800000002";
    const std::string peer = "13960002001";
    ASSERT_TRUE(AdminApi(stack()).createUser(peer, "pw-peer").isOk());
    XmppTestClient client(stack());
    ASSERT_TRUE(client.connect(peer, "pw-peer", "burst").isOk());

    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    std::cout << "seed " << seed << "\n";
    auto millis = [&](int low, int high) {
        return std::chrono::milliseconds(std::uniform_int_distribution<int>(low, high)(random));
    };
    enum Moment { kIdle, kBurst, kExit };
    const char* const names[] = {"idle", "amid a burst", "amid the exit"};
    // Each trial starts and signs in an app of its own (about 10 s on the
    // sanitizer build): four keep the test's time sensible; the moments
    // differ from run to run.
    constexpr int kTrials = 4;
    int message = 0;
    for (int trial = 0; trial < kTrials; ++trial) {
        const Moment moment = static_cast<Moment>(trial % 3);
        SCOPED_TRACE(std::string(names[moment]) + ", trial " + std::to_string(trial) + ", seed " +
                     std::to_string(seed));
        foundation::testing::TemporaryDirectory documents;
        // Read as it comes, to its end: a helper the app leaves behind (the
        // leak check's symbolizer) may still write after the app ended.
        const Started app = start({SIGNED_IN_VESKO, "--headless", "--stack", stackEnv,
                                   "--documents", (documents / "app").string()},
                                  {},
                                  {"KOVARA_TEST_USER=" + std::string(user),
                                   "KOVARA_TEST_PASSWORD=123456"});
        ASSERT_GT(app.pid, 0);
        std::string said;
        std::thread errors([&said, fd = app.err] { said = readToEnd(fd); });
        if (!waitForLine(app.out, "online", kOnlineBound)) {
            stopProcess(app.pid);
            errors.join();
            FAIL() << "the app did not come online: " << said;
        }

        if (moment == kBurst) {
            // The burst is under way when the signal comes.
            const auto burstEnd = message + 300;
            for (; message < burstEnd; ++message)
                client.send("<message type='chat' to='" + stack().jidOf(user) + "' id='burst-" +
                            std::to_string(message) + "'><body>第" + std::to_string(message) +
                            "条</body><x xmlns='jabber:x:vesko_devicetype' value='1'/></message>");
            std::this_thread::sleep_for(millis(0, 1500));
        } else {
            std::this_thread::sleep_for(millis(0, 2000));
        }
        ::kill(app.pid, SIGTERM);
        if (moment == kExit) {
            std::this_thread::sleep_for(millis(0, 3000));
            ::kill(app.pid, SIGTERM);
        }
        const auto signalled = std::chrono::steady_clock::now();
        const int status = waitForExit(app.pid, 120s);
        ::close(app.out);
        if (status == -1) {
            stopProcess(app.pid);
            errors.join();
            FAIL() << "the app did not end";
        }
        std::cout << names[moment] << ": status " << WEXITSTATUS(status) << " after "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now() - signalled)
                         .count()
                  << " ms\n";
        errors.join();
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << said;
        if (moment == kExit)
            EXPECT_TRUE(WEXITSTATUS(status) == 0 ||
                        WEXITSTATUS(status) == shell::ExitWatchdog::kForcedExitStatus)
                << "status " << WEXITSTATUS(status) << "\n" << said;
        else
            EXPECT_EQ(WEXITSTATUS(status), 0)
                << (WEXITSTATUS(status) == shell::ExitWatchdog::kForcedExitStatus
                        ? "the orderly exit outlasted its bound and was forced\n"
                        : "")
                << said;
        for (const char* abort : {"pure virtual", "terminate called", "Sanitizer", "runtime error"})
            EXPECT_EQ(said.find(abort), std::string::npos) << said;
    }
    client.disconnect();
}

// The ids of the messages `client` sent whose receipt the server gave (its
// word that it took them), out of `sent` with `prefix`: collected until all
// came, the connection closed, or none came for a while, which a loaded
// machine does not reach while the server still answers.
std::set<std::string> confirmedOf(XmppTestClient& client, const std::string& prefix, int sent) {
    std::set<std::string> confirmed;
    auto lastReceipt = std::chrono::steady_clock::now();
    while (confirmed.size() < static_cast<std::size_t>(sent)) {
        auto receipt = client.waitFor(
            [&](const Element& e) {
                return e.name == "message" &&
                       e.childText("body") == "server_feedback_msg@@@kovara-vesko@@@v1.0" &&
                       e.attr("id").rfind(prefix, 0) == 0;
            },
            2s);
        if (receipt) {
            lastReceipt = std::chrono::steady_clock::now();
            confirmed.insert(receipt->attr("id"));
        } else if (!client.connected() || std::chrono::steady_clock::now() - lastReceipt > 120s) {
            break;
        }
    }
    return confirmed;
}

// The message store the app keeps in its documents folder; empty when none.
std::filesystem::path messageStoreIn(const std::filesystem::path& documents) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(documents, ec)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name.rfind("IM_", 0) == 0 && name.ends_with(".db"))
            return entry.path();
    }
    return {};
}

// What the store holds of the messages whose ids start with `prefix`: each
// id with its row count, and the verdict of the integrity check. Read on a
// connection of its own, beside the app or after it.
struct StoredMessages {
    std::map<std::string, int> rows;
    std::string integrity;
};
StoredMessages storedMessages(const std::filesystem::path& file, const std::string& prefix) {
    StoredMessages stored;
    auto db = store::Database::openForReading(file);
    if (!db)
        return stored;
    (void)(*db)->query(
        "select MessageID, count(*) from Message_Info_Table where MessageID like ? "
        "group by MessageID",
        {prefix + "%"}, [&](const store::Row& row) {
            stored.rows[row.string(0)] = static_cast<int>(row.int64(1));
            return true;
        });
    stored.integrity = (*db)->queryText("pragma integrity_check").value_or("");
    return stored;
}

// A TERM amid the arrival of thousands of messages ends the app in order
// (0), within its bound: the exit stops taking messages at once and leaves
// those not yet stored to the server, rather than storing the backlog first.
// Started again, the app has every message the server took once: those it
// stored before the TERM, and those it left.
TEST(ShellProcess, TermAmidABurstOfThousandsEndsInOrder) {
    const std::string stackEnv = stack().stateDir + "/stack.env";
    const char* const user = "13800000002";
    const std::string peer = "13960002002";
    ASSERT_TRUE(AdminApi(stack()).createUser(peer, "pw-peer").isOk());
    XmppTestClient client(stack());
    ASSERT_TRUE(client.connect(peer, "pw-peer", "burst").isOk());
    foundation::testing::TemporaryDirectory documents;
    const Started app =
        start({SIGNED_IN_VESKO, "--headless", "--stack", stackEnv, "--documents",
               (documents / "app").string()},
              {}, {"KOVARA_TEST_USER=" + std::string(user), "KOVARA_TEST_PASSWORD=123456"});
    ASSERT_GT(app.pid, 0);
    std::string said;
    std::thread errors([&said, fd = app.err] { said = readToEnd(fd); });
    if (!waitForLine(app.out, "online", kOnlineBound)) {
        stopProcess(app.pid);
        errors.join();
        FAIL() << "the app did not come online: " << said;
    }
    const auto file = messageStoreIn(documents / "app");
    if (file.empty()) {
        stopProcess(app.pid);
        errors.join();
        FAIL() << "no message store in the documents folder";
    }
    constexpr int kBurst = 4000;
    std::atomic<int> sent{0};
    std::thread sender([&] {
        for (int i = 0; i < kBurst; ++i, ++sent)
            client.send("<message type='chat' to='" + stack().jidOf(user) + "' id='thousands-" +
                        std::to_string(i) + "'><body>第" + std::to_string(i) +
                        "条</body><x xmlns='jabber:x:vesko_devicetype' value='1'/></message>");
    });
    // The TERM comes while the messages are still coming in, once the app
    // has begun to store them.
    std::size_t storedAtTerm = 0;
    const auto storing = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - storing < 120s &&
           (storedAtTerm = storedMessages(file, "thousands-").rows.size()) < 100)
        std::this_thread::sleep_for(5ms);
    ::kill(app.pid, SIGTERM);
    const auto signalled = std::chrono::steady_clock::now();
    const int status = waitForExit(app.pid, 120s);
    sender.join();
    ::close(app.out);
    if (status == -1) {
        stopProcess(app.pid);
        errors.join();
        FAIL() << "the app did not end";
    }
    std::cout << "amid " << kBurst << " messages: status " << WEXITSTATUS(status) << " after "
              << std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::steady_clock::now() - signalled)
                     .count()
              << " ms\n";
    errors.join();
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << said;
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << (WEXITSTATUS(status) == shell::ExitWatchdog::kForcedExitStatus
                ? "the orderly exit outlasted its bound and was forced\n"
                : "")
        << said;
    for (const char* abort : {"pure virtual", "terminate called", "Sanitizer", "runtime error"})
        EXPECT_EQ(said.find(abort), std::string::npos) << said;
    const std::set<std::string> confirmed = confirmedOf(client, "thousands-", kBurst);
    client.disconnect();
    EXPECT_EQ(confirmed.size(), static_cast<std::size_t>(kBurst));
    std::cout << storedAtTerm << " stored when the TERM came, "
              << storedMessages(file, "thousands-").rows.size() << " when the app had ended, "
              << confirmed.size() << " confirmed by the server\n";

    const Started again =
        start({SIGNED_IN_VESKO, "--headless", "--stack", stackEnv, "--documents",
               (documents / "app").string()},
              documents / "again.err",
              {"KOVARA_TEST_USER=" + std::string(user), "KOVARA_TEST_PASSWORD=123456"});
    ASSERT_GT(again.pid, 0);
    if (!waitForLine(again.out, "online", kOnlineBound)) {
        stopProcess(again.pid);
        ::close(again.out);
        FAIL() << "the app did not come online again: " << readFile(documents / "again.err");
    }
    // Waited for while the store still takes them in: the bound is a time
    // with none stored, which a loaded machine does not reach while the app
    // still works.
    std::size_t arrived = 0;
    auto lastGrowth = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - lastGrowth < 120s) {
        const auto now = storedMessages(file, "thousands-");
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
    ::kill(again.pid, SIGTERM);
    const int statusAgain = waitForExit(again.pid, 120s);
    ::close(again.out);
    if (statusAgain == -1) {
        stopProcess(again.pid);
        FAIL() << "the app started again did not end";
    }
    EXPECT_TRUE(WIFEXITED(statusAgain) && WEXITSTATUS(statusAgain) == 0)
        << readFile(documents / "again.err");

    const auto contents = storedMessages(file, "thousands-");
    std::vector<std::string> missing;
    for (const auto& id : confirmed)
        if (!contents.rows.count(id))
            missing.push_back(id);
    EXPECT_TRUE(missing.empty()) << missing.size() << " confirmed messages missing, first "
                                 << (missing.empty() ? "" : missing.front());
    for (const auto& [id, count] : contents.rows)
        EXPECT_EQ(count, 1) << id;
    EXPECT_EQ(contents.integrity, "ok");
}

// Every file a signed-in app leaves in its documents folder is its user's
// alone, also when it was started under the usual umask 022: another local
// user (nobody, when the test runs as root) reads none of them, the session
// cookie included.
TEST(ShellProcess, EveryFileTheAppWritesIsItsUsersAlone) {
    namespace fs = std::filesystem;
    const std::string stackEnv = stack().stateDir + "/stack.env";
    foundation::testing::TemporaryDirectory documents;
    // The user's data folder is readable by others; the app's own is not.
    fs::permissions(documents.path(), fs::perms(0755));
    const fs::path folder = documents / "app";
    const mode_t umaskBefore = ::umask(022);
    const Started app =
        start({SIGNED_IN_VESKO, "--headless", "--stack", stackEnv, "--documents", folder.string()},
              {}, {"KOVARA_TEST_USER=13800000002", "KOVARA_TEST_PASSWORD=123456"});
    ::umask(umaskBefore);
    ASSERT_GT(app.pid, 0);
    std::string said;
    std::thread errors([&said, fd = app.err] { said = readToEnd(fd); });
    if (!waitForLine(app.out, "online", kOnlineBound)) {
        stopProcess(app.pid);
        errors.join();
        FAIL() << "the app did not come online: " << said;
    }
    ::kill(app.pid, SIGTERM);
    const int status = waitForExit(app.pid, 120s);
    ::close(app.out);
    if (status == -1)
        stopProcess(app.pid);
    errors.join();
    ASSERT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;

    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const fs::path cookies = folder / "Documents" / "Vesko-UserInfo" / "Cookies.txt";
    ASSERT_TRUE(fs::exists(cookies)) << "the sign-in kept no session";
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_symlink() || ::lstat(entry.path().c_str(), &st) != 0)
            continue;
        EXPECT_EQ(st.st_mode & 077, 0u) << entry.path() << " is readable by others";
        if (S_ISREG(st.st_mode))
            files.push_back(entry.path());
    }
    EXPECT_GT(files.size(), 3u);

    if (::geteuid() != 0)
        return;  // only root can play another user; the modes above say the same
    const pid_t other = ::fork();
    if (other == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(255);
        int opened = 0;
        for (const auto& file : files)
            if (std::ifstream(file).good())
                ++opened;
        ::_exit(std::min(opened, 254));
    }
    int otherStatus = 0;
    ::waitpid(other, &otherStatus, 0);
    ASSERT_TRUE(WIFEXITED(otherStatus));
    EXPECT_EQ(WEXITSTATUS(otherStatus), 0) << "files another user could read";
}

}  // namespace
}  // namespace integration
