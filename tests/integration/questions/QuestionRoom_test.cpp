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

#include "platform/foundation/Date.h"
#include "platform/foundation/DateFormatter.h"
#include "tests/integration/questions/WorkRoomMember.h"

namespace integration {
namespace {

using namespace std::chrono_literals;
using foundation::Json;

constexpr const char* kAsker = "13800000003";
constexpr const char* kDispatcher = "13800000002";  // 王芳
constexpr const char* kLateExpert = "13800000004";  // 刘洋

Json step(const std::string& question, const std::string& name, Json extra = Json::object()) {
    extra["question_id"] = question;
    extra["step"] = name;
    return postJson("_control/question/step", extra);
}

// A seed account's terminal, reading its question rows.
class Member : public WorkRoomMember {
  public:
    using WorkRoomMember::WorkRoomMember;

    // The texts of the room's question rows, and their senders.
    std::vector<std::pair<std::string, std::string>> questionRows(const std::string& room) {
        std::vector<std::pair<std::string, std::string>> rows;
        rig().store().dbQueue().inDatabase([&](store::Database& db) {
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
    // The stored time of the question row holding `text`, empty when none.
    std::string rowDate(const std::string& room, const std::string& text) {
        std::string date;
        rig().store().dbQueue().inDatabase([&](store::Database& db) {
            db.query("select Date from Message_Info_Table where RoomJID=? and Style='1001' and "
                     "Message=?;",
                     {room, text}, [&](const store::Row& row) {
                         date = row.string(0);
                         return false;
                     });
        });
        return date;
    }
    // The user's own words in the question's room, as the chat sends them.
    void say(const std::string& room, const std::string& question, const std::string& id,
             const std::string& text) {
        const std::string body = "m1_extend_msg@@@kovara-vesko@@@v1.0|||type=1001|||subtype=1|||"
                                 "bizid=" + question + "|||text=" + text;
        ASSERT_EQ(rig().storeOwnMessage(id, room, body, "room"), 0);
        rig().engine().addIDInWaitSendArray(id);
        rig().engine().sendMessageTo(room, body, id, "room");
    }
    std::string questionState(const std::string& room, const std::string& question) {
        std::string state;
        rig().store().dbQueue().inDatabase([&](store::Database& db) {
            db.query("select TDstate from Message_List_Table where JID=? and TDbizid=?;",
                     {room, question}, [&](const store::Row& row) {
                         state = row.string(0);
                         return false;
                     });
        });
        return state;
    }
};

// Whether the messaging server's archive holds a message of `user` to
// `room` whose body ends with `tail`: the room carried it.
bool archived(const std::string& user, const std::string& room, const std::string& tail) {
    const auto records = AdminApi(stack()).get("/kovara/archive?user=" + stack().jidOf(user));
    if (!records.isOk())
        return false;
    for (const Json& record : records->json())
        if (record.value("to", "") == stack().roomJidOf(room) &&
            record.value("body", "").ends_with(tail))
            return true;
    return false;
}

// The phone's time text of a moment `seconds` from now.
std::string localTimeIn(double seconds) {
    const auto at = foundation::Date::fromSecondsSince1970(
        foundation::Date::now().secondsSince1970() + seconds);
    return foundation::formatDate(at, "yyyy-MM-dd HH:mm:ss");
}

TEST(QuestionRoomOnStack, StepsReachMembersLiveOnTheirReturnAndThroughHistory) {
    ASSERT_TRUE(stack().hasDevserver()) << "the stack runs without its devserver";
    // A phone neither on China time (the server's stamps) nor on UTC (the
    // XMPP server's own): a stamp read in the wrong zone shows.
    foundation::ScopedLocalTimeZone zone("America/New_York");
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
    const Json record = roomRecord(room);
    ASSERT_TRUE(record.is_object()) << room;
    EXPECT_EQ(record["members"].value(stack().jidOf(kAsker), ""), "owner");
    EXPECT_EQ(record["members"].value(stack().jidOf(kDispatcher), ""), "member");
    EXPECT_EQ(record["persistent"], true);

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
    // The asker's own words in the room, racing the next step: the room may
    // carry them before, after or while the operator adds the next expert.
    asker.say(room, question, "asker-words-1", "型号是HP M1005");

    // A second expert becomes a member, then asks to close.
    EXPECT_EQ(step(question, "assign", {{"expert", kLateExpert}}).value("question_status", ""), "1");
    ASSERT_TRUE(waitUntil([&] { return archived(kAsker, room, "|||text=型号是HP M1005"); }));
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

    // The dispatcher was signed out all along: everything comes on return,
    // when the app enters the rooms its room list names.
    Member dispatcher(kDispatcher);
    ASSERT_TRUE(dispatcher.signIn());
    dispatcher.enter(room);
    for (const char* text : {"问题已分派给王芳处理", "李娜催单，请尽快处理", "型号是HP M1005",
                             "问题已分派给刘洋处理", "已处理完毕，请确认并结案"})
        EXPECT_TRUE(dispatcher.waitForRow(room, text)) << text;

    // The late expert was a member only from the second assignment: what
    // came after it and what came before arrive as the app enters the room
    // its room list names, through the room's history.
    Member late(kLateExpert);
    ASSERT_TRUE(late.signIn());
    late.enter(room);
    EXPECT_TRUE(late.waitForRow(room, "已处理完毕，请确认并结案"));
    for (const char* text : {"问题已分派给王芳处理", "请重启打印机", "李娜催单，请尽快处理",
                             "型号是HP M1005"})
        EXPECT_TRUE(late.waitForRow(room, text)) << text;
    // However the words raced the assignment, each member keeps them once.
    for (Member* member : {&dispatcher, &late}) {
        const auto rows = member->questionRows(room);
        EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                                [](const auto& row) { return row.first == "型号是HP M1005"; }),
                  1);
    }

    // Every member keeps every row at the time it was said, in the phone's
    // zone: the asker's words among the notices, not hours before them.
    // The texts order like the times: a time read in the wrong zone is hours away.
    const std::string earliest = localTimeIn(-600), latest = localTimeIn(60);
    const std::vector<std::pair<Member*, std::vector<const char*>>> kept = {
        {&asker, {"问题已分派给王芳处理", "李娜催单，请尽快处理", "已处理完毕，请确认并结案"}},
        {&dispatcher,
         {"问题已分派给王芳处理", "李娜催单，请尽快处理", "型号是HP M1005", "已处理完毕，请确认并结案"}},
        {&late, {"问题已分派给王芳处理", "型号是HP M1005", "已处理完毕，请确认并结案"}}};
    for (const auto& [member, texts] : kept) {
        for (const char* text : texts) {
            const std::string date = member->rowDate(room, text);
            EXPECT_TRUE(date >= earliest && date <= latest)
                << text << " at " << date << ", not within " << earliest << " .. " << latest;
        }
    }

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
