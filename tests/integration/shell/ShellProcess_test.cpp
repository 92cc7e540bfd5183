// The `vesko` program itself, headless on the test stack, ended as a desktop
// or a service manager ends it: TERM or INT end it in an orderly way with
// status 0, and a second TERM during that exit ends it at once, also with 0.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/TemporaryDirectory.h"
#include "tests/integration/StackFixture.h"

namespace integration {
namespace {

using namespace std::chrono_literals;

// Whether the process has a handler of its own for `signal` (the line
// "SigCgt" of its status): the app installs them just before its main loop.
bool catches(pid_t pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigCgt:", 0) == 0) {
            const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
            return (mask >> (signal - 1)) & 1u;
        }
    }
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

TEST(ShellProcess, TermAndIntEndTheRunningAppWithStatusZero) {
    struct Case {
        const char* name;
        std::vector<int> signals;
    };
    const Case cases[] = {
        {"TERM", {SIGTERM}},
        {"INT", {SIGINT}},
        {"TERM twice", {SIGTERM, SIGTERM}},
    };
    const std::string stackEnv = stack().stateDir + "/stack.env";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        foundation::testing::TemporaryDirectory documents;
        const std::vector<std::string> args = {VESKO_BINARY, "--headless", "--stack", stackEnv,
                                               "--documents", documents.path().string()};
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }

        // Running its main loop once its handlers are in place.
        const auto started = std::chrono::steady_clock::now();
        while (!catches(pid, SIGTERM) && std::chrono::steady_clock::now() - started < 120s)
            std::this_thread::sleep_for(20ms);
        ASSERT_TRUE(catches(pid, SIGTERM));
        ASSERT_TRUE(catches(pid, SIGINT));

        for (int s : c.signals)
            ::kill(pid, s);
        // The bound is the watchdog's grace with room for a loaded machine
        // and the sanitizer's exit checks.
        const int status = waitForExit(pid, 120s);
        if (status == -1) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            FAIL() << "the app did not end";
        }
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

}  // namespace
}  // namespace integration
