// One statistics request at a time: the newest reply is applied, a late
// answer to an earlier request and one to a closed screen are dropped, and a
// failure goes to the hint.

#include "home/UnitFiguresRequest.h"

#include <gtest/gtest.h>

#include "home/testing/HomeTest.h"

namespace home {
namespace {

using foundation::Json;

Json satisfaction(int total) {
    return {{"status", "0"},
            {"result", Json::array({{{"unitName", "北京分公司"},
                                     {"unitID", "1"},
                                     {"q_num", total},
                                     {"q_stat", 0.5}}})},
            {"total", total},
            {"sat", 0.5},
            {"end", "2026-12-12"}};
}

class UnitFigures : public testing::HomeTest {};

TEST_F(UnitFigures, OnlyTheNewestLivingRequestIsApplied) {
    std::vector<std::string> applied;
    auto request = std::make_unique<UnitFiguresRequest>();
    auto apply = [&](const StatReply& reply) { applied.push_back(reply.total); };
    request->send(context(), 1, "0", Json(), apply);
    request->send(context(), 1, "1", Json(), apply);
    request->send(context(), 9, "1", Json(), apply);  // no such kind: nothing sent
    ASSERT_EQ(server->requests.size(), 2u);
    EXPECT_EQ(request->sent(), 2u);
    EXPECT_EQ(server->requests[1].offsetDay, "1");

    server->answer(1, satisfaction(5));
    server->answer(0, satisfaction(50));  // late, for the earlier choice
    EXPECT_EQ(applied, std::vector<std::string>{"5"});

    request->send(context(), 1, "7", Json(), apply);
    server->answer(2, {{"status", "1"}, {"desc", "无权限"}});
    EXPECT_EQ(hints, std::vector<std::string>{"无权限"});

    request->send(context(), 1, "7", Json(), apply);
    request.reset();  // the screen closed
    server->answer(3, satisfaction(7));
    EXPECT_EQ(applied.size(), 1u);
}

}  // namespace
}  // namespace home
