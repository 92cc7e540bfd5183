/*
 * Checks the command-line reader from three sides: a line that sets many options at once, a table
 * of lines that must be refused, and the hosts that count as loopback. Refusals are matched by a
 * piece of their message, so a case passes only when the line was refused for the expected reason.
 */
#include "tools/devserver/Config.h"

#include <gtest/gtest.h>

namespace devserver {
namespace {

// Puts the two required options in front of a case's own, so the case is judged by those alone. As
// they go first, the case's last argument stays last, which the missing-value case depends on.
std::vector<std::string> withRequired(std::vector<std::string> args) {
    args.insert(args.begin(), {"--state", "/tmp/s", "--seed", "/tmp/seed"});
    return args;
}

TEST(ConfigTest, ReadsEveryOption) {
    auto config = parseArguments(withRequired({"--host",
                                               "127.0.0.1",
                                               "--port",
                                               "9060",
                                               "--prosody-admin",
                                               "http://127.0.0.1:5280",
                                               "--admin-secret",
                                               "s3",
                                               "--xmpp-domain",
                                               "example.test",
                                               "--max-lifetime",
                                               "600",
                                               "--parent-pid",
                                               "42",
                                               "--app-key",
                                               "k1",
                                               "--app-key",
                                               "k2",
                                               "--token-lifetime",
                                               "60",
                                               "--max-upload-bytes",
                                               "1000",
                                               "--tls-cert",
                                               "/tmp/c.pem",
                                               "--tls-key",
                                               "/tmp/k.pem",
                                               "--long-texts"}));
    // Stops the test here on an error, because the lines below read through the result as if it
    // held a Config.
    ASSERT_TRUE(config.isOk()) << config.status().message();
    EXPECT_EQ(config->port, 9060);
    EXPECT_EQ(config->stateDir, "/tmp/s");
    EXPECT_EQ(config->prosodyAdmin, "http://127.0.0.1:5280");
    // Derived from the --xmpp-domain given above, not an option of its own.
    EXPECT_EQ(config->conferenceDomain(), "conference.example.test");
    EXPECT_EQ(config->maxLifetime, std::chrono::seconds(600));
    EXPECT_EQ(config->parentPid, 42);
    // Two --app-key options must both be kept, in the order they were given.
    EXPECT_EQ(config->appKeys, (std::vector<std::string>{"k1", "k2"}));
    EXPECT_EQ(config->tokenLifetime, std::chrono::seconds(60));
    EXPECT_EQ(config->maxUploadBytes, 1000u);
    EXPECT_TRUE(config->longTexts);
    EXPECT_EQ(config->tlsCertificate, "/tmp/c.pem");
    EXPECT_EQ(config->tlsKey, "/tmp/k.pem");
    // With only the required options the flag keeps its default, so the true above comes from the
    // option.
    EXPECT_FALSE(parseArguments(withRequired({}))->longTexts);
}

TEST(ConfigTest, RefusesBadCommandLines) {
    struct Case {
        std::vector<std::string> args;
        const char* reason;
    };
    // Each reason is a part of the message that tells its refusal from the others. The two bad
    // ports fail differently: 70000 is a number above 65535, while "12ab" has text left over after
    // the number. A lifetime of 0 falls below the minimum of 1. Either half of the TLS pair alone
    // gives the same message.
    const Case cases[] = {
        {withRequired({"--host", "0.0.0.0"}), "loopback only"},
        {withRequired({"--host", "192.168.1.2"}), "loopback only"},
        {withRequired({"--host", "example.com"}), "loopback only"},
        {withRequired({"--port", "70000"}), "--port"},
        {withRequired({"--port", "12ab"}), "--port"},
        {withRequired({"--max-lifetime", "0"}), "--max-lifetime"},
        {withRequired({"--prosody-admin", "http://127.0.0.1:1"}), "--admin-secret"},
        {withRequired({"--tls-cert", "/tmp/c.pem"}), "--tls-key go together"},
        {withRequired({"--tls-key", "/tmp/k.pem"}), "--tls-key go together"},
        {withRequired({"--frobnicate", "1"}), "unknown option"},
        {withRequired({"--port"}), "missing value"},
        {withRequired({"--bogus"}), "unknown option --bogus"},  // last, with no value after it
        {{"--seed", "/tmp/seed"}, "--state is required"},
        {{"--state", "/tmp/s"}, "--seed is required"},
        {{"--help"}, "usage"},
    };
    for (const Case& c : cases) {
        auto config = parseArguments(c.args);
        // A line wrongly accepted ends the test, as there would be no error message to search.
        ASSERT_FALSE(config.isOk()) << c.reason;
        EXPECT_NE(config.status().message().find(c.reason), std::string::npos)
            << config.status().message();
    }
}

TEST(ConfigTest, LoopbackHosts) {
    for (const char* host : {"127.0.0.1", "127.1.2.3", "::1", "localhost"}) {
        EXPECT_TRUE(isLoopbackHost(host)) << host;
    }
    for (const char* host : {"0.0.0.0", "::", "10.0.0.1", "128.0.0.1", "", "127.0.0.1.evil"}) {
        EXPECT_FALSE(isLoopbackHost(host)) << host;
    }
}

}  // namespace
}  // namespace devserver
