// The devserver as the stack runs it: https with a certificate of the
// stack's CA, as the operator's servers answer.

#include <gtest/gtest.h>
#include <httplib.h>

#include "platform/foundation/TemporaryDirectory.h"
#include "platform/foundation/testing/TestCertificates.h"
#include "tools/devserver/DevServer.h"

namespace devserver {
namespace {

using foundation::testing::TestCertificates;

TEST(DevServerTls, AnswersHttpsWithTheConfiguredCertificateAndNothingPlain) {
    foundation::testing::TemporaryDirectory dir;
    TestCertificates certificates(dir.path() / "tls");
    ASSERT_TRUE(certificates.ok()) << TestCertificates::kMissingTool;
    const auto issued = certificates.issue("server", "127.0.0.1", "IP:127.0.0.1");
    ASSERT_TRUE(issued);

    Config config;
    config.stateDir = dir.path() / "state";
    config.seedDir = APP_SOURCE_DIR "/tools/devserver/seed";
    config.tlsCertificate = issued->cert;
    config.tlsKey = issued->key;
    config.adminSecret = "tls-secret";
    DevServer server(config);
    auto started = server.start();
    ASSERT_TRUE(started.isOk()) << started.message();
    const std::string base = "https://127.0.0.1:" + std::to_string(server.port());
    EXPECT_EQ(server.baseUrl(), base + "/");

    httplib::Client trusting(base);
    trusting.set_ca_cert_path(certificates.caFile().c_str());
    trusting.enable_server_certificate_verification(true);
    trusting.set_default_headers({{"X-Kovara-Secret", "tls-secret"}});
    auto answered = trusting.Get("/_control/requests");
    ASSERT_TRUE(answered) << httplib::to_string(answered.error());
    EXPECT_EQ(answered->status, 200);

    // A client that knows no CA of the stack's refuses it; a plain one gets
    // no answer.
    httplib::Client doubting(base);
    doubting.set_ca_cert_path((dir.path() / "none.pem").c_str());
    EXPECT_FALSE(doubting.Get("/_control/requests"));
    httplib::Client plain("127.0.0.1", server.port());
    plain.set_connection_timeout(std::chrono::seconds(5));
    plain.set_read_timeout(std::chrono::seconds(5));
    auto refused = plain.Get("/_control/requests");
    EXPECT_TRUE(!refused || refused->status != 200);
    server.stop();
    server.wait();

    // A certificate it cannot read: it says so rather than serve plain.
    config.tlsKey = dir.path() / "missing.key";
    DevServer broken(config);
    auto failed = broken.start();
    EXPECT_FALSE(failed.isOk());
    EXPECT_NE(failed.message().find("https"), std::string::npos) << failed.message();
}

}  // namespace
}  // namespace devserver
