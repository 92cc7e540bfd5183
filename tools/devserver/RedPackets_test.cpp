/*
 * Checks the money conversions, the paged list with its claims, and the paid-out sum on plain
 * in-memory JSON, with no server or messaging involved. The packet tests build their state through
 * packetsOf, so each user's array begins with the untaken 500 fen welcome packet, which shifts row
 * positions and page sizes.
 */
#include "tools/devserver/RedPackets.h"

#include <gtest/gtest.h>

namespace devserver {
namespace {

using foundation::Json;

TEST(RedPacketsTest, YuanAndFenConvertExactly) {
    const struct {
        const char* yuan;
        std::optional<std::int64_t> fen;
    } cases[] = {{"12", 1200},          {"1.5", 150},        {"0.05", 5},  {"0.10", 10},
                 {"1.005", std::nullopt}, {"-1", std::nullopt}, {"", std::nullopt},
                 {"1.", std::nullopt},  {".5", std::nullopt}, {"1e3", std::nullopt},
                 {"99999999", std::nullopt}};
    // Streaming the input text names the failing case, as one loop covers them all.
    for (const auto& c : cases)
        EXPECT_EQ(fenOfYuan(c.yuan), c.fen) << c.yuan;
    EXPECT_EQ(yuanOfFen(150), "1.50");
    EXPECT_EQ(yuanOfFen(5), "0.05");
    EXPECT_EQ(yuanOfFen(0), "0.00");
}

TEST(RedPacketsTest, ListsInDecimalYuanAndClaimsOnce) {
    Json data = Json::object();
    Json& packets = packetsOf(data, "13800000003");
    // With the welcome packet this makes 22 entries, enough to spill two onto a second page of 20.
    for (int i = 0; i < 21; ++i) {
        packets.push_back({{"IS_GETED", "0"}, {"QUESTION_ID", "P" + std::to_string(i)},
                           {"TYPE", "1"}, {"FEN", 10 + i}, {"OPERATOR", "900"}});
    }
    EXPECT_EQ(claimPacket(packets, "P1", "1"), "0");
    EXPECT_EQ(claimPacket(packets, "P1", "1"), "2");
    // The same question under another type is an unknown packet, not a taken one.
    EXPECT_EQ(claimPacket(packets, "P1", "2"), "1");
    const Json first = packetListData(packets, 0, 1, 20);
    EXPECT_EQ(first["GIFT_LIST"].size(), 20u);  // the hidden welcome packet counts too
    // Index 0 is the welcome packet and index 1 is P0, so index 2 is P1 with 10 + 1 = 11 fen.
    EXPECT_EQ(first["GIFT_LIST"][2]["MONEY"], "0.11");
    EXPECT_FALSE(first["GIFT_LIST"][2].contains("FEN"));
    EXPECT_EQ(first["TOTAL_GIFT"], "1");
    EXPECT_EQ(first["TOTAL_MONEY"], "0.11");
    EXPECT_EQ(packetListData(packets, 0, 2, 20)["GIFT_LIST"].size(), 2u);
}

TEST(RedPacketsTest, PaidOutIsWhatTheUserGaveNotWhatItWasGranted) {
    // An expert holding the welcome packet and a 10 yuan reward has paid out
    // nothing; the asker who gave the reward has paid out 10 yuan.
    const std::string expert = "13800000002", asker = "13800000003";
    Json data = Json::object();
    // Pushed as already taken, so the expert's received sum is 10.00 and not 15.00: the welcome
    // packet beside it is still unclaimed.
    packetsOf(data, expert).push_back({{"IS_GETED", "1"}, {"QUESTION_ID", "Q1"}, {"TYPE", "2"},
                                       {"FEN", 1000}, {"OPERATOR", asker}});
    packetsOf(data, asker);
    const struct {
        std::string mobile;
        const char* paid;
        const char* received;
    } cases[] = {{expert, "0.00", "10.00"}, {asker, "10.00", "0.00"}, {"13800000001", "0.00", "0.00"}};
    for (const auto& c : cases) {
        // The two calls may be evaluated in either order. A welcome packet created here has the
        // operator "system", so it cannot alter the paid-out sum of a mobile.
        const Json list = packetListData(packetsOf(data, c.mobile), paidOutFen(data, c.mobile), 1, 20);
        EXPECT_EQ(list["TOTAL_PAYMONEY"], c.paid) << c.mobile;
        EXPECT_EQ(list["TOTAL_MONEY"], c.received) << c.mobile;
    }
}

}  // namespace
}  // namespace devserver
