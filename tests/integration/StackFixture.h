#pragma once
// A private local operator stack (Prosody with our module, the accounts, the
// devserver when built) for one integration test program. The program's
// main registers StackEnvironment, which starts the stack once on free
// loopback ports before the first test and stops it after the last one; a
// watchdog stops it too when the program dies.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Result.h"

namespace integration {

struct StackAccount {
    std::string username;
    std::string password;
};

// What tools/stack/start wrote into <state>/stack.env, and the accounts.
struct StackInfo {
    std::string xmppHost;
    int xmppPort = 0;
    std::string xmppDomain;
    std::string mucDomain;
    std::string httpBase;  // devserver base URL with trailing slash; empty without devserver
    std::string prosodyAdmin;
    std::string adminSecret;
    int prosodyPid = 0;
    int devserverPid = 0;  // 0 without devserver
    std::string caCert;
    std::string accountsFile;
    std::string stateDir;
    std::vector<StackAccount> accounts;

    bool hasDevserver() const { return !httpBase.empty(); }
    std::string jidOf(std::string_view username) const;
    std::string roomJidOf(std::string_view room) const;
    // The account with this user name; the test fails when it is missing.
    const StackAccount& account(std::string_view username) const;
};

// Reads the KEY=VALUE lines of stack.env; unknown keys are ignored, a missing
// required key or a malformed number is an error.
foundation::Result<StackInfo> parseStackEnv(std::string_view text);

// Reads the account list the stack created: a JSON array of objects with
// "username" and "password".
foundation::Result<std::vector<StackAccount>> parseAccounts(std::string_view json);

struct StackOptions {
    std::string sourceDir;  // default: this checkout
    std::string buildDir;   // default: this build tree
    int maxLifetimeSeconds = 1800;
    int ownerPid = 0;  // the stack stops when this process ends; default: this process
};

class Stack {
  public:
    // Starts a stack in a fresh temporary state folder on free ports.
    static foundation::Result<std::unique_ptr<Stack>> start(StackOptions options = {});
    ~Stack();
    Stack(const Stack&) = delete;
    Stack& operator=(const Stack&) = delete;

    const StackInfo& info() const { return info_; }
    // Stops the processes; the state folder is removed unless keepState.
    foundation::Status stop(bool keepState = false);

  private:
    Stack(StackOptions options, StackInfo info)
        : options_(std::move(options)), info_(std::move(info)) {}

    StackOptions options_;
    StackInfo info_;
    bool stopped_ = false;
};

class StackEnvironment : public ::testing::Environment {
  public:
    void SetUp() override;
    void TearDown() override;

    // The running stack of this program; only valid between SetUp and TearDown.
    static const StackInfo& info();

  private:
    std::unique_ptr<Stack> stack_;
};

// Shorthand for StackEnvironment::info().
inline const StackInfo& stack() {
    return StackEnvironment::info();
}

}  // namespace integration
