/*
 * Runs the red-packet model against hand-built replies, without a network or views. The builders
 * nest: single packets go into pages, and a list goes into a successful reply along with its
 * totals. The tests move from reading money, through paging and failed loads, to a claim whose
 * answer comes before or after the overlay closes. Every test makes its own models, so their order
 * does not matter.
 */
#include "account/RedPacketsModel.h"

#include <gtest/gtest.h>

namespace account {
namespace {

using foundation::Json;
using foundation::Status;
using Mode = RedPacketsModel::Mode;

// Only the QUESTION_ID varies with `i`; the TYPE is fixed, so packet(3) has the claim key {"P3",
// "1"}.
Json packet(int i, const char* taken = "0", const char* money = "1.10",
            const char* op = "900") {
    return {{"IS_GETED", taken}, {"QUESTION_ID", "P" + std::to_string(i)}, {"TYPE", "1"},
            {"MONEY", money},    {"GIFT_TIME", "2026-12-12 10:00:00"},   {"OPERATOR", op}};
}

// The totals are given apart from the list and need not add up to it, which shows that the model
// takes them from the server instead of summing packets.
Json reply(Json list, const char* gift = "0", const char* money = "0",
           const char* paid = "0") {
    return {{"status", "0"},
            {"data",
             {{"TOTAL_GIFT", gift},
              {"TOTAL_MONEY", money},
              {"TOTAL_PAYMONEY", paid},
              {"GIFT_LIST", std::move(list)}}}};
}

// Ids run on from `from`: page(20, 5) holds P20 to P24 and so shares none with page(0, 20).
Json page(int from, int count) {
    Json list = Json::array();
    for (int i = 0; i < count; ++i)
        list.push_back(packet(from + i));
    return list;
}

TEST(RedPacketsFenTest, YuanTextsBecomeExactFen) {
    // The sum 0.1 + 0.2 is a little over 0.3 and reaches 30 by rounding, whereas the text "1.005"
    // is refused rather than rounded.
    const struct {
        Json money;
        std::optional<std::int64_t> fen;
    } cases[] = {{"12", 1200},   {"1.5", 150},         {"0.10", 10},          {"0.05", 5},
                 {Json(3), 300}, {Json(0.1 + 0.2), 30}, {"1.005", std::nullopt},
                 {"-1", std::nullopt}, {"", std::nullopt}, {"abc", std::nullopt},
                 {Json(), std::nullopt}, {Json(-2.5), std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(fenOfYuan(c.money), c.fen) << c.money.dump();
    // Float sums drift; fen sums do not: ten packets of 0.10 make exactly 1.00.
    std::int64_t total = 0;
    for (int i = 0; i < 10; ++i)
        total += *fenOfYuan("0.10");
    EXPECT_EQ(yuanText(total), "1.00");
    EXPECT_EQ(yuanText(5), "0.05");
    EXPECT_EQ(yuanText(123456), "1234.56");
}

TEST(RedPacketsModelTest, PagesOfTwentyAndTotals) {
    RedPacketsModel model;
    EXPECT_EQ(model.beginLoad(Mode::Refresh), 1);
    EXPECT_EQ(model.beginLoad(Mode::Refresh), std::nullopt);  // one load at a time
    Json first = page(0, 20);
    first[0]["OPERATOR"] = "system";  // hidden, but counts for paging
    EXPECT_EQ(model.finishLoad(Mode::Refresh, reply(first, "3", "3.30", "10.5"), Status::ok()),
              "");
    // Twenty came and the system packet was left out, yet the page still counts as full.
    EXPECT_EQ(model.packets().size(), 19u);
    EXPECT_TRUE(model.haveMoreData());
    EXPECT_EQ(model.currentPage(), 2);
    EXPECT_EQ(model.totalGift(), 3);
    EXPECT_EQ(model.totalFen(), 330);
    EXPECT_EQ(model.distributeFen(), 1050);

    EXPECT_EQ(model.beginLoad(Mode::LoadMore), 2);
    EXPECT_EQ(model.finishLoad(Mode::LoadMore, reply(page(20, 5)), Status::ok()), "");
    // 19 kept from the first page plus 5 from the second.
    EXPECT_EQ(model.packets().size(), 24u);
    EXPECT_FALSE(model.haveMoreData());
    // The counter moves on even after a short page; it is haveMoreData that stops the next load.
    EXPECT_EQ(model.currentPage(), 3);
    EXPECT_EQ(model.beginLoad(Mode::LoadMore), std::nullopt);  // the last page was short

    // A refresh with nothing empties the list and keeps the page counter.
    ASSERT_EQ(model.beginLoad(Mode::Refresh), 1);
    EXPECT_EQ(model.finishLoad(Mode::Refresh, reply(Json::array()), Status::ok()), "");
    EXPECT_TRUE(model.packets().empty());
    EXPECT_EQ(model.currentPage(), 3);
}

// The rows are a transport error, an empty reply, a refusal with the server's own text and a
// refusal without one. Each follows a good load of two packets and 2.00, so a lost list or total
// would show.
TEST(RedPacketsModelTest, FailedLoadsSayWhyAndKeepTheList) {
    const struct {
        Json reply;
        Status error;
        std::string message;
    } cases[] = {
        {Json(), Status::error("down"), "网络错误，请检查网络设置！"},
        {Json(), Status::ok(), "当前服务器繁忙，请稍后再试！"},
        {Json{{"status", "1"}, {"desc", "无权限"}}, Status::ok(), "无权限"},
        {Json{{"status", "1"}}, Status::ok(), "操作失败，请稍后再试！"},
    };
    for (const auto& c : cases) {
        RedPacketsModel model;
        model.beginLoad(Mode::Refresh);
        model.finishLoad(Mode::Refresh, reply(page(0, 2), "1", "2.00"), Status::ok());
        // Starting again also proves that the first load released the flag.
        ASSERT_TRUE(model.beginLoad(Mode::Refresh));
        EXPECT_EQ(model.finishLoad(Mode::Refresh, c.reply, c.error), c.message);
        EXPECT_FALSE(model.isLoading());
        EXPECT_EQ(model.packets().size(), 2u);
        EXPECT_EQ(model.totalFen(), 200);
    }
}

TEST(RedPacketsModelTest, CreditsOnlyAClaimTheServerAccepted) {
    // Starts every case with P0 open to claim, P1 already taken, and totals of one packet and
    // 2.00.
    auto loaded = [] {
        RedPacketsModel model;
        model.beginLoad(Mode::Refresh);
        Json list = Json::array({packet(0, "0", "1.10"), packet(1, "1", "2.00")});
        model.finishLoad(Mode::Refresh, reply(list, "1", "2.00"), Status::ok());
        return model;
    };
    const RedPacketsModel::Key key{"P0", "1"};
    {  // accepted: credited at close
        RedPacketsModel model = loaded();
        EXPECT_EQ(model.open(0), key);
        // False although the claim was accepted: with the overlay still open, the credit waits for
        // close.
        EXPECT_FALSE(model.claimAnswered(key, Json{{"status", "0"}}, Status::ok()));
        EXPECT_TRUE(model.close());
        EXPECT_EQ(model.totalGift(), 2);
        // 200 fen from the server plus 110 for P0.
        EXPECT_EQ(model.totalFen(), 310);
        EXPECT_TRUE(RedPacketsModel::isTaken(model.packets()[0]));
        // Opening it again claims nothing and closing changes nothing.
        EXPECT_EQ(model.open(0), std::nullopt);
        EXPECT_FALSE(model.close());
        EXPECT_EQ(model.totalFen(), 310);
    }
    for (const auto& [answer, error] :
         {std::pair{Json{{"status", "2"}, {"desc", "already opened"}}, Status::ok()},
          std::pair{Json(), Status::error("timeout")}}) {  // refused or lost: nothing
        RedPacketsModel model = loaded();
        model.open(0);
        model.claimAnswered(key, answer, error);
        // With the claim refused or lost, closing has nothing to credit.
        EXPECT_FALSE(model.close());
        EXPECT_EQ(model.totalGift(), 1);
        EXPECT_EQ(model.totalFen(), 200);
        EXPECT_FALSE(RedPacketsModel::isTaken(model.packets()[0]));
    }
    {  // closed before the answer: credited when it comes
        RedPacketsModel model = loaded();
        model.open(0);
        // The claim is still pending here, so closing credits nothing and the totals stay put.
        EXPECT_FALSE(model.close());
        EXPECT_EQ(model.totalFen(), 200);
        EXPECT_TRUE(model.claimAnswered(key, Json{{"status", "0"}}, Status::ok()));
        EXPECT_EQ(model.totalFen(), 310);
        // A repeated answer finds the packet taken, so the amount is not added twice.
        EXPECT_FALSE(model.claimAnswered(key, Json{{"status", "0"}}, Status::ok()));
        EXPECT_EQ(model.totalFen(), 310);
    }
}

}  // namespace
}  // namespace account
