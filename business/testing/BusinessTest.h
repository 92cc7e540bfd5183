#pragma once
// What the business screens' tests run in: a virtual clock and a 320 x 568
// screen, a real message store, the user 13800000001 signed in, recorded
// prompts, the app's pictures, and a fake of the server calls that answers
// when the test says.

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "business/BusinessServer.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/testing/UiTestEnvironment.h"
#include "store/messages/testing/MessageStoreTest.h"

namespace business::testing {

// Records each call; answers the oldest open one of a method when the test
// calls answer().
class FakeBusinessServer : public BusinessServer {
  public:
    struct Sent {
        std::string method;
        foundation::Json fields;
        Reply reply;
    };
    void call(Call call, foundation::Json fields, Reply reply) override {
        calls.push_back({methodName(call), std::move(fields), std::move(reply)});
    }
    bool answer(const std::string& method, const foundation::Json& reply,
                const foundation::Status& error = foundation::Status::ok()) {
        for (auto& sent : calls) {
            if (sent.method == method && sent.reply) {
                auto block = std::move(sent.reply);
                sent.reply = nullptr;
                block(reply, error);
                return true;
            }
        }
        return false;
    }
    std::vector<foundation::Json> fieldsOf(const std::string& method) const {
        std::vector<foundation::Json> out;
        for (const auto& sent : calls)
            if (sent.method == method)
                out.push_back(sent.fields);
        return out;
    }
    std::deque<Sent> calls;
};

class BusinessTest : public MessageStoreTest {
  protected:
    BusinessTest() {
        env.app().setUserPrompts(prompts);
        const auto resources = std::filesystem::path(APP_SOURCE_DIR) / "shell/resources";
        media::ImageResources::shared().reset(resources / "images", 2);
    }
    ~BusinessTest() override { media::ImageResources::shared().reset({}, 1); }

    MySingleton& app() { return env.app(); }

    foundation::NotificationCenter center;
    ui::testing::UiTestEnvironment ui;
    std::shared_ptr<RecordingUserPrompts> prompts = std::make_shared<RecordingUserPrompts>();
    std::shared_ptr<FakeBusinessServer> fake = std::make_shared<FakeBusinessServer>();
};

}  // namespace business::testing
