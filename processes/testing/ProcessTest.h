#pragma once
// What the short-process screens' tests run in: a virtual clock and a 320 x
// 568 screen, a real message store, the user 13800000003 signed in,
// recorded prompts, the app's pictures, and fakes of the server calls that
// answer when the test says.

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/testing/RecordedCalls.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/testing/UiTestEnvironment.h"
#include "processes/ProcessServer.h"
#include "processes/found/TDFoundViewController.h"
#include "store/messages/testing/MessageStoreTest.h"

namespace processes::testing {

inline constexpr const char* kSubmitter = "13800000003";

class FakeFoundServer : public FoundServer {
  public:
    void projectList(Reply reply) override {
        if (held)
            pending = std::move(reply);  // the server is silent
        else
            reply(this->reply, error);
    }
    foundation::Json reply = {{"STATUS", "0"}, {"PROJECTLIST", foundation::Json::array()}};
    bool held = false;
    Reply pending;
    foundation::Status error;
};

// Records each call; answers it at once with the canned reply of its method
// when there is one, else when the test calls answer().
class FakeProcessServer : public ProcessServer, public RecordedCalls {
  public:
    using Reply = ProcessServer::Reply;
    void catalogue(Reply r) override { record("findAllCatAndSp", {}, std::move(r)); }
    void updateFavourite(const std::string& id, const std::string& op, Reply r) override {
        record("favOper", {{"sp_id", id}, {"fav_oper", op}}, std::move(r));
    }
    void processConfig(const std::string& id, Reply r) override {
        record("querySpConfig", {{"sp_id", id}}, std::move(r));
    }
    void myProcesses(const std::string& page, const std::string& tag, Reply r) override {
        record("queryMySpInfoList", {{"page_no", page}, {"sp_tag", tag}}, std::move(r));
    }
    void processDetail(const std::string& sid, Reply r) override {
        record("querySpInfo", {{"sid", sid}}, std::move(r));
    }
    void retreat(const std::string& sid, const std::string& reason, Reply r) override {
        record("retreatSpInfo", {{"sid", sid}, {"retreat_content", reason}}, std::move(r));
    }
    void endProcess(const std::string& sid, const std::string& level, const std::string& user,
                    const std::string& score, Reply r) override {
        record("endSpInfo", {{"sid", sid}, {"estimate_level", level}, {"rate_user", user}, {"score", score}},
               std::move(r));
    }
    void urge(const std::string& sid, const std::string& mobile, Reply r) override {
        record("urgeSpInfo", {{"sid", sid}, {"user_id", mobile}}, std::move(r));
    }
    void evaluationLevels(const foundation::Json& query, Reply r) override {
        record("queryEvaluationInfo", query, std::move(r));
    }
    void flowTrack(const std::string& sid, Reply r) override {
        record("queryShortFlowTrack", {{"sid", sid}}, std::move(r));
    }
};

class ProcessTest : public MessageStoreTest {
  protected:
    ProcessTest() {
        env.app().setUserMobile(kSubmitter);
        env.app().setUserPrompts(prompts);
        const auto resources = std::filesystem::path(APP_SOURCE_DIR) / "shell/resources";
        media::ImageResources::shared().reset(resources / "images", 2);
    }
    ~ProcessTest() override { media::ImageResources::shared().reset({}, 1); }

    MySingleton& app() { return env.app(); }

    // The flags of business mode, the leader and the expert administrator.
    void setMode(bool business, bool leader, bool admin) {
        auto& d = env.defaults();
        d.set("vokt_user_isCustomerCity", std::string(business ? "0" : "1"));
        d.set("vokt_user_isAddBusiness", std::string(business ? "1" : "0"));
        d.set("vokt_user_isLeader", std::string(leader ? "1" : "0"));
        d.set("Expert_User_Role_IsAdmin", std::string(admin ? "1" : "0"));
    }
    // A room's conversation row with `look` unread.
    void seedUnread(const std::string& jid, int look) {
        if (store->updateMEssageListForPhoneIdLook("room", jid, std::to_string(look)) > 0 &&
            store->GetOneQueListInfoByJID(jid).mLook.value_or("") == std::to_string(look))
            return;
        store->insertMessageListandMode(std::string("room"), jid, std::string("流程"),
                                        std::string("消息"), std::string("2026-12-13 09:00:00"),
                                        std::to_string(look), std::string("1"), std::string("0"));
    }

    // The centre outlives the windows, which hold the screens that observe it.
    foundation::NotificationCenter center;
    ui::testing::UiTestEnvironment ui;
    std::shared_ptr<RecordingUserPrompts> prompts = std::make_shared<RecordingUserPrompts>();
    std::shared_ptr<FakeFoundServer> foundServer = std::make_shared<FakeFoundServer>();
    std::shared_ptr<FakeProcessServer> server = std::make_shared<FakeProcessServer>();
};

}  // namespace processes::testing
