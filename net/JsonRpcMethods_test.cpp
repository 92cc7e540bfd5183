// The transport and the reporting styles of JsonRpcMethods against a local
// HTTP server that answers what each test scripts.

#include "net/JsonRpcMethods.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "app/MySingleton.h"
#include "net/JsonRpcMethodsInternal.h"
#include "net/NetError.h"
#include "net/testing/NetTestSupport.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/TemporaryDirectory.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/testing/TestCertificates.h"
#include "platform/http/HttpClient.h"
#include "platform/http/testing/LocalServer.h"

namespace {

using foundation::Json;
using foundation::Status;
using net::testing::runMainUntil;

struct Outcome {
    bool done = false;
    Json result;
    Status error;
};

JsonRpcMethods::RpcCompletion capture(Outcome& outcome) {
    return [&outcome](const std::string&, int, const Json& result, const Status& error) {
        outcome.done = true;
        outcome.result = result;
        outcome.error = error;
    };
}

class TransportTest : public ::testing::Test {
  protected:
    TransportTest() {
        server.server().Post("/reply",
                             [this](const httplib::Request& request, httplib::Response& response) {
                                 std::lock_guard lock(mutex);
                                 lastRequest = request;
                                 response.status = status;
                                 response.set_content(body, contentType);
                             });
        // A sign-in: it opens a session with its cookie.
        server.server().Post("/signin", [](const httplib::Request&, httplib::Response& response) {
            response.set_header("Set-Cookie", "KVSESSION=k1; Path=/; HttpOnly");
            response.set_content(R"({"status":"0"})", "application/json");
        });
        server.start();
        fixture = std::make_unique<net::testing::ClientFixture>(server.url("/"));
    }

    Outcome post(const Json& params) {
        Outcome outcome;
        fixture->client->callMethod(server.url("/reply"), "label", params, capture(outcome));
        EXPECT_TRUE(runMainUntil([&] { return outcome.done; }));
        return outcome;
    }

    http::testing::LocalServer server;
    std::unique_ptr<net::testing::ClientFixture> fixture;
    std::mutex mutex;
    httplib::Request lastRequest;
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
};

TEST_F(TransportTest, RepliesAreReadByStatusTypeAndBody) {
    struct Case {
        int status;
        const char* contentType;
        const char* body;
        bool hasResult;
        int errorCode;  // 0: no error
    } cases[] = {
        {200, "text/plain", R"({"status":"0"})", true, 0},
        {200, "application/json; charset=utf-8", R"({"status":"3"})", true, 0},
        {500, "application/json", R"({"status":"0"})", false, 500},
        {200, "application/json", "", false, 0},
        {200, "image/png", R"({"status":"0"})", false, net::kClientErrorCode},
        {200, "application/json", "{not json", false, net::kClientErrorCode},
        {200, "application/json",
         "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]"
         "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]",
         false, net::kClientErrorCode},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.contentType) + " " + c.body);
        status = c.status;
        contentType = c.contentType;
        body = c.body;
        Outcome outcome = post(Json::object());
        EXPECT_EQ(!outcome.result.is_null(), c.hasResult);
        EXPECT_EQ(outcome.error.code(), c.errorCode);
    }
}

TEST_F(TransportTest, JsonCallsSendTheirHeadersAndBody) {
    body = R"({"status":"0"})";
    post(Json{{"a", "b"}});
    std::lock_guard lock(mutex);
    EXPECT_EQ(lastRequest.get_header_value("Content-Type"), "application/json");
    EXPECT_EQ(lastRequest.get_header_value("User-Agent"), "DSJSONRPC/1.0");
    EXPECT_EQ(Json::parse(lastRequest.body), (Json{{"a", "b"}}));
}

