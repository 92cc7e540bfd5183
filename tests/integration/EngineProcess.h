#pragma once
// The messaging engine as a process of its own (tests/integration/messaging/
// EngineProcess.cpp), signed in to the program's stack on a store in a folder
// that outlives it, for tests that kill it or close it as the app closes: the
// next process signs in on the same store, and the test reads that store
// beside it.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "messaging/testing/FakeEngineServices.h"
#include "store/messages/IMDBAction.h"
#include "tests/integration/StackFixture.h"
#include "tests/integration/TestUsers.h"

namespace integration {

class EngineProcess {
  public:
    // `program` is the engine process's binary; `port` where it connects
    // (Prosody's, or a proxy's in front of it).
    EngineProcess(std::filesystem::path program, std::filesystem::path folder, std::string user,
                  int port)
        : program_(std::move(program)),
          folder_(std::move(folder)),
          user_(std::move(user)),
          port_(port) {}
    ~EngineProcess() { kill(); }

    void start() {
        kill();
        int out[2];
        ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
        const std::vector<std::string> args = {program_.string(),
                                               folder_.string(),
                                               user_,
                                               passwordOf(user_),
                                               stack().xmppDomain,
                                               stack().xmppHost,
                                               std::to_string(port_),
                                               "ios_" + user_,
                                               stack().mucDomain,
                                               stack().caCert};
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        pid_ = ::fork();
        ASSERT_GE(pid_, 0);
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        out_ = out[0];
        onlineCount_ = 0;
    }

    // Waits until the engine has signed in `times` times since it started.
    bool waitOnline(int times = 1,
                    std::chrono::seconds timeout = std::chrono::seconds(60)) {
        using namespace std::chrono_literals;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (onlineCount_ < times) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left <= 0ms)
                return false;
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                continue;
            char buf[256];
            const ssize_t n = ::read(out_, buf, sizeof buf);
            if (n <= 0)
                return false;  // the process ended
            lines_.append(buf, static_cast<std::size_t>(n));
            for (auto at = lines_.find("online\n"); at != std::string::npos;
                 at = lines_.find("online\n")) {
                ++onlineCount_;
                lines_.erase(0, at + 7);
            }
        }
        return true;
    }

    // A real kill: nothing of the process runs after it.
    void kill() { end(SIGKILL); }
    // Closed as the app closes: it signs off, then exits; its exit status
    // (3: the engine stored something after it said it had finished).
    int stop() { return end(SIGTERM); }

    std::filesystem::path storeFile() const { return folder_ / ("IM_user" + user_ + ".db"); }
    const std::filesystem::path& folder() const { return folder_; }
    const std::string& user() const { return user_; }

  private:
    int end(int signal) {
        int status = -1;
        if (pid_ > 0) {
            ::kill(pid_, signal);
            int raw = 0;
            if (::waitpid(pid_, &raw, 0) == pid_ && WIFEXITED(raw))
                status = WEXITSTATUS(raw);
            pid_ = -1;
        }
        if (out_ >= 0)
            ::close(out_);
        out_ = -1;
        lines_.clear();
        return status;
    }

    std::filesystem::path program_;
    std::filesystem::path folder_;
    std::string user_;
    int port_;
    pid_t pid_ = -1;
    int out_ = -1;
    std::string lines_;
    int onlineCount_ = 0;
};

// The engine's store, opened beside it as a second connection to the same
// file (or before it starts, to give it what the app would have stored).
inline std::shared_ptr<IMDBAction> openStoreOf(const EngineProcess& engine) {
    auto services = std::make_shared<messaging::testing::FakeIMDBServices>(
        "user" + engine.user(), engine.user(), engine.folder().string());
    auto opened = IMDBAction::openFile(engine.storeFile(), services);
    return opened.isOk() ? *opened : nullptr;
}

}  // namespace integration
