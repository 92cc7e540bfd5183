// A question's room on the stack, as the operator's server runs it: the
// devserver makes the question (newquestion) and its room, the handler's side
// plays through the control route, and what the server says in the room
// reaches messaging engines with the app's extensions as the room's members:
// the asker in the room live, the dispatcher who was signed out when they
// signed in again, and an expert made a member later through the room's
// history as they enter it.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "messaging/rooms/RoomOperations.h"
#include "messaging/session/AppEngineExtensions.h"
#include "messaging/system/testing/FakeSystemServices.h"
#include "messaging/testing/EngineRig.h"
#include "platform/http/HttpClient.h"
#include "tests/integration/AdminApi.h"
#include "tests/integration/EngineOnStack.h"
#include "tests/integration/StackFixture.h"
#include "tests/integration/TestUsers.h"

namespace integration {
namespace {

using namespace std::chrono_literals;
using foundation::Json;

constexpr const char* kAsker = "13800000003";
constexpr const char* kDispatcher = "13800000002";  // 王芳
constexpr const char* kLateExpert = "13800000004";  // 刘洋

Json postJson(const std::string& path, const Json& body) {
    http::HttpClient client;
    auto reply = client.perform(http::Request::post(stack().httpBase + path,
                                                    http::Body::bytes(body.dump()),
                                                    "application/json"));
    if (!reply.isOk())
        return Json();
    return Json::parse(reply->body, nullptr, false);
}

Json rest(const std::string& serviceAndMethod, Json body, const std::string& phone) {
    const Json token =
        postJson("throwbill/CXF/rest/tokenservice/qrytoken", {{"phone_no", phone}});
    body["token"] = token.value("token", "");
    body["phone_no"] = phone;
    body["user_id"] = phone;
    return postJson("throwbill/CXF/rest/" + serviceAndMethod, body);
}

Json step(const std::string& question, const std::string& name, Json extra = Json::object()) {
    extra["question_id"] = question;
    extra["step"] = name;
    return postJson("_control/question/step", extra);
}

// A seed account's terminal: an engine with the app's extensions.
class Member {
  public:
    explicit Member(std::string user)
        : user_(std::move(user)),
          services_(std::make_shared<messaging::system::testing::FakeSystemServices>()),
          extensions_(std::make_shared<messaging::AppEngineExtensions>(dependencies(services_))),
          rig_(user_, extensions_) {
        signInOnStack(rig_.services(), user_);
        rig_.services().password = stack().account(user_).password;
    }
    ~Member() { rig_.engine().disconnectXMPP(); }

    bool signIn() {
        rig_.engine().xmppInit();
        return waitUntil([&] { return rig_.engine().isXmppStatus() == 3; });
    }
    void enter(const std::string& room) { extensions_->roomOperations().joinRoom(room); }

    // The texts of the room's question rows, and their senders.
    std::vector<std::pair<std::string, std::string>> questionRows(const std::string& room) {
        std::vector<std::pair<std::string, std::string>> rows;
        rig_.store().dbQueue().inDatabase([&](store::Database& db) {
            db.query("select Message, PhoneJID from Message_Info_Table where RoomJID=? and "
                     "Style='1001';",
                     {room}, [&](const store::Row& row) {
                         rows.emplace_back(row.string(0), row.string(1));
                         return true;
                     });
        });
        return rows;
    }
    bool waitForRow(const std::string& room, const std::string& text) {
        return waitUntil([&] {
            for (const auto& [message, sender] : questionRows(room)) {
                if (message == text)
                    return true;
            }
            return false;
        });
    }
    std::string questionState(const std::string& room, const std::string& question) {
        std::string state;
        rig_.store().dbQueue().inDatabase([&](store::Database& db) {
            db.query("select TDstate from Message_List_Table where JID=? and TDbizid=?;",
                     {room, question}, [&](const store::Row& row) {
                         state = row.string(0);
                         return false;
                     });
        });
        return state;
    }

  private:
    static messaging::AppEngineExtensions::Dependencies dependencies(
        const std::shared_ptr<messaging::system::testing::FakeSystemServices>& services) {
        messaging::AppEngineExtensions::Dependencies deps;
        deps.rooms = services;
        deps.system = services;
        return deps;
    }

