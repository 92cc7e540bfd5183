#include "app/DeviceNetwork.h"

#include <gtest/gtest.h>

namespace {

using foundation::Json;

TEST(DeviceNetwork, AProfileNamesItsNetwork) {
    struct Case {
        Json device;
        bool ok;
        bool cellular;
        const char* radio;
    };
    const Case cases[] = {
        {Json::object(), true, false, kCTRadioAccessTechnologyLTE},
        {{{"network", "wifi"}}, true, false, kCTRadioAccessTechnologyLTE},
        {{{"network", "cellular"}}, true, true, kCTRadioAccessTechnologyLTE},
        {{{"network", "cellular"}, {"radioAccessTechnology", kCTRadioAccessTechnologyEdge}}, true,
         true, kCTRadioAccessTechnologyEdge},
        {{{"network", "satellite"}}, false, false, ""},
        {{{"network", 3}}, false, false, ""},
        {{{"radioAccessTechnology", ""}}, false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device.dump());
        const auto network = DeviceNetwork::fromJson(c.device);
        ASSERT_EQ(network.isOk(), c.ok);
        if (!c.ok)
            continue;
        EXPECT_EQ(network.value().cellular, c.cellular);
        EXPECT_EQ(network.value().radioAccessTechnology, c.radio);
    }
}

TEST(DeviceNetwork, ACellularDeviceReachesThroughTheMobileNetworkOnly) {
    CellularReachabilityProbe probe;
    EXPECT_EQ(probe.status(ReachabilityProbe::Target::Host, "127.0.0.1"),
              NetworkStatus::ReachableViaWWAN);
    EXPECT_EQ(probe.status(ReachabilityProbe::Target::LocalWiFi, ""), NetworkStatus::NotReachable);
}

}  // namespace
