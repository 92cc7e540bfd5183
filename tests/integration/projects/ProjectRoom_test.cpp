// A project circle's room on the stack, as the operator's server runs it: the
// devserver makes the seeded circles' rooms on the first project call, the
// project office's side plays through the control routes, a member moves a
// task through the business service, and every step said in the room reaches
// the engines of two members as the project-flow row its card draws, the
// project's end included.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "tests/integration/questions/WorkRoomMember.h"

namespace integration {
namespace {

using foundation::Json;

constexpr const char* kCreator = "13800000001";
constexpr const char* kMember = "13800000002";

Json business(const std::string& method, Json body, const std::string& phone) {
    return rest("businessService/" + method, std::move(body), phone);
}

// (subtype, state, message) of a stored project-flow row.
using FlowRow = std::tuple<std::string, std::string, std::string>;

class Member : public WorkRoomMember {
  public:
    using WorkRoomMember::WorkRoomMember;

    std::vector<FlowRow> flowRows(const std::string& room) {
        std::vector<FlowRow> rows;
        rig().store().dbQueue().inDatabase([&](store::Database& db) {
            db.query(
                "select TDsubtype, TDstate, Message from Message_Info_Table where "
                "RoomJID=? and Style='1006';",
                {room}, [&](const store::Row& row) {
                    rows.emplace_back(row.string(0), row.string(1), row.string(2));
                    return true;
                });
        });
        return rows;
    }
    // Waits for the row; on failure, says which rows came.
    ::testing::AssertionResult waitForRow(const std::string& room, const FlowRow& wanted) {
        if (waitUntil([&] {
                const auto rows = flowRows(room);
                return std::find(rows.begin(), rows.end(), wanted) != rows.end();
            }))
            return ::testing::AssertionSuccess();
        auto failure = ::testing::AssertionFailure() << "rows:";
        for (const auto& [subtype, state, message] : flowRows(room))
            failure << " [" << subtype << "/" << state << " " << message << "]";
        return failure;
    }
};

TEST(ProjectRoomOnStack, EveryStepReachesBothMembersAsItsRow) {
    ASSERT_TRUE(stack().hasDevserver()) << "the stack runs without its devserver";
    ASSERT_EQ(postJson("_control/reset", Json::object()).value("status", ""), "0");

    const Json list = business("getProjectList", Json::object(), kMember);
    ASSERT_EQ(list.value("STATUS", ""), "0") << list.dump();
    ASSERT_FALSE(list["PROJECTLIST"].empty());
    const std::string room = list["PROJECTLIST"][0]["GROUP_ID"];
    const std::string circle = list["PROJECTLIST"][0]["CIRCLE_ID"];
    ASSERT_TRUE(room.starts_with("dorva_5_p1_")) << room;

    // The room exists on the messaging server with its owner and staff.
    const Json record = roomRecord(room);
    ASSERT_TRUE(record.is_object()) << room;
    EXPECT_EQ(record["members"].value(stack().jidOf(kCreator), ""), "owner");
    EXPECT_EQ(record["members"].value(stack().jidOf(kMember), ""), "member");

    Member creator(kCreator);
    Member member(kMember);
    ASSERT_TRUE(creator.signIn());
    ASSERT_TRUE(member.signIn());
    creator.enter(room);
    member.enter(room);
    ASSERT_TRUE(occupies(room, kCreator));
    ASSERT_TRUE(occupies(room, kMember));

    // A task assigned by the office, received by the member.
    const Json task = postJson("_control/project/task", {{"circle_id", circle},
                                                         {"receivers", Json::array({kMember})},
                                                         {"desc", "安装核心交换机"},
                                                         {"limit_time", "2027-02-01 18:00:00"}});
    ASSERT_EQ(task.value("status", ""), "0") << task.dump();
    const FlowRow assigned{"2", "9", "安装核心交换机"};
    EXPECT_TRUE(creator.waitForRow(room, assigned));
    EXPECT_TRUE(member.waitForRow(room, assigned));

    const Json received = business(
        "operateTask",
        {{"task_id", task["task_id"]}, {"pro_circle_id", circle}, {"oper_type", "1"}}, kMember);
    ASSERT_EQ(received.value("STATUS", ""), "0") << received.dump();
    const FlowRow receipt{"2", "10", "王芳已接收任务：安装核心交换机"};
    EXPECT_TRUE(creator.waitForRow(room, receipt));
    EXPECT_TRUE(member.waitForRow(room, receipt));

    // A business stage, drawn as the stage row.
    ASSERT_EQ(postJson("_control/project/stage", {{"circle_id", circle}, {"stage", "3"}})
                  .value("status", ""),
              "0");
    const FlowRow stage{"6", "3", "项目进入发货阶段"};
    EXPECT_TRUE(creator.waitForRow(room, stage));
    EXPECT_TRUE(member.waitForRow(room, stage));

    // Closed, rated by the creator: the end reaches both rooms.
    ASSERT_EQ(postJson("_control/project/state", {{"circle_id", circle}, {"state", "3"}})
                  .value("status", ""),
              "0");
    const Json rated = business("applyClosureAndClosure",
                                {{"oper_type", "4"},
                                 {"com_level", "5"},
                                 {"business_id", "B1"},
                                 {"pro_circle_id", circle},
                                 {"question_id", "Q0"}},
                                kCreator);
    ASSERT_EQ(rated.value("STATUS", ""), "0") << rated.dump();
    const std::string name = list["PROJECTLIST"][0]["CIRCLE_NAME"];
    const FlowRow ended{"1", "2", name + "已完成评价，项目结束"};
    EXPECT_TRUE(creator.waitForRow(room, ended));
    EXPECT_TRUE(member.waitForRow(room, ended));
}

}  // namespace
}  // namespace integration
