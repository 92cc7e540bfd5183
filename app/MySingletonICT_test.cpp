#include <gtest/gtest.h>

#include "app/MySingleton.h"

namespace {

TEST(ProjectKeys, TheSingletonAnswersTheOneDefinition) {
    MySingleton& app = MySingleton::instance();
    EXPECT_EQ(app.getICTRoomIDPreStr(), "dorva_5_");
    EXPECT_EQ(app.getBusinessItemRoomIDStr(), "dorva_7_");
    EXPECT_EQ(app.getInviteMessagePreStr(), "900_invite_");
    EXPECT_EQ(app.getQueRoomIDPreStr(), "dorva_1");
    EXPECT_EQ(app.getRedPacketsRoomIDPreStr(), "900_redpackets_");
}

TEST(ProjectKeys, ProjectAndBusinessItemRoomsAreToldApartByTheirBeginning) {
    const struct {
        const char* key;
        bool project, businessItem, workRoom;
    } cases[] = {
        {"dorva_5_p1_1a2b", true, false, true}, {"dorva_7_b1", false, true, true},
        {"dorva_5", false, false, true},        {"dorva_1_13800000003_0_7_1", false, false, true},
        {"900_invite_", false, false, false},   {"xdorva_5_p1", false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isICTRoomID(c.key), c.project) << c.key;
        EXPECT_EQ(isBusinessItemRoomID(c.key), c.businessItem) << c.key;
        EXPECT_EQ(std::string_view(c.key).starts_with(kWorkRoomFamilyPreStr), c.workRoom) << c.key;
    }
}

}  // namespace
