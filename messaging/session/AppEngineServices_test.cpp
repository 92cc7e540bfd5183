/*
 * Checks the number forms and the answers AppEngineServices gives to the engine. The first test is
 * a pure table; the second builds the services on a test environment and a fake server client that
 * holds canned replies and records requests. Its steps depend on order: the call without a client
 * comes before the client is installed.
 */
#include "messaging/session/AppEngineServices.h"

#include <gtest/gtest.h>

#include <future>

#include "app/testing/AppTestEnvironment.h"
#include "app/testing/FakeServerClient.h"

namespace messaging {
namespace {

using foundation::Json;

TEST(AppEngineServicesTest, NumberVariantsDropTheCountryCodeForms) {
    using V = std::vector<std::string>;
    struct Case {
        const char* number;
        const char* code;
        V variants;
    };
    // The vectors compare in order, from the number as given to its shortest form. With code
    // "0086", "+8613800000001" loses "+", then "86"; "0044123" loses only "00", because 44 is not
    // the code's 86.
    const Case cases[] = {
        {"13800000001", "0086", V{"13800000001"}},
        {"+8613800000001", "0086", V{"+8613800000001", "8613800000001", "13800000001"}},
        {"008613800000001", "+86", V{"008613800000001", "8613800000001", "13800000001"}},
        {"0044123", "0086", V{"0044123", "44123"}},
        {"8613800000001", "0086", V{"8613800000001"}},  // no prefix: no country code to drop
        {"", "0086", V{}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppEngineServices::numberVariants(c.number, c.code), c.variants) << c.number;
}

TEST(AppEngineServicesTest, AnswersFromTheServicesSingletonAndItsServerClient) {
    AppTestEnvironment env;
    env.app().setUserMobile("13800000001");
    auto server = std::make_shared<FakeServerClient>();
    AppEngineServices services(env.app());

    EXPECT_EQ(services.connectionSettings().fileServerBase,
              "https://" + env.app().getIMServer() + ":9060/");
    EXPECT_EQ(services.connectionSettings().port, 4222);
    EXPECT_TRUE(services.isApplicationActive());

    // Without a server client the calls fail instead of waiting for ever.
    std::promise<bool> noServer;
    services.queryMessageStatus("", [&](const Json&, const foundation::Status& error) {
        noServer.set_value(error.isOk());
    });
    EXPECT_FALSE(noServer.get_future().get());

    // Installed after `services` was built, so the client has to be looked up at call time, not
    // kept from construction.
    env.app().setServerClient(server);
    server->replies["get_msg_status"] = Json{{"status", "0"}, {"queryTime", "42"}};
    std::promise<Json> reply;
    services.queryMessageStatus(
        "41", [&](const Json& r, const foundation::Status&) { reply.set_value(r); });
    // Waits for the completion, so the request is already recorded when it is read below.
    EXPECT_EQ(reply.get_future().get()["queryTime"], "42");
    const auto sent = server->requestsOf("get_msg_status");
    // Stops the test here, since sent[0] on an empty list would be undefined behaviour.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["username"], "13800000001");
    EXPECT_EQ(sent[0]["lastQueryTime"], "41");
    EXPECT_EQ(sent[0]["type"], "get_msg_status");

    services.updateExprfilePassive("m1", "e.gif");
    // Read without waiting: the request must be recorded before updateExprfilePassive returns.
    const auto asked = server->requestsOf("get_expression_url");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], (Json{{"527_mobile", "13800000001"},
                              {"527_action", "ASI_Update_File_Passive"},
                              {"527_ID", "m1"},
                              {"527_name", "e.gif"}}));
    // Expression names come from bodies: one that is no file name is never found.
    EXPECT_FALSE(services.isHasInResourceOrSandbox("../../etc/passwd"));
    EXPECT_FALSE(services.isHasInResourceOrSandbox("e.gif"));
}

}  // namespace
}  // namespace messaging
