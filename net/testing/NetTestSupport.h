#pragma once
// A server client on a private app folder tree, talking to a local test
// server, with helpers that run the main queue until a completion arrived.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

#include "app/testing/AppTestEnvironment.h"
#include "net/JsonRpcMethods.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"

namespace net::testing {

// Runs the main queue until `done` holds (real time, for real I/O).
inline bool runMainUntil(const std::function<bool()>& done,
                         std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    return foundation::RunLoop::main().runUntil(done, limit);
}

class ClientFixture {
  public:
    explicit ClientFixture(const std::string& base) {
        foundation::RunLoop::main();  // the test thread is the main thread
        JsonRpcMethods::Options options;
        options.addresses = ServiceAddresses::forSingleBase(base, "conference.kovara.local");
        options.notificationCenter = &center;
        options.serverQueryFirstBackoff = std::chrono::milliseconds(10);
        client = JsonRpcMethods::create(env.app(), std::move(options));
    }

    AppTestEnvironment env;
    foundation::NotificationCenter center;
    std::shared_ptr<JsonRpcMethods> client;
};

}  // namespace net::testing
