// The HTTP client against the stack's devserver: a file goes up through the
// file proxy and comes back whole and resumed, and an expired REST token is
// answered "0013" until a fresh one is fetched.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/foundation/TemporaryDirectory.h"
#include "platform/http/HttpClient.h"
#include "tests/integration/BusinessToken.h"
#include "tests/integration/StackControl.h"
#include "tests/integration/StackFixture.h"

namespace {

using foundation::Json;

// Both tests share a fixture that takes the stack's base address and prefixes it to the request
// paths they build. The transfer test posts bytes, turns the returned file id into a download
// address and compares what lands on disk, read in binary, with what was sent. The token test
// keeps two connections apart: the fixture's own client, where nobody signs in, and a second one
// that must sign in before it can fetch a token and present it.
std::string readAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class DevserverHttp : public ::testing::Test {
  protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so no test sees an empty base_.
        // Paths are appended without a separator, so base_ has to end in a slash.
        if (!integration::stack().hasDevserver()) GTEST_SKIP() << "devserver not built";
        base_ = integration::stack().httpBase;
    }

    Json postJson(const std::string& path, const Json& body) {
        auto reply = client_.perform(integration::withControlSecret(
            http::Request::post(base_ + path, http::Body::bytes(body.dump()), "application/json")));
        EXPECT_TRUE(reply.isOk()) << reply.status().message();
        // EXPECT_TRUE records the failure but carries on, so this return is what keeps the reply
        // from being dereferenced without a value.
        if (!reply.isOk()) return Json();
        EXPECT_EQ(reply->statusCode, 200) << reply->body;
        // With exceptions off, a body that is not JSON yields a discarded value instead of
        // throwing.
        return Json::parse(reply->body, nullptr, false);
    }

    // The file id the proxy answered inside <result>.
    std::string upload(const std::string& name, const std::string& bytes) {
        auto reply = client_.perform(http::Request::post(
            base_ + "dfs/upload/plugins/fileproxy/fileproxy?type=upload&fileNameOrId=" + name,
            http::Body::bytes(bytes), "application/octet-stream"));
        EXPECT_TRUE(reply.isOk());
        if (!reply.isOk()) return {};
        EXPECT_EQ(reply->statusCode, 200) << reply->body;
        std::smatch m;
        // The match holds iterators into this string, so it needs a named copy that lives until
        // m[1] has been copied out.
        const std::string body = reply->body;
        if (!std::regex_search(body, m, std::regex("<result>([^<]+)</result>"))) {
            ADD_FAILURE() << "no result in " << body;
            return {};
        }
        return m[1];
    }

    std::string downloadUrl(const std::string& fileId) {
        const std::string marker = "M00/";
        const auto at = fileId.find(marker);
        EXPECT_NE(at, std::string::npos) << fileId;
        // Whatever precedes the marker is dropped: for "g/M00/ab", at is 2 and substr(6) leaves
        // "ab".
        return base_ + "dfs/download/M00/" + fileId.substr(at + marker.size());
    }

    http::HttpClient client_;
    std::string base_;
    foundation::testing::TemporaryDirectory dir_;
};

TEST_F(DevserverHttp, UploadedFileComesBackWholeAndResumed) {
    std::string bytes;
    // The 26-letter cycle exposes a wrong offset: byte 70,000 is 'i' (70000 % 26 = 8), so a resume
    // that began again at byte 0 would put 'a' there.
    for (int i = 0; i < 200000; ++i) bytes.push_back(static_cast<char>('a' + i % 26));
    const std::string fileId = upload("voice_1.amr", bytes);
    ASSERT_FALSE(fileId.empty());

    const auto whole = dir_.path() / "whole.amr";
    auto request = http::Request::get(downloadUrl(fileId));
    request.outputFile = whole;
    auto reply = client_.perform(request);
    ASSERT_TRUE(reply.isOk()) << reply.status().message();
    EXPECT_EQ(reply->statusCode, 200);
    EXPECT_EQ(readAll(whole), bytes);

    // A download cut after 70,000 bytes continues where it stopped.
    const auto partial = dir_.path() / "partial.amr";
    {
        // The inner scope closes the stream, so all 70,000 bytes are on disk before the client
        // opens the file.
        std::ofstream out(partial, std::ios::binary);
        out << bytes.substr(0, 70000);
    }
    request.outputFile = partial;
    // Bytes 0 to 69,999 are present, so the offset of the first missing byte equals the partial
    // file's length.
    request.rangeStart = 70000;
    reply = client_.perform(request);
    ASSERT_TRUE(reply.isOk()) << reply.status().message();
    // 206 means the server honoured the range; 200 would mean it sent the whole file again.
    EXPECT_EQ(reply->statusCode, 206);
    EXPECT_TRUE(reply->resumed);
    EXPECT_EQ(readAll(partial), bytes);
}

TEST_F(DevserverHttp, ExpiredTokenAnswers0013UntilRenewed) {
    const integration::StackAccount& account = integration::stack().accounts.at(1);
    const std::string phone = account.username;
    // The token goes to the account signed in on the connection alone.
    EXPECT_EQ(integration::businessTokenOn(*integration::newConnection(), phone), "");
    const auto connection = integration::newConnection();
    const Json signedIn = integration::rpcOn(
        *connection, "httpserver/auth/apis/m1_contact_voktlogin/v1.0", "m1_contact_voktlogin",
        {{"username", phone}, {"password", account.password}});
    ASSERT_EQ(signedIn.value("status", ""), "0") << signedIn.dump();
    const std::string token = integration::businessTokenOn(*connection, phone);
    ASSERT_FALSE(token.empty());

    // The calls go on the connection signed in as the token's owner, as the phone's do.
    auto card = [&](const Json& body) {
        auto reply = connection->perform(
            http::Request::post(base_ + "throwbill/CXF/rest/staffservice/qrystaffroles",
                                http::Body::bytes(body.dump()), "application/json"));
        // A failed exchange gives an empty string, which matches neither "0" nor "0013", so it
        // cannot pass for an answer.
        return reply.isOk() ? Json::parse(reply->body, nullptr, false).value("status", "")
                            : std::string();
    };
    const Json query = {{"token", token}, {"phone_no", phone}, {"user_id", phone}};
    EXPECT_EQ(card(query), "0");
    // Not on a connection where nobody signed in.
    EXPECT_EQ(postJson("throwbill/CXF/rest/staffservice/qrystaffroles", query).value("status", ""),
              "1");

    auto expire = client_.perform(integration::withControlSecret(http::Request::post(
        base_ + "_control/expire-token?phone=" + phone, http::Body::bytes(""))));
    ASSERT_TRUE(expire.isOk());
    // Query and connection are unchanged since the "0" above, so only the expiry can account for
    // the new answer.
    EXPECT_EQ(card(query), "0013");

    // No second sign-in is needed: the connection's sign-in outlasts the expired token.
    const std::string fresh = integration::businessTokenOn(*connection, phone);
    ASSERT_FALSE(fresh.empty());
    EXPECT_NE(fresh, token);
    Json again = query;
    // Only the token differs from the refused query.
    again["token"] = fresh;
    EXPECT_EQ(card(again), "0");
}

}  // namespace