// The session cookie a sign-in sets goes back with every later call and is
// kept in its file; once forgotten (a sign-out), no later call carries it,
// not even a client that reads the file again after a restart.
TEST_F(TransportTest, AForgottenSessionCookieGoesWithNoLaterCall) {
    foundation::testing::TemporaryDirectory dir;
    const std::filesystem::path file = dir.path() / "Cookies.txt";
    auto clientOn = [&] {
        JsonRpcMethods::Options options;
        options.addresses =
            net::ServiceAddresses::forSingleBase(server.url("/"), "conference.kovara.local");
        options.notificationCenter = &fixture->center;
        options.cookieFile = file;
        return JsonRpcMethods::create(fixture->env.app(), std::move(options));
    };
    auto call = [&](JsonRpcMethods& client, const std::string& path) {
        Outcome outcome;
        client.callMethod(server.url(path), "label", Json{{"a", "b"}}, capture(outcome));
        EXPECT_TRUE(runMainUntil([&] { return outcome.done; }));
        std::lock_guard lock(mutex);
        return lastRequest.get_header_value("Cookie");
    };
    body = R"({"status":"0"})";
    {
        auto client = clientOn();
        call(*client, "/signin");
        EXPECT_EQ(call(*client, "/reply"), "KVSESSION=k1");
        EXPECT_TRUE(std::filesystem::exists(file));
    }
    auto client = clientOn();
    EXPECT_EQ(call(*client, "/reply"), "KVSESSION=k1");  // kept across a restart
    client->forgetSessionCookies();
    EXPECT_EQ(client->sessionCookieCount(), 0u);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(call(*client, "/reply"), "");
    EXPECT_EQ(call(*clientOn(), "/reply"), "");
}

TEST_F(TransportTest, EncryptedFormTakesTheKeyOutOfTheCallersParameters) {
    body = R"({"status":"0"})";
    Json params = {{"appKeys", "k3y"}, {"mobile", "13800000001"}};
    Outcome outcome;
    fixture->client->callMethod2(server.url("/reply"), "label", params, capture(outcome));
    ASSERT_TRUE(runMainUntil([&] { return outcome.done; }));
    EXPECT_FALSE(params.contains("appKeys"));

    std::lock_guard lock(mutex);
    const std::string& sent = lastRequest.body;
    ASSERT_TRUE(sent.starts_with("requestJson="));
    const std::string hex = sent.substr(12);
    EXPECT_EQ(hex.size() % 32, 0u);
    EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    auto plain = fixture->env.app().AESDecryptStr(hex, "k3y");
    ASSERT_TRUE(plain);
    EXPECT_EQ(Json::parse(*plain), (Json{{"mobile", "13800000001"}}));
    EXPECT_EQ(lastRequest.get_header_value("Content-Type"),
              "application/x-www-form-urlencoded;charset=gbk");
}

TEST_F(TransportTest, UpdateCheckSendsNoUserAgentAndHandsOverTheXml) {
    contentType = "text/xml";
    body = "<message><versioninfo><version>2</version></versioninfo></message>";
    std::optional<std::string> text;
    bool done = false;
    fixture->client->callMethodCheckUpdate(
        server.url("/reply"), "JsonCheckUpdate", "<message/>",
        [&](const std::string&, int, const Json& result, const Status&) {
            done = true;
            if (result.is_string())
                text = result.get<std::string>();
        });
    ASSERT_TRUE(runMainUntil([&] { return done; }));
    EXPECT_EQ(text, body);
    std::lock_guard lock(mutex);
    EXPECT_FALSE(lastRequest.has_header("User-Agent"));
    EXPECT_EQ(lastRequest.get_header_value("Content-Type"), "text/plain; charset=utf-8");
}

TEST_F(TransportTest, BlockingCallReturnsAfterItsCompletionOnAWorker) {
    body = R"({"userlist":["1"]})";
    foundation::Result<Json> reply = Status::error("not run");
    std::thread worker([&] {
        reply = fixture->client->callMethodDorvaSync(server.url("/reply"), "label", Json::object());
    });
    worker.join();
    ASSERT_TRUE(reply.isOk());
    EXPECT_EQ((*reply)["userlist"], Json({"1"}));
    std::lock_guard lock(mutex);
    EXPECT_EQ(lastRequest.get_header_value("Content-Type"), "text/html");
}

