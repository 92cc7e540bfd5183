// What an id alone says: a work room's parts, whose own room it is, and the
// operator's service accounts.

#include "app/IdRules.h"

#include <gtest/gtest.h>

namespace ids {
namespace {

constexpr const char* kMe = "13800000003";

TEST(RoomIdTest, PartsKindAndTheMobileOfFourPartsOrMore) {
    struct Case {
        const char* id;
        std::size_t parts;
        const char* kind;
        const char* mobile;
        bool madeByMe;
    } cases[] = {
        {"", 1, "", "", false},
        {"lobby", 1, "", "", false},
        {"_", 2, "", "", false},
        {"team_1", 2, "1", "", false},
        {"dorva_1", 2, "1", "", false},
        // Three parts name nobody, whatever the third says.
        {"dorva_1_13800000003", 3, "1", "", false},
        {"a__b", 3, "", "", false},
        // The earlier question rooms: the asker named, the room not made by her.
        {"dorva_1_13800000003_4", 4, "1", "13800000003", false},
        {"dorva_0_13800000003_0", 4, "0", "13800000003", true},
        {"dorva_0_13800000003_0_17", 5, "0", "13800000003", true},
        {"dorva_1_13800000003_0_4_9", 6, "1", "13800000003", true},
        {"dorva_1_13900000002_0_4_9", 6, "1", "13900000002", false},
        {"dorva_1_13800000003_1_4_9", 6, "1", "13800000003", false},
        {"dorva_1_13800000003_00_4", 5, "1", "13800000003", false},
        {"dorva_5_p1_13800000003_0", 5, "5", "p1", false},
        // An empty third part is nobody, not a user without a number.
        {"a_b__0", 4, "b", "", false},
        {"a_b_c_d_e_f_g_h", 8, "b", "c", false},
    };
    for (const auto& c : cases) {
        const RoomId id = RoomId::parse(c.id);
        EXPECT_EQ(id.parts(), c.parts) << c.id;
        EXPECT_EQ(id.kind(), c.kind) << c.id;
        EXPECT_EQ(id.mobile(), c.mobile) << c.id;
        EXPECT_EQ(id.isMadeBy(kMe), c.madeByMe) << c.id;
    }
    EXPECT_FALSE(RoomId::parse("a_b__0").isMadeBy(""));
}

TEST(RoomIdTest, ALongIdIsReadWhole) {
    std::string id = "dorva_1_" + std::string(kMe) + "_0";
    for (int i = 0; i < 100000; ++i)
        id += "_9";
    const RoomId room = RoomId::parse(id);
    EXPECT_EQ(room.parts(), 100004u);
    EXPECT_TRUE(room.isMadeBy(kMe));
}

TEST(OwnRoomTest, TheIdDecidesFromFourPartsByRole) {
    struct Case {
        const char* id;
        const char* role;
        std::optional<bool> own;
    } cases[] = {
        {"dorva_1_13800000003_0_4_9", "0", true},
        {"dorva_1_13900000002_0_4_9", "0", false},
        {"dorva_1_13800000003_1_9", "0", false},
        {"dorva_1_13800000003_4", "0", false},
        {"dorva_1_13800000003_0_4_9", "1", false},
        {"dorva_1_13900000002_0_4_9", "1", true},
        {"dorva_1_13800000003_1_9", "1", true},
        // Fewer parts: the id names no owner.
        {"dorva_1_13800000003", "0", std::nullopt},
        {"dorva_1", "1", std::nullopt},
        {"", "0", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ownRoomByItsId(RoomId::parse(c.id), kMe, c.role), c.own)
            << c.id << " role " << c.role;
}

TEST(ServiceAccountTest, TheOperatorsNamesBeginGz) {
    struct Case {
        const char* id;
        bool service;
    } cases[] = {
        {"gz_weather", true}, {"gz01", true},         {"gz", true},
        {"Gz_1", false},      {"xgz_1", false},       {"13800000003", false},
        {"900", false},       {"dorva_1_gz_0", false}, {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isServiceAccount(c.id), c.service) << c.id;
}

}  // namespace
}  // namespace ids
