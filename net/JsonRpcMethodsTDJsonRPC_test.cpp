// The REST category against a local server that refuses stale tokens the
// way the business services do: the reply kinds and the shared renewal.

#include "net/JsonRpcMethodsTDJsonRPC.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <regex>

#include "net/JsonRpcMethods.h"
#include "net/testing/NetTestSupport.h"
#include "platform/http/HttpClient.h"
#include "platform/http/testing/LocalServer.h"

namespace {

using foundation::Json;
using foundation::Status;
using net::testing::runMainUntil;

struct Answer {
    Json reply;
    Status error;
};

class TokenTest : public ::testing::Test {
  protected:
    TokenTest() {
        server.server().Post(R"(/throwbill/CXF/rest/(\w+)/(\w+))",
                             [this](const httplib::Request& request, httplib::Response& response) {
                                 handle(request, response);
                             });
        server.server().Post(R"(/voktForum/CXF/rest/(\w+)/(\w+))",
                             [this](const httplib::Request& request, httplib::Response& response) {
                                 handle(request, response);
                             });
        server.server().Post(R"(/httpserver/auth/apis/(\w+)/v1\.0)",
                             [this](const httplib::Request&, httplib::Response& response) {
                                 std::lock_guard lock(mutex);
                                 response.set_content(passcodeReply, "application/json");
                             });
        server.start();
        fixture = std::make_unique<net::testing::ClientFixture>(server.url("/"));
        fixture->env.app().setUserMobile("13800000001");
    }

    void handle(const httplib::Request& request, httplib::Response& response) {
        const std::string method = request.matches[2];
        Json body = Json::parse(request.body);
        if (method == "qrytoken") {
            tokenRequests++;
            if (holdTokenRequest)
                server.holdUntilReleased();
            std::lock_guard lock(mutex);
            response.status = tokenStatus;
            response.set_content(tokenReply.dump(), "application/json");
            return;
        }
        std::lock_guard lock(mutex);
        calls.push_back(body.value("label", method));
        if (fixedReply) {
            response.set_content(fixedReply->dump(), "application/json");
        } else if (body.value("token", "") == validToken) {
            answered.push_back(body.value("label", ""));
            response.set_content(Json{{"status", "0"}, {"label", body.value("label", "")}}.dump(),
                                 "application/json");
        } else {
            response.set_content(
                Json{{"status", "0013"}, {"label", body.value("label", "")}}.dump(),
                "application/json");
        }
    }

    // A renewing call whose caller's values carry a label for the server.
    void ask(const std::string& label, std::vector<Answer>& answers) {
        fixture->client->rest(net::RestOp::kEndCaseRateList, {{"label", label}},
                              [&answers](const Json& reply, const Status& error) {
                                  answers.push_back({reply, error});
                              });
    }

