/*
 * Checks how a configuration is assembled from its sources and what is refused on the way. The
 * first tests lay a stack.env text or a JSON value over a default AppConfiguration and read the
 * fields back. The later ones write real files into a temporary folder and run parseCommandLine
 * over them, so the precedence of command line, configuration file and stack file is seen end to
 * end. The environment is passed in as a function, so the outcome does not hang on the shell the
 * tests run in. Refusals are checked for their message too, because the user has to learn which
 * field was wrong.
 */
#include "shell/AppConfiguration.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "platform/foundation/TemporaryDirectory.h"

namespace {

using foundation::Json;
using shell::AppConfiguration;

// Port 45222 differs from the built-in 4222, so a test can tell a stack that was read from
// defaults that merely stand. PROSODY_PID has no field in AppConfiguration, yet the text must
// still be accepted. PHONE_NUMBER and MAIL_ADDRESS are left out on purpose of the tests that
// append them and compare before and after.
constexpr const char* kStackEnv =
    "XMPP_HOST=127.0.0.1\nXMPP_PORT=45222\nXMPP_DOMAIN=kovara.local\n"
    "MUC_DOMAIN=conference.kovara.local\nHTTP_BASE=http://127.0.0.1:41000/\n"
    "CA_CERT=/tmp/s/tls/ca.pem\nPROSODY_PID=12\n";

// Answers every lookup with nothing, so an APP_STACK_STATE set on the developer's machine cannot
// redirect these tests to a real stack.
auto noEnvironment = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };

TEST(AppConfiguration, StackEnvPointsTheAppAtTheLocalStack) {
    AppConfiguration config;
    ASSERT_TRUE(shell::applyStackEnv(kStackEnv, config).isOk());
    EXPECT_EQ(config.xmppHost, "127.0.0.1");
    EXPECT_EQ(config.xmppPort, 45222);
    EXPECT_EQ(config.xmppDomain, "kovara.local");
    EXPECT_EQ(config.effectiveConferenceHost(), "conference.kovara.local");
    EXPECT_EQ(config.httpBase, "http://127.0.0.1:41000/");
    EXPECT_EQ(config.caFile, "/tmp/s/tls/ca.pem");
}

TEST(AppConfiguration, ThePhoneNumberAndTheSmsGatewayTheComposerSendsThrough) {
    AppConfiguration config;
    ASSERT_TRUE(shell::applyStackEnv(kStackEnv, config).isOk());
    EXPECT_EQ(config.phoneNumber, "") << "without one the composer cannot send";
    EXPECT_EQ(config.effectiveSmsGateway(), "http://127.0.0.1:41000/sms/gateway");
    ASSERT_TRUE(shell::applyStackEnv(std::string(kStackEnv) + "PHONE_NUMBER=+8613955550100\n", config)
                    .isOk());
    EXPECT_EQ(config.phoneNumber, "+8613955550100");
    // Applied to the same config, so the values replace the number and the derived gateway that
    // stood before.
    ASSERT_TRUE(shell::applyConfigurationJson(
                    Json{{"sms", {{"phoneNumber", "008613900000001"}, {"gateway", "http://g/in"}}}},
                    config)
                    .isOk());
    EXPECT_EQ(config.phoneNumber, "008613900000001");
    EXPECT_EQ(config.effectiveSmsGateway(), "http://g/in");
    // A bare number is refused rather than turned into text, and the error gives the dotted path
    // of the field.
    auto refused = shell::applyConfigurationJson(Json{{"sms", {{"phoneNumber", 139}}}}, config);
    EXPECT_NE(refused.message().find("sms.phoneNumber"), std::string::npos);
    // With an empty httpBase the result is empty too, not the relative path "sms/gateway", so a
    // caller can test for "no gateway" with empty().
    EXPECT_EQ(AppConfiguration{}.effectiveSmsGateway(), "") << "no servers of the stack, no gateway";
}

TEST(AppConfiguration, TheMailAddressAndTheMailGatewayTheComposerSendsThrough) {
    AppConfiguration config;
    ASSERT_TRUE(shell::applyStackEnv(kStackEnv, config).isOk());
    EXPECT_EQ(config.mailAddress, "") << "without one the device has no mail account";
    // The same derivation as for SMS: while mailGateway is empty, httpBase plus "mail/gateway" is
    // used.
    EXPECT_EQ(config.effectiveMailGateway(), "http://127.0.0.1:41000/mail/gateway");
    ASSERT_TRUE(shell::applyStackEnv(std::string(kStackEnv) + "MAIL_ADDRESS=desk@kovara.local\n",
                                     config)
                    .isOk());
    EXPECT_EQ(config.mailAddress, "desk@kovara.local");
    ASSERT_TRUE(shell::applyConfigurationJson(
                    Json{{"mail", {{"address", "me@corp.cn"}, {"gateway", "http://g/mail"}}}},
                    config)
                    .isOk());
    EXPECT_EQ(config.mailAddress, "me@corp.cn");
    EXPECT_EQ(config.effectiveMailGateway(), "http://g/mail");
    auto refused = shell::applyConfigurationJson(Json{{"mail", {{"address", 1}}}}, config);
    EXPECT_NE(refused.message().find("mail.address"), std::string::npos);
}

