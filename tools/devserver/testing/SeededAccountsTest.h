#pragma once
// A method table over the seed's accounts on a virtual clock, for the tests of
// the account families; each test adds the families it exercises.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/foundation/Clock.h"
#include "platform/foundation/TemporaryDirectory.h"
#include "tools/devserver/Methods.h"

namespace devserver::testing {

class SeededAccountsTest : public ::testing::Test {
  protected:
    SeededAccountsTest() {
        Config config;
        config.stateDir = state.path();
        config.seedDir = std::filesystem::path(APP_SOURCE_DIR) / "tools/devserver/seed";
        context = std::make_unique<ServerContext>(config);
        foundation::Json seed = foundation::Json::parse(std::ifstream(config.seedDir / "accounts.json"));
        context->accounts.replace(Accounts::fromJson(seed).value());
        addAccountMethods(rpc, *context);
        addProfileMethods(rpc, *context);
        addAccountScreenMethods(rpc, *context);
    }

    foundation::Json call(const std::string& method, foundation::Json body,
                          Endpoint endpoint = Endpoint::kAuth) {
        body["type"] = method;
        auto outcome =
            rpc.dispatch(endpoint, "", body.dump(), {}, context->jsonLimits(), caller, cookies);
        // The connection keeps the session a sign-in opens, as the app's does.
        if (!outcome.signedIn.empty())
            caller = outcome.signedIn;
        return outcome.reply;
    }
    void later(int seconds) {
        clock->setWallTime(clock->wallNow() + std::chrono::seconds(seconds));
    }

    foundation::ScopedVirtualClock clock;
    foundation::testing::TemporaryDirectory state;
    std::unique_ptr<ServerContext> context;
    RpcTable rpc;
    // The account signed in on the test's connection, or empty.
    std::string caller;
    // The connection's other cookies ("name=value; ...").
    std::string cookies;
};

}  // namespace devserver::testing