TEST(TransportQueue, AFifthQueuedRequestWaitsForAPlace) {
    http::testing::LocalServer server;
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0;
    int mostAtOnce = 0;
    bool release = false;
    server.server().Post("/slow", [&](const httplib::Request&, httplib::Response& response) {
        std::unique_lock lock(mutex);
        mostAtOnce = std::max(mostAtOnce, ++running);
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(5), [&] { return release; });
        --running;
        response.set_content("{}", "application/json");
    });
    server.start();
    net::testing::ClientFixture fixture(server.url("/"));
    int answered = 0;
    for (int i = 0; i < 6; ++i) {
        fixture.client->callMethod(
            server.url("/slow"), "slow", Json::object(),
            [&](const std::string&, int, const Json&, const Status&) { ++answered; });
    }
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(5), [&] { return running == 4; }));
    }
    // Time for a fifth to arrive, would the queue let it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(running, 4);
        release = true;
        changed.notify_all();
    }
    ASSERT_TRUE(runMainUntil([&] { return answered == 6; }));
    EXPECT_EQ(mostAtOnce, 4);
}

TEST(TextOperations, PercentEscapeKeepsOnlyUnreservedCharacters) {
    struct Case {
        const char* text;
        const char* escaped;
    } cases[] = {
        {"a b", "a%20b"},
        {"a/b", "a%2Fb"},
        {"AZaz09-._~", "AZaz09-._~"},
        {"=,!$&'()*+;@?", "%3D%2C%21%24%26%27%28%29%2A%2B%3B%40%3F"},
        {"\n\"<>#\t:", "%0A%22%3C%3E%23%09%3A"},
        {"图", "%E5%9B%BE"},
        {"\xEF\xBF\xBC", "%EF%BF%BC"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JsonRpcMethods::stringWithPercentEscape(c.text), c.escaped) << c.text;
}

class NoticeTest : public TransportTest {};

TEST_F(NoticeTest, NoticeStatusFollowsTheReply) {
    struct Case {
        int status;
        const char* body;
        const char* notice;
        bool password;
        const char* fault;  // "" when the notice names none
    } cases[] = {
        {200, R"({"status":"0","password":"p"})", "0", true, ""},
        {200, R"({"status":"5","password":"p"})", "5", true, ""},
        {200, R"({"desc":"no status"})", "Json_Request_Error", false, "malformed"},
        {200, "", "Json_Request_Error", false, "malformed"},
        // The servers send their status as a text: a number there is a bent reply.
        {200, R"({"status":0})", "Json_Request_Error", false, "malformed"},
        {200, R"([{"status":"0"}])", "Json_Request_Error", false, "malformed"},
        // A status is a short code: a page of text in its place is no status,
        // and no screen may put it into an alert.
        {200, R"({"status":")" "0123456789abcdefghijklmnopqrstuvwxyz" R"(","password":"p"})",
         "Json_Request_Error", false, "malformed"},
        {503, R"({"status":"0"})", "Json_Request_Error", false, "malformed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        status = c.status;
        body = c.body;
        Json notice;
        bool posted = false;
        fixture->center.addObserver(this, kJsonRegisterKerulNotice,
                                    [&](const foundation::Notification& n) {
                                        posted = true;
                                        notice = n.object;
                                    });
        auto reporter =
            fixture->client->noticeReporter(kJsonRegisterKerulNotice, {{"password", false}});
        fixture->client->callMethod(server.url("/reply"), "m", Json::object(), reporter);
        ASSERT_TRUE(runMainUntil([&] { return posted; }));
        fixture->center.removeObserver(this);
        EXPECT_EQ(notice["json_notice_status"], c.notice);
        EXPECT_EQ(notice.contains("json_notice_password"), c.password);
        EXPECT_EQ(foundation::jsonMemberTextOr(notice, "json_notice_fault"), c.fault);
    }
}

TEST_F(NoticeTest, EnvelopeCarriesTheMethodAndAFreshId) {
    Json first = fixture->client->envelope("m1_send_verify_code");
    Json second = fixture->client->envelope("m1_banding_oaccount", "2.0", false);
    EXPECT_EQ(first["version"], "1.0");
    EXPECT_EQ(first["type"], "m1_send_verify_code");
    EXPECT_EQ(first["action"], "request");
    EXPECT_EQ(first["id"].get<std::string>().size(), 6u);
    EXPECT_EQ(second["version"], "2.0");
    EXPECT_FALSE(second.contains("action"));
}

}  // namespace

// The server list is asked for again after a failure, with growing pauses,
// but only so often: then the caller hears the failure once.
TEST(ServerListQuery, FailuresAreRetriedABoundedNumberOfTimesThenReported) {
    http::testing::LocalServer server;
    std::atomic<int> requests{0};
    server.server().Post(".*", [&](const httplib::Request&, httplib::Response& response) {
        ++requests;
        response.status = 503;
    });
    server.start();
    net::testing::ClientFixture fixture(server.url("/"));
    fixture.env.app().setUserMobile("13800000001");

    int answers = 0;
    Status heard;
    fixture.client->JsonContactServerQueryCallBack([&](const Json&, const Status& error) {
        ++answers;
        heard = error;
    });
    ASSERT_TRUE(runMainUntil([&] { return answers > 0; }));
    EXPECT_EQ(answers, 1);
    EXPECT_FALSE(heard.isOk());
    EXPECT_EQ(requests.load(), 5);
    // Nothing more is asked once the caller was told.
    foundation::RunLoop::main().runUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(requests.load(), 5);
    EXPECT_EQ(answers, 1);
}

TEST(ServerListQuery, WithoutAMobileTheQueryGivesUpAfterItsWaits) {
    http::testing::LocalServer server;
    std::atomic<int> requests{0};
    server.server().Post(".*", [&](const httplib::Request&, httplib::Response&) { ++requests; });
    server.start();
    foundation::ScopedVirtualClock clock;
    net::testing::ClientFixture fixture(server.url("/"));
    int answers = 0;
    Status heard;
    fixture.client->JsonContactServerQueryCallBack([&](const Json&, const Status& error) {
        ++answers;
        heard = error;
    });
    for (int i = 0; i < 61 && answers == 0; ++i) {
        clock->advance(std::chrono::seconds(5));
        foundation::RunLoop::main().runUntilIdle();
    }
    EXPECT_EQ(answers, 1);
    EXPECT_FALSE(heard.isOk());
    EXPECT_EQ(requests.load(), 0);
}

namespace {

// What the screens read from a notice: only an unanswered request is a
// network failure.
TEST(NoticeStatusOf, NamesAnAnswerNoOneCanReadApartFromNoAnswer) {
    using foundation::Json;
    EXPECT_EQ(noticeStatusOf(Json{{"json_notice_status", "Json_Request_Error"},
                                  {"json_notice_fault", "malformed"}}),
              "Json_Reply_Error");
    EXPECT_EQ(noticeStatusOf(Json{{"json_notice_status", "Json_Request_Error"},
                                  {"json_notice_fault", "network"}}),
              "Json_Request_Error");
    EXPECT_EQ(noticeStatusOf(Json{{"json_notice_status", "3"}}), "3");
    EXPECT_EQ(noticeStatusOf(Json{{"json_notice_status", 0}}), "");
    EXPECT_EQ(noticeStatusOf(Json::array()), "");
}

// A request that went nowhere for want of a server it could trust says so.
TEST(NoticeSecurityRefusal, OnlyACertificateOrAPlainAddressIsTold) {
    using foundation::Json;
    auto refusal = [](const char* status, const char* fault) {
        return noticeSecurityRefusal(
            Json{{"json_notice_status", status}, {"json_notice_fault", fault}});
    };
    EXPECT_EQ(refusal("Json_Request_Error", "certificate"),
              "服务器的证书无法验证,账号和密码未发送,暂时无法登录。请联系管理员。");
    EXPECT_EQ(refusal("Json_Request_Error", "insecure"),
              "服务器没有提供加密连接,账号和密码未发送,暂时无法登录。请联系管理员。");
    EXPECT_EQ(noticeStatusOf(Json{{"json_notice_status", "Json_Request_Error"},
                                  {"json_notice_fault", "certificate"}}),
              "Json_Request_Error");
    EXPECT_EQ(refusal("Json_Request_Error", "network"), std::nullopt);
    EXPECT_EQ(refusal("Json_Request_Error", "malformed"), std::nullopt);
    EXPECT_EQ(refusal("3", "certificate"), std::nullopt);
    // A call's own failure tells the same.
    EXPECT_EQ(securityRefusalOf(http::makeError(http::Error::Tls, "unverified")),
              refusal("Json_Request_Error", "certificate"));
    EXPECT_EQ(securityRefusalOf(http::makeError(http::Error::Insecure, "plain http")),
              refusal("Json_Request_Error", "insecure"));
    EXPECT_EQ(securityRefusalOf(http::makeError(http::Error::TimedOut, "slow")), std::nullopt);
    EXPECT_EQ(securityRefusalOf(foundation::Status::ok()), std::nullopt);
}

}  // namespace

// A renewal answer that hands out no usable session leaves the old one and
// reports no success; a sound one is kept.
TEST(SessionRenewal, KeepsOnlyASessionTheReplyHandsOut) {
    struct Case {
        const char* body;
        const char* kept;
        Json notice;
    } cases[] = {
        {R"({"status":"0","sessionId":"S42"})", "S42", Json::array({"1"})},
        {R"({"status":"0"})", "S-old", Json::array()},
        {R"({"status":"0","sessionId":7})", "S-old", Json::array()},
        {R"({"status":"0","sessionId":""})", "S-old", Json::array()},
        {R"({"status":"0","sessionId":["S42"]})", "S-old", Json::array()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        http::testing::LocalServer server;
        server.server().Post(".*", [&](const httplib::Request&, httplib::Response& response) {
            response.set_content(c.body, "application/json");
        });
        server.start();
        net::testing::ClientFixture fixture(server.url("/"));
        fixture.env.app().setUserSessionId("S-old");
        std::optional<Json> notice;
        fixture.center.addObserver(&notice, "RenewalTest", [&](const foundation::Notification& n) {
            notice = n.object;
        });
        fixture.client->JsonGetNewSessionID("RenewalTest");
        ASSERT_TRUE(runMainUntil([&] { return notice.has_value(); }));
        fixture.center.removeObserver(&notice);
        EXPECT_EQ(fixture.env.app().getUserSessionId(), c.kept);
        EXPECT_EQ(*notice, c.notice);
    }
}

// A server list that lacks one of its servers is refused and not kept: the
// list before stays.
TEST(ServerListQuery, AListWithoutItsServersIsNotKept) {
    struct Case {
        const char* body;
        bool kept;
    } cases[] = {
        {R"({"status":"0","serverlist":[{"contact_server":"c","im_server":"i","sip_server":"s"}]})",
         true},
        {R"({"status":"0","serverlist":[{"contact_server":"c","sip_server":"s"}]})", false},
        {R"({"status":"0","serverlist":[{"contact_server":"c","im_server":7,"sip_server":"s"}]})",
         false},
        {R"({"status":"0","serverlist":[["c","i","s"]]})", false},
        {nullptr, false},  // an im_server of 64 KiB
    };
    const std::string huge = R"({"status":"0","serverlist":[{"contact_server":"c","im_server":")" +
                             std::string(64 * 1024, 'h') + R"(","sip_server":"s"}]})";
    for (const auto& c : cases) {
        const std::string body = c.body ? c.body : huge;
        SCOPED_TRACE(body.substr(0, 120));
        http::testing::LocalServer server;
        server.server().Post(".*", [&](const httplib::Request&, httplib::Response& response) {
            response.set_content(body, "application/json");
        });
        server.start();
        net::testing::ClientFixture fixture(server.url("/"));
        fixture.env.app().setUserMobile("13800000001");
        const Json before = Json::array({{{"contact_server", "old"}, {"im_server", "old"},
                                          {"sip_server", "old"}}});
        fixture.env.app().userDefaults().set(kUserServerListKey, before);
        bool answered = false;
        Status heard;
        fixture.client->reqContactServerCallBack([&](const Json&, const Status& error) {
            answered = true;
            heard = error;
        });
        ASSERT_TRUE(runMainUntil([&] { return answered; }));
        EXPECT_EQ(heard.isOk(), c.kept);
        const Json stored = fixture.env.app().userDefaults().array(kUserServerListKey);
        if (c.kept)
            EXPECT_EQ(stored, Json::parse(body)["serverlist"]);
        else
            EXPECT_EQ(stored, before);
    }
}