TEST(AppConfiguration, AStackEnvWithoutItsServerOrWithABadPortIsRefused) {
    // The three texts lack the host, name a port above 65535, and put letters after the digits.
    // The last one catches a parser that stops at the first non-digit and takes "12ab" for 12.
    for (const char* text :
         {"XMPP_PORT=1\nXMPP_DOMAIN=d\n", "XMPP_HOST=h\nXMPP_PORT=99999\nXMPP_DOMAIN=d",
          "XMPP_HOST=h\nXMPP_PORT=12ab\nXMPP_DOMAIN=d"}) {
        AppConfiguration config;
        EXPECT_FALSE(shell::applyStackEnv(text, config).isOk()) << text;
        // The first text holds a valid port 1 but no host, and still 4222 must remain. So the
        // whole text has to be checked before a port is stored; writing values line by line would
        // fail here.
        EXPECT_EQ(config.xmppPort, 4222) << "left as it was";
    }
}

TEST(AppConfiguration, AFileSetsWhatItNamesAndNamesWhatItGotWrong) {
    AppConfiguration config;
    ASSERT_TRUE(shell::applyConfigurationJson(
                    Json{{"xmpp", {{"host", "10.0.0.2"}, {"port", 5222}}},
                         {"http", {{"base", "http://10.0.0.2:9060"}}},
                         {"documentsRoot", "/tmp/k"},
                         {"device", {{"screenWidth", 375}, {"screenHeight", 667}}}},
                    config)
                    .isOk());
    EXPECT_EQ(config.xmppHost, "10.0.0.2");
    EXPECT_EQ(config.xmppPort, 5222);
    EXPECT_EQ(config.httpBase, "http://10.0.0.2:9060/");
    EXPECT_EQ(config.documentsRoot, "/tmp/k");
    ASSERT_TRUE(config.device);

    // A port written as a string is an error even though its digits would parse; types are not
    // converted.
    auto refused = shell::applyConfigurationJson(Json{{"xmpp", {{"port", "5222"}}}}, config);
    EXPECT_FALSE(refused.isOk());
    EXPECT_NE(refused.message().find("xmpp.port"), std::string::npos);
    // The device fields are checked when the file is applied, so a wrong type shows up here and
    // not later, when the device is built from the stored JSON.
    EXPECT_FALSE(
        shell::applyConfigurationJson(Json{{"device", {{"screenWidth", "wide"}}}}, config).isOk());
    // The top level has to be an object; an array is refused as a whole.
    EXPECT_FALSE(shell::applyConfigurationJson(Json::array(), config).isOk());

    // A deployment names its CA; no key trusts any certificate.
    ASSERT_TRUE(
        shell::applyConfigurationJson(Json{{"xmpp", {{"caFile", "/etc/kovara/ca.pem"}}}}, config)
            .isOk());
    EXPECT_EQ(config.caFile, "/etc/kovara/ca.pem");
    // A key that asks to skip certificate checks is an error, not silently ignored, and the
    // message points to xmpp.caFile as the setting to use instead.
    auto trustAll =
        shell::applyConfigurationJson(Json{{"xmpp", {{"trustAnyCertificate", true}}}}, config);
    EXPECT_FALSE(trustAll.isOk());
    EXPECT_NE(trustAll.message().find("xmpp.caFile"), std::string::npos);

    // Plain http to other machines only by an explicit setting of its own.
    EXPECT_FALSE(config.allowPlainHttp);
    ASSERT_TRUE(
        shell::applyConfigurationJson(Json{{"http", {{"allowPlainHttp", true}}}}, config).isOk());
    EXPECT_TRUE(config.allowPlainHttp);
    // Only a JSON boolean counts: "yes" is refused rather than read as true, so plain http is not
    // enabled by a loose spelling.
    auto notABool =
        shell::applyConfigurationJson(Json{{"http", {{"allowPlainHttp", "yes"}}}}, config);
    EXPECT_FALSE(notABool.isOk());
    EXPECT_NE(notABool.message().find("http.allowPlainHttp"), std::string::npos);
}