    http::testing::LocalServer server;
    std::unique_ptr<net::testing::ClientFixture> fixture;
    std::mutex mutex;
    std::atomic<int> tokenRequests{0};
    std::atomic<bool> holdTokenRequest{false};
    int tokenStatus = 200;
    Json tokenReply = {{"status", "0"}, {"token", "new"}};
    std::string validToken = "new";
    std::optional<Json> fixedReply;
    std::string passcodeReply = R"({"status":"0013"})";
    std::vector<std::string> calls;
    std::vector<std::string> answered;
};

TEST_F(TokenTest, ThreeRefusedCallsShareOneRenewalAndAreAnsweredInOrder) {
    fixture->client->setJsonToken(std::string("old"));
    holdTokenRequest = true;
    std::vector<Answer> answers;
    for (const char* label : {"first", "second", "third"}) {
        const std::size_t waiting = fixture->client->callBackArrayCount();
        ask(label, answers);
        ASSERT_TRUE(
            runMainUntil([&] { return fixture->client->callBackArrayCount() == waiting + 1; }));
    }
    // Repeats go out one at a time, so they are answered in the order they wait.
    fixture->client->sharedQueue().setMaxConcurrentTransfers(1);
    server.release();
    ASSERT_TRUE(runMainUntil([&] { return answers.size() == 3; }));

    EXPECT_EQ(tokenRequests.load(), 1);
    EXPECT_EQ(answered, (std::vector<std::string>{"first", "second", "third"}));
    for (std::size_t i = 0; i < answers.size(); ++i) {
        EXPECT_TRUE(answers[i].error.isOk());
        EXPECT_EQ(answers[i].reply["status"], "0");
        EXPECT_EQ(answers[i].reply["label"], answered[i]);
    }
    EXPECT_EQ(fixture->client->jsonToken(), "new");
    EXPECT_EQ(fixture->env.defaults().string(kJsonTokenKey), "new");
    EXPECT_EQ(fixture->client->callBackArrayCount(), 0u);
}

TEST_F(TokenTest, AFailedRenewalAnswersEachWithItsOwnRefusal) {
    struct Case {
        const char* name;
        int status;
        Json reply;
        std::optional<std::string> tokenAfter;
    } cases[] = {
        {"status 1", 200, {{"status", "1"}}, "old"},
        {"transport failure", 500, {{"status", "0"}}, "old"},
        {"status 0 without a token", 200, {{"status", "0"}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fixture->client->setJsonToken(std::string("old"));
        tokenStatus = c.status;
        tokenReply = c.reply;
        tokenRequests = 0;
        std::vector<Answer> answers;
        ask("a", answers);
        ask("b", answers);
        ASSERT_TRUE(runMainUntil([&] { return answers.size() == 2; }));
        EXPECT_LE(tokenRequests.load(), 2);  // at most one per round, never per repeat
        for (const auto& answer : answers) {
            EXPECT_TRUE(answer.error.isOk());
            EXPECT_EQ(answer.reply["status"], "0013");
        }
        EXPECT_EQ(fixture->client->jsonToken(), c.tokenAfter);
    }
}

TEST_F(TokenTest, ACallRefusedAgainAfterItsRenewalGetsTheRefusal) {
    fixture->client->setJsonToken(std::string("old"));
    validToken = "never";  // the renewed token is refused as well
    std::vector<Answer> answers;
    ask("once", answers);
    ASSERT_TRUE(runMainUntil([&] { return !answers.empty(); }));
    // Give a second renewal, would there be one, the time to start.
    runMainUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].reply["status"], "0013");
    EXPECT_EQ(tokenRequests.load(), 1);
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(TokenTest, ReplyKindsReadTheirStatusKey) {
    struct Case {
        const char* name;
        net::RestOp op;
        Json reply;
        bool hasReply;
        int errorCode;
    } cases[] = {
        {"strict without status", net::RestOp::kChatList, {{"STATUS", "0"}}, false, 99},
        {"strict with 0013", net::RestOp::kChatList, {{"status", "0013"}}, true, 0},
        {"status-strict without STATUS", net::RestOp::kItemList, {{"status", "0"}}, false, 99},
        {"status-strict with 0013", net::RestOp::kItemList, {{"STATUS", "0013"}}, true, 0},
        {"plain without status", net::RestOp::kObserverTotal, {{"x", 1}}, true, 0},
        {"plain with 0013", net::RestOp::kQuestionsBusiness, {{"status", "0013"}}, true, 0},
        {"renewing without status", net::RestOp::kEndCaseRateList, {{"x", 1}}, true, 0},
        {"strict renewing without status", net::RestOp::kNodeList, {{"x", 1}}, false, 99},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fixedReply = c.reply;
        std::optional<Answer> answer;
        Json params = Json::object();
        fixture->client->rest(c.op, params, [&](const Json& reply, const Status& error) {
            answer = Answer{reply, error};
        });
        ASSERT_TRUE(runMainUntil([&] { return answer.has_value(); }));
        EXPECT_EQ(!answer->reply.is_null(), c.hasReply);
        EXPECT_EQ(answer->error.code(), c.errorCode);
    }
    EXPECT_EQ(tokenRequests.load(), 0);
}

TEST_F(TokenTest, PasscodeRequestAnswersOnceEvenWhenRefused) {
    std::vector<Answer> answers;
    fixture->client->TDGetActivePasscode("13800000001", [&](const Json& reply, const Status& e) {
        answers.push_back({reply, e});
    });
    ASSERT_TRUE(runMainUntil([&] { return !answers.empty(); }));
    runMainUntil([] { return false; }, std::chrono::milliseconds(200));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].reply["status"], "0013");
    EXPECT_EQ(tokenRequests.load(), 0);
}

TEST_F(TokenTest, TokenLivesInTheMemberAndTheDefaults) {
    EXPECT_FALSE(fixture->client->jsonToken());
    EXPECT_FALSE(
        fixture->client->restBody(net::RestOp::kUrgentInfo, Json::object()).contains("token"));
    fixture->env.defaults().set(kJsonTokenKey, "stored");
    EXPECT_EQ(fixture->client->jsonToken(), "stored");
    fixture->client->setJsonToken(std::string("set"));
    EXPECT_EQ(fixture->env.defaults().string(kJsonTokenKey), "set");
    fixture->client->setJsonToken(std::nullopt);
    EXPECT_FALSE(fixture->env.defaults().contains(kJsonTokenKey));
}

TEST_F(TokenTest, ForumCallsWriteTheirFieldsIntoTheCallersDictionary) {
    fixture->client->setJsonToken(std::string("new"));
    fixedReply = Json{{"status", "0"}};
    Json params = {{"page", "1"}, {"phone_no", "someone else"}};
    bool done = false;
    fixture->client->TDGetChatList(params, [&](const Json&, const Status&) { done = true; });
    EXPECT_EQ(params["token"], "new");
    EXPECT_EQ(params["phone_no"], "13800000001");
    ASSERT_TRUE(runMainUntil([&] { return done; }));
}

}  // namespace
