/*
 * Runs MapManager's start through accepted and refused access keys and checks the return value,
 * isStarted and the stored key. Heard stands in for the delegate and keeps its callbacks as text
 * in arrival order, so one comparison covers both values and sequence.
 */
#include "platform/location/MapManager.h"

#include <gtest/gtest.h>

#include <vector>

namespace location {
namespace {

class Heard : public MapGeneralDelegate {
  public:
    void onGetNetworkState(int state) override { states.push_back("network " + std::to_string(state)); }
    void onGetPermissionState(int state) override {
        states.push_back("permission " + std::to_string(state));
    }
    std::vector<std::string> states;
};

TEST(MapManager, StartsOnlyWithAnAccessKeyOfTheOperatorsForm) {
    struct Case {
        std::string key;
        bool starts;
    };
    // The last key is eight characters of three UTF-8 bytes, 24 bytes in all like the accepted
    // one, so a check of length alone would let it through.
    for (const Case& c : std::vector<Case>{{"CCf28tTLipQkdYldx5Ny4ZMz", true},
                                           {"", false},
                                           {"CCs76qEQfyVfeQmse0Ot1VN", false},
                                           {"CCf28tTLipQkdYldx5Ny4ZMzd", false},
                                           {"CCs76qEQfyVfeQmse0Ot1-Nd", false},
                                           {"密钥密钥密钥密钥", false}}) {
        auto heard = std::make_shared<Heard>();
        MapManager manager;
        EXPECT_EQ(manager.start(c.key, heard), c.starts) << c.key;
        EXPECT_EQ(manager.isStarted(), c.starts);
        if (c.starts)
            EXPECT_EQ(heard->states, (std::vector<std::string>{"network 0", "permission 0"}));
        else
            EXPECT_TRUE(heard->states.empty());
    }
}

// The second key has the accepted form too, so only the earlier start can be the reason for the
// refusal.
TEST(MapManager, ASecondStartChangesNothing) {
    MapManager manager;
    ASSERT_TRUE(manager.start("CCf28tTLipQkdYldx5Ny4ZMz", {}));
    EXPECT_FALSE(manager.start("oQ283ivprMRbc654MTkoWNJB", {}));
    EXPECT_EQ(manager.accessKey(), "CCf28tTLipQkdYldx5Ny4ZMz");
}

}  // namespace
}  // namespace location