// A nickname or a label is shown as it stands, so only a JSON string is one.
// Sign-in stores the account's texts afresh: another type counts as absent
// and leaves none. A later refresh of the own nickname or label that brings
// no text leaves the one the user has.
TEST(ShownTexts, ANicknameOrLabelOfAnotherTypeIsNeverStored) {
    struct Case {
        const char* name;
        std::optional<Json> value;  // nullopt: the member is left out
    };
    const std::vector<Case> cases{
        {"text", Json("小科")},
        {"number", Json(7)},
        {"array", Json::array({"小科"})},
        {"object", Json{{"n", "小科"}}},
        {"null", Json(nullptr)},
        {"boolean", Json(true)},
        {"absent", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json reply{{"status", "0"}, {"username", "13800000001"}};
        if (c.value) {
            reply["nickname"] = *c.value;
            reply["labels"] = *c.value;
        }
        const bool text = c.value && c.value->is_string();
        http::testing::LocalServer server;
        server.server().Post(".*", [&](const httplib::Request&, httplib::Response& response) {
            response.set_content(reply.dump(), "application/json");
        });
        server.start();
        net::testing::ClientFixture fixture(server.url("/"));
        auto& defaults = fixture.env.app().userDefaults();
        for (auto key : {kUserNickNameKey, kUserLabelKey})
            defaults.set(key, "旧");

        bool answered = false;
        fixture.client->JsonSignInV2(Json{{"141_username", "13800000001"}},
                                     [&](const Json&, const Status&) { answered = true; });
        ASSERT_TRUE(runMainUntil([&] { return answered; }));
        for (auto key : {kUserNickNameKey, kUserLabelKey})
            EXPECT_EQ(defaults.object(key), text ? std::optional<Json>(*c.value) : std::nullopt)
                << key;

        for (auto [key, member] : {std::pair{kUserNickNameKey, "nickname"},
                                   std::pair{kUserLabelKey, "labels"}}) {
            defaults.set(key, "旧");
            EXPECT_EQ(net::detail::refreshShownText(fixture.env.app(), key, reply, member), text);
            EXPECT_EQ(defaults.object(key), text ? *c.value : Json("旧")) << key;
        }
    }
}

// A sign-in sends the password only to a server that can be trusted with it:
// over https to a certificate the app verifies, over plain http only to this
// machine or where the configuration allows it. Otherwise nothing reaches the
// server (here a logging relay, named as a machine on the network and
// resolved to loopback) and the notice says why, for the screen's alert.
TEST(SignInTransport, APasswordGoesToNoServerThatCannotBeTrustedWithIt) {
    foundation::testing::TemporaryDirectory dir;
    foundation::testing::TestCertificates certificates(dir.path() / "tls");
    ASSERT_TRUE(certificates.ok()) << foundation::testing::TestCertificates::kMissingTool;
    const auto unknown = certificates.issue("server", "127.0.0.1", "IP:127.0.0.1");
    ASSERT_TRUE(unknown);

    std::mutex mutex;
    std::vector<std::string> heard;
    auto relayTo = [&](httplib::Server& server) {
        server.set_pre_routing_handler([&](const httplib::Request& request, httplib::Response&) {
            std::lock_guard lock(mutex);
            heard.push_back(request.method + " " + request.target);
            return httplib::Server::HandlerResponse::Unhandled;
        });
        server.Post(".*", [&](const httplib::Request& request, httplib::Response& response) {
            {
                std::lock_guard lock(mutex);
                heard.push_back(request.body);
            }
            response.set_content(R"({"status":"3"})", "application/json");
        });
    };
    http::testing::LocalServer relay;
    relayTo(relay.server());
    relay.start();
    // Signed by a CA the app was never told of.
    http::testing::LocalServer doubtful(unknown->cert, unknown->key);
    relayTo(doubtful.server());
    doubtful.start();
    const std::string remote = "business.example:" + std::to_string(relay.port());
    http::HttpClient::setDefaultResolve({remote + ":127.0.0.1"});

    const struct {
        const char* what;
        std::string base;
        bool allowPlainHttp;
        const char* status;  // of the notice
        const char* fault;
    } cases[] = {
        {"plain http to a machine on the network", "http://" + remote + "/", false,
         "Json_Request_Error", "insecure"},
        {"the same, the configuration allowing it", "http://" + remote + "/", true, "3", ""},
        {"a certificate the app cannot verify", doubtful.url("/"), false, "Json_Request_Error",
         "certificate"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            std::lock_guard lock(mutex);
            heard.clear();
        }
        http::HttpClient::setPlainHttpAllowed(c.allowPlainHttp);
        net::testing::ClientFixture fixture(c.base);
        std::optional<Json> notice;
        fixture.client->JsonSignInV2(
            Json{{"141_username", "008613800000002"}, {"141_password", "123456"}},
            [&](const Json& n, const Status&) { notice = n; });
        ASSERT_TRUE(runMainUntil([&] { return notice.has_value(); }));
        EXPECT_EQ(foundation::jsonMemberTextOr(*notice, "json_notice_status"), c.status);
        EXPECT_EQ(foundation::jsonMemberTextOr(*notice, "json_notice_fault"), c.fault);
        std::lock_guard lock(mutex);
        if (*c.fault) {
            EXPECT_TRUE(noticeSecurityRefusal(*notice).has_value());
            EXPECT_TRUE(heard.empty()) << heard.front();
        } else {
            ASSERT_EQ(heard.size(), 2u);
            EXPECT_NE(heard[0].find("m1_contact_login"), std::string::npos) << heard[0];
            EXPECT_FALSE(heard[1].empty());
        }
    }
    http::HttpClient::setPlainHttpAllowed(false);
    http::HttpClient::setDefaultResolve({});
}

// A password change keeps the messaging credential its reply hands out only
// when that one can sign in; one missing, empty, of another type, swapped,
// overlong or that does not decode leaves the credential that signs in now
// (the messaging server would refuse it, and nothing would say so).
TEST(PasswordChange, KeepsTheMessagingCredentialUnlessTheRepliedOneIsUsable) {
    // Sealed as the server seals them: "@new" stands for the new password's
    // cipher, "@long" for that of a 2,000-byte one.
    struct Case {
        const char* what;
        Json reply;
        bool replaced;
    };
    const std::vector<Case> cases{
        {"usable", {{"im_username", "13800000009"}, {"im_pwd", "@new"}}, true},
        {"missing", Json::object(), false},
        {"no password", {{"im_username", "13800000009"}}, false},
        {"empty password", {{"im_username", "13800000009"}, {"im_pwd", ""}}, false},
        {"empty account", {{"im_username", ""}, {"im_pwd", "@new"}}, false},
        {"a number", {{"im_username", "13800000009"}, {"im_pwd", 123456}}, false},
        {"undecodable", {{"im_username", "13800000009"}, {"im_pwd", "abc!"}}, false},
        {"swapped", {{"im_username", "@new"}, {"im_pwd", "13800000009"}}, false},
        {"overlong", {{"im_username", "13800000009"}, {"im_pwd", "@long"}}, false},
        {"an address for an account",
         {{"im_username", "a@evil.example"}, {"im_pwd", "@new"}},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string body;
        http::testing::LocalServer server;
        server.server().Post(".*", [&](const httplib::Request&, httplib::Response& response) {
            response.set_content(body, "application/json");
        });
        server.start();
        net::testing::ClientFixture fixture(server.url("/"));
        MySingleton& app = fixture.env.app();
        auto seal = [&](const std::string& password) {
            return *app.AESBase64EncryptStr(password, kIMPasswordKeyText);
        };
        Json reply = c.reply;
        reply["status"] = "0";
        for (auto& [key, value] : reply.items()) {
            if (value == "@new")
                value = seal("im-new");
            else if (value == "@long")
                value = seal(std::string(2000, 'p'));
        }
        body = reply.dump();
        app.setIMAccount(std::string("13800000003"));
        app.setIMPassword(seal("im-old"));
        std::optional<Json> notice;
        fixture.center.addObserver(&notice, kJsonContactUpdatePwdNotice,
                                   [&](const foundation::Notification& n) { notice = n.object; });
        fixture.client->JsonContactUpdatePwd({"old-login", "new-login"});
        ASSERT_TRUE(runMainUntil([&] { return notice.has_value(); }));
        fixture.center.removeObserver(&notice);
        EXPECT_EQ(*notice, Json::array({"0", "new-login"})) << "the change itself succeeded";
        EXPECT_EQ(app.getUserPassword(), "new-login");
        EXPECT_EQ(app.getIMAccount(), c.replaced ? "13800000009" : "13800000003");
        EXPECT_EQ(app.getIMPassword(), c.replaced ? "im-new" : "im-old");
    }
}
