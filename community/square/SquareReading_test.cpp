/*
 * Drives the paid reading sequence step by step against a fake server that holds each call until
 * the case answers it. The fixture loads four rows into a real model, and the cases tap and
 * confirm as a user would. Results are read from the host's log, the calls still waiting at the
 * server, the rows of the model and the stored defaults. Because replies come only on demand, a
 * case can stop between the balance query and the charge and look at the state there.
 */
#include "community/square/SquareReading.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "community/testing/FakeCommunityServer.h"
#include "platform/foundation/TemporaryDirectory.h"
#include "platform/foundation/UserDefaults.h"

namespace community {
namespace {

using foundation::Json;
using foundation::Status;
using testing::FakeCommunityServer;

// Keeps what the user would see in one log, in order, so a case can compare the whole sequence or
// just its last entry. The waiting counter is back at 0 only when each start was matched by an
// end. Removing the panel leaves no trace in the log.
struct RecordingHost : SquareReadingHost {
    void showPaidPanel(const std::string& cost) override { log.push_back("panel " + cost); }
    void removePaidPanel() override {}
    void waitingStart() override { ++waiting; }
    void waitingEnd() override { --waiting; }
    void alert(const std::string& message) override { log.push_back("alert " + message); }
    void toast(const std::string& text) override { log.push_back("toast " + text); }
    void openDetail(const std::string& id) override { log.push_back("open " + id); }
    std::vector<std::string> log;
    int waiting = 0;
};

class SquareReadingTest : public ::testing::Test {
  protected:
    // Unanswered calls hold the model that holds the server.
    ~SquareReadingTest() override { server->calls.clear(); }
    // The refresh has to be sent first, for the answer needs a call to go to. Row 1, SQ1, is the
    // only one that leads to the panel; rows 0, 2 and 3 each break one condition: TYPE,
    // READ_RECODE and a whole cost.
    void SetUp() override {
        model->refreshSquareLatestTrendsDataAndJsonCallback(nullptr);
        server->answerOk({{"que_list",
                           Json::array({{{"QUESTION_ID", "SQ2"}, {"TYPE", "1"}, {"READ_RECODE", "0"}},
                                        {{"QUESTION_ID", "SQ1"}, {"TYPE", "2"}, {"READ_RECODE", "0"},
                                         {"READ_COST", "5"}},
                                        {{"QUESTION_ID", "SQ3"}, {"TYPE", "2"}, {"READ_RECODE", "1"},
                                         {"READ_COST", "5"}},
                                        {{"QUESTION_ID", "SQ4"}, {"TYPE", "2"}, {"READ_RECODE", "0"},
                                         {"READ_COST", "5.5"}}})}});
    }
    // Taps SQ1, confirms and answers the balance query with `balance`.
    void payWithBalance(const char* balance) {
        // With "100" against SQ1's cost of 5 the charge is sent at once, so on return it is the
        // one call waiting for an answer.
        reading->selectRow(1);
        reading->clickBeSure();
        server->answerOk({{"dorvi_count", balance}});
    }

