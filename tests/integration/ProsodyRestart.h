#pragma once
// Stops the program's stack's Prosody and starts it again with its
// configuration and data (the accounts stay), for tests of what clients do
// across a server restart.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/integration/StackFixture.h"

namespace integration {

inline bool portListens(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

inline std::string readPidFile(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string pid;
    in >> pid;
    return pid;
}

// The new process is recorded where the stack's stop looks for it and
// watched like the first one.
inline ::testing::AssertionResult restartProsody() {
    using namespace std::chrono_literals;
    const std::filesystem::path state = stack().stateDir;
    const std::string pid = readPidFile(state / "run" / "prosody.pid");
    if (pid.empty() || ::kill(std::stoi(pid), SIGTERM) != 0)
        return ::testing::AssertionFailure() << "no Prosody to stop";
    // Generous bounds: a loaded machine starts and stops Prosody slowly.
    const auto stopBy = std::chrono::steady_clock::now() + 60s;
    while (::kill(std::stoi(pid), 0) == 0 && std::chrono::steady_clock::now() < stopBy)
        std::this_thread::sleep_for(50ms);
    const std::string start =
        "cd / && prosody --config '" + (state / "prosody" / "prosody.cfg.lua").string() +
        "' -F </dev/null >>'" + (state / "prosody" / "console.log").string() + "' 2>&1 & echo $!";
    FILE* shell = ::popen(start.c_str(), "r");
    char line[32] = {};
    if (!shell || !std::fgets(line, sizeof line, shell))
        return ::testing::AssertionFailure() << "cannot start Prosody";
    ::pclose(shell);
    const std::string newPid = std::to_string(std::atoi(line));
    std::ofstream(state / "run" / "prosody.pid") << newPid << "\n";
    const std::string watch = "setsid '" + std::string(APP_SOURCE_DIR) +
                              "/tools/stack/watchdog' --state '" + state.string() +
                              "' --owner-pid " + std::to_string(::getpid()) +
                              " --max-lifetime 1800 " + newPid + " </dev/null >/dev/null 2>&1 &";
    if (std::system(watch.c_str()) != 0)
        return ::testing::AssertionFailure() << "cannot watch Prosody";
    const auto listenBy = std::chrono::steady_clock::now() + 120s;
    while (std::chrono::steady_clock::now() < listenBy) {
        if (portListens(stack().xmppPort))
            return ::testing::AssertionSuccess();
        std::this_thread::sleep_for(50ms);
    }
    return ::testing::AssertionFailure() << "Prosody did not listen again";
}

}  // namespace integration