TEST(AppConfiguration, TheCommandLineWinsOverTheFileAndTheFileOverTheStack) {
    foundation::testing::TemporaryDirectory dir;
    // The stream is a temporary, destroyed at the end of the statement, so the file is flushed and
    // closed before parseCommandLine opens it.
    std::ofstream(dir.path() / "stack.env") << kStackEnv;
    std::ofstream(dir.path() / "vesko.json")
        << R"({"xmpp": {"port": 5999}, "documentsRoot": "/a"})";
    // Each layer overrides one value of the layer below: the port goes from 45222 in the stack to
    // 5999 in the file, and the documents folder from "/a" in the file to "/b" on the command
    // line.
    auto parsed =
        shell::parseCommandLine({"--stack", (dir.path() / "stack.env").string(), "--config",
                                 (dir.path() / "vesko.json").string(), "--documents", "/b",
                                 "--headless", "--url", "voktAppAsker://a=1&b=2"},
                                noEnvironment, dir.path());
    ASSERT_TRUE(parsed.isOk()) << parsed.status().message();
    const AppConfiguration& config = parsed->configuration;
    EXPECT_EQ(config.xmppPort, 5999);
    // The JSON names only a port under "xmpp", so the domain beside it has to survive: layers
    // merge field by field, not section by section.
    EXPECT_EQ(config.xmppDomain, "kovara.local");
    EXPECT_EQ(config.documentsRoot, "/b");
    EXPECT_TRUE(config.headless);
    EXPECT_EQ(config.launchURL, "voktAppAsker://a=1&b=2");
}

TEST(AppConfiguration, TheDefaultIsTheStackThatScriptsRunStarts) {
    foundation::testing::TemporaryDirectory dir;
    std::filesystem::create_directories(dir.path() / "build/stack-state");
    std::ofstream(dir.path() / "build/stack-state/stack.env") << kStackEnv;
    auto parsed = shell::parseCommandLine({}, noEnvironment, dir.path());
    ASSERT_TRUE(parsed.isOk());
    EXPECT_EQ(parsed->configuration.xmppPort, 45222);
    EXPECT_EQ(parsed->stackNote, "stack " + (dir.path() / "build/stack-state/stack.env").string() +
                                     ": XMPP 127.0.0.1:45222, HTTP http://127.0.0.1:41000/");

    // Without one the built-in defaults stand, and the app says so.
    foundation::testing::TemporaryDirectory empty;
    // A missing file at the default path is no error, unlike a missing file named with --stack,
    // which the last test expects to be refused.
    auto bare = shell::parseCommandLine({}, noEnvironment, empty.path());
    ASSERT_TRUE(bare.isOk());
    EXPECT_EQ(bare->configuration.xmppPort, 4222);
    EXPECT_EQ(bare->stackNote, "no stack file at " +
                                   (empty.path() / "build/stack-state/stack.env").string() +
                                   " (--stack or $APP_STACK_STATE names one): XMPP "
                                   "127.0.0.1:4222, HTTP none");

    // $APP_STACK_STATE names the folder of another one.
    foundation::testing::TemporaryDirectory other;
    std::ofstream(other.path() / "stack.env") << kStackEnv;
    // The working directory is the empty folder, so port 45222 can only come from the folder the
    // variable names.
    auto fromEnvironment = shell::parseCommandLine(
        {},
        [&](const std::string& name) -> std::optional<std::string> {
            if (name == "APP_STACK_STATE")
                return other.path().string();
            return std::nullopt;
        },
        empty.path());
    ASSERT_TRUE(fromEnvironment.isOk());
    EXPECT_EQ(fromEnvironment->configuration.xmppPort, 45222);
    EXPECT_THAT(fromEnvironment->stackNote,
                ::testing::StartsWith("stack " + (other.path() / "stack.env").string()));
    EXPECT_THAT(shell::usageText(), ::testing::HasSubstr("build/stack-state/stack.env"));
    // The documents folder's default, as the file manager chooses it.
    EXPECT_THAT(shell::usageText(), ::testing::HasSubstr("else ~/.local/share/kovara"));
}

TEST(AppConfiguration, BadCommandLinesAreRefusedWithTheReason) {
    foundation::testing::TemporaryDirectory dir;
    // In order: an unknown option, an option without its value, a zoom factor out of range, and a
    // named stack file that does not exist.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--bogus"},
             {"--stack"},
             {"--zoom", "9"},
             {"--stack", (dir.path() / "missing.env").string()}}) {
        auto parsed = shell::parseCommandLine(args, noEnvironment, dir.path());
        EXPECT_FALSE(parsed.isOk()) << args[0];
    }
    // Asking for help succeeds and sets a flag, leaving the printing to the caller; no stack file
    // is needed for it.
    auto help = shell::parseCommandLine({"--help"}, noEnvironment, dir.path());
    ASSERT_TRUE(help.isOk());
    EXPECT_TRUE(help->showHelp);
}

}  // namespace
