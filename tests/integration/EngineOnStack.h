#pragma once
// Points a messaging engine test rig at the program's private stack, signed
// in as one account of it.

#include <cstdint>
#include <string>

#include "messaging/testing/FakeEngineServices.h"
#include "tests/integration/StackFixture.h"
#include "tests/integration/TestUsers.h"

namespace integration {

inline void signInOnStack(messaging::testing::FakeEngineServices& services,
                          const std::string& user) {
    services.password = passwordOf(user);
    services.server = stack().xmppDomain;
    services.resource = "ios_" + user;
    services.settings.host = stack().xmppHost;
    services.settings.port = static_cast<std::uint16_t>(stack().xmppPort);
    services.settings.conferenceHost = stack().mucDomain;
    // The stack's certificate is checked against its CA, as the app does.
    services.settings.caFile = stack().caCert;
}

}  // namespace integration
