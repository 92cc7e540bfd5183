#pragma once
// The question on the stack as the integration tests drive it: the asker's
// question through the server client, and the handler's steps through the
// stack's step route (王芳, 13800000002, as the expert).

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "net/JsonRpcMethods.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/RunLoop.h"
#include "platform/http/HttpClient.h"
#include "tests/integration/StackControl.h"
#include "tests/integration/StackFixture.h"

namespace integration::questionsteps {

inline const std::string kAsker = "13800000003";   // 李娜
inline const std::string kExpert = "13800000002";  // 王芳

// The handler's side: one step of the question on the stack.
inline foundation::Json step(const std::string& questionId, const std::string& name,
                             const std::string& text = "") {
    foundation::Json body = {{"question_id", questionId}, {"step", name}, {"expert", kExpert}};
    if (!text.empty())
        body["text"] = text;
    http::HttpClient client;
    auto reply = client.perform(
        withControlSecret(http::Request::post(stack().httpBase + "_control/question/step",
                                              http::Body::bytes(body.dump()), "application/json")));
    if (!reply.isOk() || !reply->isSuccess())
        return foundation::Json();
    return foundation::Json::parse(reply->body, nullptr, false);
}

// Only for checking that nothing more happens: every other wait is for a condition.
inline void settleFor(double seconds) {
    foundation::RunLoop::main().runUntil(
        [] { return false; }, std::chrono::milliseconds(static_cast<int>(seconds * 1000)));
}

struct Asked {
    std::string id;
    std::string room;
};

// A question without attachments, asked by the signed-in user.
inline Asked ask(const std::string& text) {
    Asked asked;
    bool done = false;
    JsonRpcMethods::instance().TDJsonAskQuestion(
        {{"question_content", text}, {"camera", foundation::Json::array()},
         {"voices", foundation::Json::array()}, {"scan_code", foundation::Json::array()},
         {"is_urgent", "N"}},
        [&](const foundation::Json& reply, const foundation::Status& error) {
            EXPECT_TRUE(error.isOk()) << error.message();
            EXPECT_EQ(foundation::jsonMemberTextOr(reply, "status", ""), "0") << reply.dump();
            asked.id = foundation::jsonMemberTextOr(reply, "question_id", "");
            asked.room = foundation::jsonMemberTextOr(reply, "td_groupid", "");
            done = true;
        });
    EXPECT_TRUE(waitUntil([&] { return done; }));
    return asked;
}

}  // namespace integration::questionsteps