    // Members are built in this order and destroyed in reverse: the directory must exist before
    // the defaults file in it, and the reading needs all the others.
    foundation::testing::TemporaryDirectory dir;
    foundation::UserDefaults defaults{dir.path() / "defaults.plist"};
    std::shared_ptr<FakeCommunityServer> server = std::make_shared<FakeCommunityServer>();
    std::shared_ptr<TDSquareModel> model = std::make_shared<TDSquareModel>(server, "13800000001");
    // The fixture has to hold the host, as the reading keeps only a weak pointer and would do
    // nothing once it expired.
    std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
    std::shared_ptr<SquareReading> reading =
        std::make_shared<SquareReading>(model, server, defaults, host);
};

TEST_F(SquareReadingTest, OnlyUnreadFeaturedQuestionsAskToPay) {
    reading->selectRow(0);  // ordinary
    reading->selectRow(2);  // featured, read
    reading->selectRow(3);  // featured, a cost that is no whole number
    reading->selectRow(1);
    EXPECT_EQ(host->log, (std::vector<std::string>{"open SQ2", "open SQ3", "alert 阅读费用有误",
                                                   "panel 5"}));
    reading->clickCancel();
    // Neither opening, refusing a cost, showing the panel nor cancelling sends a request.
    EXPECT_TRUE(server->calls.empty());
}

// SQ1 costs 5, so "5" is the lowest balance that passes. The number 120 shows that a balance
// needn't be text, and "很多" is read as 0 and so refused as too low.
TEST_F(SquareReadingTest, BalanceDecidesWhetherToCharge) {
    struct Case {
        Json balanceReply;
        Status error;
        bool charged;
        const char* shown;
    } cases[] = {
        {{{"status", "0"}, {"dorvi_count", "5"}}, {}, true, nullptr},
        {{{"status", "0"}, {"dorvi_count", 120}}, {}, true, nullptr},
        {{{"status", "0"}, {"dorvi_count", "4"}}, {}, false, "alert e币余额不足"},
        {{{"status", "0"}, {"dorvi_count", "很多"}}, {}, false, "alert e币余额不足"},
        {{{"status", "1"}}, {}, false, "alert e币查询失败"},
        {Json(), Status::error("offline"), false, "alert e币查询失败"},
    };
    for (const Case& c : cases) {
        host->log.clear();
        // A charged case ends with its charge unanswered and the waiting counter at 1, so both are
        // reset for the next one.
        host->waiting = 0;
        server->calls.clear();
        reading->selectRow(1);
        reading->clickBeSure();
        server->answer(c.balanceReply, c.error);
        EXPECT_EQ(!server->calls.empty() && server->last().op == net::RestOp::kECoinUpdate, c.charged)
            << c.balanceReply.dump();
        if (c.shown) {
            EXPECT_EQ(host->log.back(), c.shown);
            EXPECT_EQ(host->waiting, 0);
        }
        server->calls.clear();
        // The old sequence is still charging and would ignore further taps; the next case needs a
        // fresh one.
        if (c.charged)
            reading = std::make_shared<SquareReading>(model, server, defaults, host);
    }
}

TEST_F(SquareReadingTest, APaidQuestionOpensAndItsRowIsKept) {
    // Copied before paying, because the model's own row turns to READ_RECODE "1" afterwards, while
    // the stored one must keep "0".
    const Json paidRow = model->squareMessArr()[1];
    payWithBalance("100");
    // The charge is sent as a change of the balance: a cost of 5 becomes "-5".
    EXPECT_EQ(server->last().fields["num"], "-5");
    server->answerOk();
    EXPECT_EQ(host->log.back(), "open SQ1");
    EXPECT_EQ(host->waiting, 0);
    // The row as the list held it when it was paid for.
    EXPECT_EQ(defaults.array(kPaidReadingsKey), Json::array({paidRow}));
    EXPECT_EQ(paidQuestionIds(defaults), std::vector<std::string>{"SQ1"});
    EXPECT_EQ(model->squareMessArr()[1]["READ_RECODE"], "1");

    // A list showing the same row marks it read when it comes on screen.
    auto same = std::make_shared<TDSquareModel>(server, "13800000001");
    same->refreshSquareLatestTrendsDataAndJsonCallback(nullptr);
    // paidRow equals the stored entry and gets marked; the ordinary row beside it must stay
    // untouched.
    server->answerOk({{"que_list", Json::array({model->squareMessArr()[0], paidRow})}});
    std::make_shared<SquareReading>(same, server, defaults, host)->markPaidRows();
    EXPECT_EQ(same->squareMessArr()[0]["READ_RECODE"], "0");
    EXPECT_EQ(same->squareMessArr()[1]["READ_RECODE"], "1");

    // Another list of the same visit, whose rows still say unread.
    auto other = std::make_shared<TDSquareModel>(server, "13800000001");
    other->refreshSquareHotestDiscussDataAndJsonCallback(nullptr);
    // The extra READ_COUNT makes this row unequal to the stored one, so markPaidRows() passes it
    // over. The tap must still open it without a call, by way of its id.
    server->answerOk({{"que_list", Json::array({{{"QUESTION_ID", "SQ1"}, {"TYPE", "2"},
                                                  {"READ_RECODE", "0"}, {"READ_COST", "5"},
                                                  {"READ_COUNT", "3"}}})}});
    auto otherReading = std::make_shared<SquareReading>(other, server, defaults, host);
    otherReading->markPaidRows();
    otherReading->selectRow(0);
    EXPECT_TRUE(server->calls.empty());
    EXPECT_EQ(host->log.back(), "open SQ1");

    forgetPaidQuestions(defaults);  // the module was left
    EXPECT_TRUE(paidQuestionIds(defaults).empty());
}

TEST_F(SquareReadingTest, ARefusedChargeFailsAndOpensNothing) {
    payWithBalance("100");
    // The reply arrived and carries a status, so the refusal is taken as final and the question
    // isn't read again.
    server->answer({{"status", "2"}, {"desc", "E币不足"}});
    EXPECT_EQ(host->log.back(), "toast 支付失败");
    EXPECT_TRUE(server->calls.empty());  // nothing asked again
    EXPECT_TRUE(paidQuestionIds(defaults).empty());
    EXPECT_EQ(host->waiting, 0);
}

// After a lost reply only READ_RECODE "1" in the question read again opens it; a "0" or a refused
// query ends in the failure toast.
TEST_F(SquareReadingTest, ALostReplyAsksTheServerBeforeAnyNewCharge) {
    struct Case {
        Json reread;
        const char* shown;
    } cases[] = {
        {{{"status", "0"}, {"question", Json::array({{{"READ_RECODE", "1"}}})}}, "open SQ1"},
        {{{"status", "0"}, {"question", Json::array({{{"READ_RECODE", "0"}}})}}, "toast 支付失败"},
        {{{"status", "1"}}, "toast 支付失败"},
    };
    for (const Case& c : cases) {
        // The first case leaves SQ1 paid, both in the defaults and in the model's row. Without
        // undoing both, the next tap would open it straight away and no charge would be made.
        forgetPaidQuestions(defaults);
        model->squareMessArr()[1]["READ_RECODE"] = "0";
        host->log.clear();
        payWithBalance("100");
        server->answerLost();
        // The one call waiting is the query for the question, which shows that no second charge
        // went out.
        ASSERT_EQ(server->calls.size(), 1u);
        EXPECT_EQ(server->last().op, net::RestOp::kSquareQuestionDetail);
        EXPECT_EQ(server->last().fields["question_id"], "SQ1");
        server->answer(c.reread);
        EXPECT_EQ(host->log.back(), c.shown);
        EXPECT_TRUE(server->calls.empty());
        EXPECT_EQ(host->waiting, 0);
    }
}

TEST_F(SquareReadingTest, ASecondConfirmWhileChargingSendsNothing) {
    payWithBalance("100");
    // The first charge is still unanswered, so this tap shows no panel and the confirmation
    // returns early. The single call left is that first charge, and its answer opens the question
    // once.
    reading->selectRow(1);
    reading->clickBeSure();
    EXPECT_EQ(server->calls.size(), 1u);
    server->answerOk();
    EXPECT_EQ(std::count(host->log.begin(), host->log.end(), "open SQ1"), 1);
}

}  // namespace
}  // namespace community
