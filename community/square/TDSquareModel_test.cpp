/*
 * Checks the list model against a fake forum that holds every call until the test answers it, so a
 * request can be examined before its reply has any effect. The tests cover the fields sent, how
 * pages and rows move through a run of replies, the read marks, and which costs are charged. Most
 * are tables of cases walked in a loop.
 */
#include "community/square/TDSquareModel.h"

#include <gtest/gtest.h>

#include "community/testing/FakeCommunityServer.h"

namespace community {
namespace {

using foundation::Json;
using foundation::Status;
using testing::FakeCommunityServer;

// Rows that differ only in their id, all unread and with the same cost, so a later change to one
// of them stands out.
Json rows(std::initializer_list<const char*> ids) {
    Json list = Json::array();
    for (const char* id : ids)
        list.push_back({{"QUESTION_ID", id}, {"TYPE", "2"}, {"READ_RECODE", "0"}, {"READ_COST", "5"}});
    return list;
}

class SquareModelTest : public ::testing::Test {
  protected:
    // Unanswered calls hold the model that holds the server.
    ~SquareModelTest() override { server->calls.clear(); }
    // Declared before the model, whose initializer passes it on; members are built in this order.
    std::shared_ptr<FakeCommunityServer> server = std::make_shared<FakeCommunityServer>();
    std::shared_ptr<TDSquareModel> model = std::make_shared<TDSquareModel>(server, "13800000001");
    std::vector<std::string> ids() {
        std::vector<std::string> out;
        for (const Json& row : model->squareMessArr())
            out.push_back(row["QUESTION_ID"]);
        return out;
    }
};

TEST_F(SquareModelTest, RequestsNameTheirListAndPage) {
    struct Case {
        TDSquareModel::List list;
        bool more;
        const char* text;
        Json fields;
    } cases[] = {
        {TDSquareModel::List::kLatest, false, "", {{"start", "1"}, {"row", "10"}, {"type", "0"}}},
        {TDSquareModel::List::kHottest, false, "", {{"start", "1"}, {"row", "10"}, {"type", "1"}}},
        {TDSquareModel::List::kSearch, false, "环路", {{"start", "1"}, {"row", "10"}, {"ques_desc", "环路"}}},
        {TDSquareModel::List::kSearch, false, "", {{"start", "1"}, {"row", "10"}}},
        // A "more" before any refresh asks for page 1.
        {TDSquareModel::List::kLatest, true, "", {{"start", "1"}, {"row", "10"}, {"type", "0"}}},
    };
    for (const Case& c : cases) {
        // A new model for each case starts with no page asked for. With a shared one, the last
        // case's "more" would follow a refresh and ask for page 2.
        auto fresh = std::make_shared<TDSquareModel>(server, "13800000001");
        // These calls stay unanswered, and a null block is allowed; last() picks out the newest of
        // them.
        fresh->load(c.list, c.more, c.text, nullptr);
        Json expected = c.fields;
        expected["phone_no"] = "13800000001";
        EXPECT_EQ(server->last().op, net::RestOp::kSquareMessList);
        EXPECT_EQ(server->last().fields, expected) << expected.dump();
    }
}

// An empty "more" asks for the same page again; a failed one keeps the number
// it asked for, so the next asks for the page after it.
TEST_F(SquareModelTest, PagesAppendAndStepBackOnlyWhenAMoreFindsNothing) {
    struct Step {
        bool more;
        Json reply;
        Status error;
        const char* start;                 // asked for
        std::int64_t pageAfter;
        std::vector<std::string> rowsAfter;
    } steps[] = {
        {false, {{"status", "0"}, {"que_list", rows({"a", "b"})}}, {}, "1", 1, {"a", "b"}},
        {true, {{"status", "0"}, {"que_list", rows({"c"})}}, {}, "2", 2, {"a", "b", "c"}},
        {true, {{"status", "0"}, {"que_list", Json::array()}}, {}, "3", 2, {"a", "b", "c"}},
        {true, Json(), Status::error("offline"), "3", 3, {"a", "b", "c"}},
        {true, {{"status", "1"}, {"desc", "忙"}}, {}, "4", 4, {"a", "b", "c"}},
        {true, {{"status", "0"}, {"que_list", rows({"d"})}}, {}, "5", 5, {"a", "b", "c", "d"}},
        {false, {{"status", "0"}}, {}, "1", 1, {}},  // a refresh without rows empties
    };
    // All steps share one model, so their order matters. The third asks for page 3, finds nothing
    // and returns to 2; the fourth asks for 3 again, fails and stays there, so the fifth asks for
    // 4.
    for (const Step& s : steps) {
        // Empty until the block runs, which tells a block that was never called from one called
        // with success.
        std::optional<Status> done;
        model->load(TDSquareModel::List::kLatest, s.more, "", [&](const Status& e) { done = e; });
        EXPECT_EQ(server->last().fields["start"], s.start);
        server->answer(s.reply, s.error);
        ASSERT_TRUE(done.has_value());
        // The block gets the transport's status, not the forum's verdict: the reply with status
        // "1" leaves the rows alone yet still reports ok here.
        EXPECT_EQ(done->isOk(), s.error.isOk());
        EXPECT_EQ(model->squarePage(), s.pageAfter) << s.reply.dump();
        EXPECT_EQ(ids(), s.rowsAfter) << s.reply.dump();
    }
}

TEST_F(SquareModelTest, ReadMarksChangeOneRowOnACopy) {
    model->refreshSquareLatestTrendsDataAndJsonCallback(nullptr);
    server->answerOk({{"que_list", rows({"a", "b", "c", "d"})}});
    // Only compared, never read through, after the update. The old storage is still alive while
    // the copy is made, so the two addresses must differ.
    const Json* before = model->squareMessArr().data();
    model->updateSquareAessArrByInteger(3);
    EXPECT_NE(model->squareMessArr().data(), before);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(model->squareMessArr()[i]["READ_RECODE"], i == 3 ? "1" : "0");
    // There are four rows, so index 3 is the last valid one.
    model->updateSquareAessArrByInteger(9);  // outside: nothing
    EXPECT_TRUE(model->markReadByQuestionId("a"));
    EXPECT_FALSE(model->markReadByQuestionId("z"));
    EXPECT_EQ(model->squareMessArr()[0]["READ_RECODE"], "1");
    EXPECT_EQ(model->squareMessArr()[1]["READ_RECODE"], "0");
}

TEST_F(SquareModelTest, OnlyPlainPositiveCostsAreCharged) {
    // The refused costs cover a sign, a fraction, zero, an empty text and seven digits, one more
    // than the limit. "05" shows that the leading zero is dropped before the minus sign is added.
    struct Case {
        const char* cost;
        const char* num;  // nullptr: nothing sent
    } cases[] = {{"5", "-5"}, {"12", "-12"}, {"05", "-5"}, {"-5", nullptr}, {"5.5", nullptr},
                 {"0", nullptr}, {"", nullptr}, {"1234567", nullptr}};
    for (const Case& c : cases) {
        // Drops the previous case's unanswered call, so the counts below belong to this cost
        // alone.
        server->calls.clear();
        bool refused = false;
        // The block refers to a local of this pass, so a held call must not be answered once the
        // pass is over. A refusal comes back at once, without the server.
        model->updateECoinByCostInfo({{"READ_COST", c.cost}, {"QUESTION_ID", "SQ1"}},
                                     [&](const Json&, const Status& e) { refused = !e.isOk(); });
        if (!c.num) {
            EXPECT_TRUE(server->calls.empty()) << c.cost;
            EXPECT_TRUE(refused) << c.cost;
            continue;
        }
        ASSERT_EQ(server->calls.size(), 1u);
        EXPECT_EQ(server->last().op, net::RestOp::kECoinUpdate);
        EXPECT_EQ(server->last().fields,
                  (Json{{"type", "8"}, {"num", c.num}, {"theme_id", "SQ1"}, {"phone_no", "13800000001"}}));
    }
}

}  // namespace
}  // namespace community
