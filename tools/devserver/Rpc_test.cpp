/*
 * Checks the frame from both ends: decodeRpcBody alone with each form of the body and with bodies
 * it must refuse, then RpcTable::dispatch through a table holding one echo method. The cases sit
 * in tables whose loops print the label or the body, so a failure names its case. No gate is set
 * and no caller or cookies are passed, so the dispatch tests cover only the envelope and the
 * lookup.
 */
#include "tools/devserver/Rpc.h"

#include <gtest/gtest.h>

#include "platform/foundation/Codecs.h"
#include "tools/devserver/Crypto.h"

namespace devserver {
namespace {

using foundation::Json;

// The cases below encrypt under the first key and under the second, so decoding has to get past a
// key that does not fit.
const std::vector<std::string> kAppKeys = {"first-key", "kovara-app-key"};

std::string encryptedForm(const std::string& json, const std::string& key) {
    auto cipher = aes128EcbEncrypt(json, key);
    EXPECT_TRUE(cipher.isOk());
    return "requestJson=" + foundation::hexEncode(*cipher, foundation::HexCase::Upper);
}

TEST(RpcBodyTest, ReadsEveryFormOfTheBody) {
    // The name holds a space, "+", "&" and non-ASCII text on purpose. Left unescaped in a form,
    // "&" would end the field and "+" would become a space, so the value survives only if cutting,
    // replacing and decoding happen in the right order.
    const std::string json = R"({"type":"m1_x","id":"123456","name":"张 三+&"})";
    const std::string escaped =
        foundation::percentEncode(json, foundation::PercentEncodingSet::Unreserved);
    struct Case {
        const char* label;
        std::string body;
    };
    const Case cases[] = {
        {"plain JSON", json},
        {"escaped form", "requestJson=" + escaped},
        {"form with other fields", "a=1&requestJson=" + escaped + "&b=2"},
        {"encrypted form", encryptedForm(json, "kovara-app-key")},
        {"encrypted form, lower-case hex",
         [&] {
             // Lowering the whole body also spoils the field name, which is matched by case. The
             // 12 characters of "requestJson=" are therefore cut off and written anew.
             std::string body = encryptedForm(json, "first-key");
             for (char& c : body)
                 c = static_cast<char>(std::tolower(c));
             return "requestJson=" + body.substr(12);
         }()},
    };
    for (const Case& c : cases) {
        auto request = decodeRpcBody(c.body, kAppKeys, {});
        ASSERT_TRUE(request.isOk()) << c.label << ": " << request.status().message();
        EXPECT_EQ((*request)["name"], "张 三+&") << c.label;
    }
}

TEST(RpcBodyTest, FormSpacesMayComeAsPlus) {
    // The braces and quotes come unescaped here, so only the "+" replacement changes the text. No
    // key is needed, as the value is already JSON.
    auto request = decodeRpcBody(R"(requestJson={"type":"m1+x"})", {}, {});
    ASSERT_TRUE(request.isOk()) << request.status().message();
    EXPECT_EQ((*request)["type"], "m1 x");
}

TEST(RpcBodyTest, RefusesWhatItCannotRead) {
    struct Case {
        std::string body;
        const char* reason;
    };
    // The cases stop at successive stages: the parser, percent decoding, the hex test ("hello" has
    // 5 characters), the key loop, and the size limit, which the 2 MB of blanks exceed before
    // anything is parsed.
    const Case cases[] = {
        {"{not json", "malformed JSON"},
        {"[1]", "not an object"},
        {"requestJson=%ZZ", "requestJson"},
        {"requestJson=hello", "既不是JSON也不是AES"},
        {encryptedForm(R"({"a":1})", "unknown-key"), "无法用本服务器的应用密钥解密"},
        {std::string(2 * 1024 * 1024, ' '), "超过上限"},
    };
    for (const Case& c : cases) {
        auto request = decodeRpcBody(c.body, kAppKeys, {});
        ASSERT_FALSE(request.isOk()) << c.body.substr(0, 40);
        EXPECT_NE(request.status().message().find(c.reason), std::string::npos)
            << request.status().message();
    }
}

class RpcTableTest : public ::testing::Test {
  protected:
    RpcTableTest() {
        // Two endpoints are registered and the others left out, so the 404 cases can use a method
        // that exists elsewhere.
        table_.add("m1_echo", {Endpoint::kAuth, Endpoint::kContactsPlugin},
                   [](const RpcCall& call) {
                       Json reply = rpcReply("0", "ok");
                       reply["echo"] = textField(call.params, "value");
                       return reply;
                   });
    }
    RpcOutcome call(Endpoint endpoint, std::string_view pathMethod, const std::string& body) {
        // The empty braces stand for no app keys and the default limits, so bodies here must be
        // plain JSON.
        return table_.dispatch(endpoint, pathMethod, body, {}, {});
    }
    RpcTable table_;
};

TEST_F(RpcTableTest, DispatchesByEndpointAndMethod) {
    auto outcome = call(Endpoint::kContactsPlugin, "",
                        R"({"version":"1.0","id":"654321","type":"m1_echo","action":"request",
                            "value":"v"})");
    EXPECT_EQ(outcome.httpStatus, 200);
    EXPECT_EQ(outcome.reply["status"], "0");
    EXPECT_EQ(outcome.reply["echo"], "v");
    EXPECT_EQ(outcome.reply["id"], "654321");

    // On a module endpoint the address names the method; "type" may repeat it.
    EXPECT_EQ(call(Endpoint::kAuth, "m1_echo", R"({"value":"w"})").reply["echo"], "w");
    EXPECT_EQ(call(Endpoint::kAuth, "m1_echo", R"({"type":"m1_echo"})").httpStatus, 200);
}

TEST_F(RpcTableTest, FrameErrors) {
    struct Case {
        Endpoint endpoint;
        const char* pathMethod;
        const char* body;
        int httpStatus;
        const char* status;
    };
    // In order: an unknown method, a known one on two endpoints it was not added to, no method at
    // all, an address and "type" that disagree, "action" with the wrong text and the wrong type,
    // and JSON cut short.
    const Case cases[] = {
        {Endpoint::kContactsPlugin, "", R"({"type":"m1_nope"})", 404, "-32601"},
        {Endpoint::kRoomControl, "", R"({"type":"m1_echo"})", 404, "-32601"},
        {Endpoint::kCommon, "m1_echo", "{}", 404, "-32601"},
        {Endpoint::kContactsPlugin, "", R"({"id":"1"})", 400, "-32600"},
        {Endpoint::kAuth, "m1_echo", R"({"type":"m1_other"})", 400, "-32600"},
        {Endpoint::kContactsPlugin, "", R"({"type":"m1_echo","action":"reply"})", 400, "-32600"},
        {Endpoint::kContactsPlugin, "", R"({"type":"m1_echo","action":7})", 400, "-32600"},
        {Endpoint::kContactsPlugin, "", R"({"type":)", 400, "-32700"},
    };
    for (const Case& c : cases) {
        auto outcome = call(c.endpoint, c.pathMethod, c.body);
        EXPECT_EQ(outcome.httpStatus, c.httpStatus) << c.body;
        EXPECT_EQ(outcome.reply["status"], c.status) << c.body;
        EXPECT_FALSE(textField(outcome.reply, "desc").empty()) << c.body;
    }
}

TEST_F(RpcTableTest, ActionMayBeLeftOut) {
    EXPECT_EQ(call(Endpoint::kContactsPlugin, "", R"({"type":"m1_echo"})").httpStatus, 200);
}

}  // namespace
}  // namespace devserver