    std::string user_;
    std::shared_ptr<messaging::system::testing::FakeSystemServices> services_;
    std::shared_ptr<messaging::AppEngineExtensions> extensions_;
    messaging::testing::EngineRig rig_;
};

bool occupies(const std::string& room, const std::string& user) {
    return waitUntil([&] {
        const auto occupants = AdminApi(stack()).occupants(stack().roomJidOf(room));
        return occupants && std::find(occupants->begin(), occupants->end(),
                                      stack().jidOf(user)) != occupants->end();
    });
}

TEST(QuestionRoomOnStack, StepsReachMembersLiveOnTheirReturnAndThroughHistory) {
    ASSERT_TRUE(stack().hasDevserver()) << "the stack runs without its devserver";
    Member asker(kAsker);
    ASSERT_TRUE(asker.signIn());

    const Json asked = rest(
        "questionservice/newquestion",
        {{"question_content", "打印机不能用 "},
         {"question_title", ""},
         {"is_urgent", "N"},
         {"camera", Json::array({{{"type", "image"}, {"value", "http://h/a.jpg"}}})},
         {"scan_code", Json::array({{{"type", "text"}, {"value", "SN-0042"}}})}},
        kAsker);
    ASSERT_EQ(asked.value("status", ""), "0") << asked.dump();
    const std::string question = asked["question_id"];
    const std::string room = asked["td_groupid"];
    EXPECT_EQ(asked["td_dispatcher"], kDispatcher);
    // The room exists on the messaging server with its owner and dispatcher.
    const auto rooms = AdminApi(stack()).get("/kovara/rooms");
    ASSERT_TRUE(rooms.isOk());
    bool listed = false;
    for (const Json& r : rooms->json()) {
        if (r.value("jid", "") == stack().roomJidOf(room)) {
            listed = true;
            EXPECT_EQ(r["members"].value(stack().jidOf(kAsker), ""), "owner");
            EXPECT_EQ(r["members"].value(stack().jidOf(kDispatcher), ""), "member");
            EXPECT_EQ(r["persistent"], true);
        }
    }
    ASSERT_TRUE(listed) << rooms->body;

    // The asker's phone enters the new room, as it does after a submission.
    asker.enter(room);
    ASSERT_TRUE(occupies(room, kAsker));

    // Said while the asker is in the room: it arrives live.
    EXPECT_EQ(step(question, "assign", {{"expert", kDispatcher}}).value("question_status", ""), "1");
    ASSERT_TRUE(asker.waitForRow(room, "问题已分派给王芳处理"));
    EXPECT_EQ(step(question, "reply", {{"expert", kDispatcher}, {"text", "请重启打印机"}})
                  .value("question_status", ""),
              "1");
    ASSERT_TRUE(asker.waitForRow(room, "请重启打印机"));
    EXPECT_EQ(rest("questionservice/handlequestion",
                   {{"question_id", question}, {"question_operation", "5"},
                    {"question_owner_id", kAsker}},
                   kAsker)
                  .value("question_status", ""),
              "1");
    ASSERT_TRUE(asker.waitForRow(room, "李娜催单，请尽快处理"));

    // A second expert becomes a member, then asks to close.
    EXPECT_EQ(step(question, "assign", {{"expert", kLateExpert}}).value("question_status", ""), "1");
    EXPECT_EQ(step(question, "apply_close", {{"expert", kLateExpert}}).value("question_status", ""),
              "6");
    ASSERT_TRUE(asker.waitForRow(room, "已处理完毕，请确认并结案"));
    EXPECT_EQ(asker.questionState(room, question), "6");
    // The expert's reply is the expert's own message, the notices the
    // system account's for the person they name.
    for (const auto& [text, sender] : asker.questionRows(room)) {
        if (text == "请重启打印机")
            EXPECT_EQ(sender, kDispatcher);
        if (text == "李娜催单，请尽快处理")
            EXPECT_EQ(sender, kAsker);
    }

    // The dispatcher was signed out all along: everything comes on return.
    Member dispatcher(kDispatcher);
    ASSERT_TRUE(dispatcher.signIn());
    for (const char* text : {"问题已分派给王芳处理", "李娜催单，请尽快处理", "问题已分派给刘洋处理",
                             "已处理完毕，请确认并结案"})
        EXPECT_TRUE(dispatcher.waitForRow(room, text)) << text;

    // The late expert was a member only from the second assignment: what
    // came after it arrives on sign-in, what came before through the room's
    // history as the expert enters.
    Member late(kLateExpert);
    ASSERT_TRUE(late.signIn());
    EXPECT_TRUE(late.waitForRow(room, "已处理完毕，请确认并结案"));
    late.enter(room);
    for (const char* text : {"问题已分派给王芳处理", "请重启打印机", "李娜催单，请尽快处理"})
        EXPECT_TRUE(late.waitForRow(room, text)) << text;

    // The archive holds the room's messages under their speakers.
    const auto archived = AdminApi(stack()).get("/kovara/archive?user=" + stack().jidOf(kDispatcher));
    ASSERT_TRUE(archived.isOk());
    bool reply = false;
    for (const Json& record : archived->json())
        reply = reply || (record.value("to", "") == stack().roomJidOf(room) &&
                          record.value("body", "").ends_with("|||text=请重启打印机"));
    EXPECT_TRUE(reply) << archived->body;
}

}  // namespace
}  // namespace integration
