#include "app/MySingleton.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "app/testing/AppTestEnvironment.h"
#include "app/testing/FakeContactsStore.h"
#include "platform/foundation/DeviceInfo.h"

namespace {

// Replaces the device for one test.
class ScopedDevice {
  public:
    explicit ScopedDevice(foundation::DeviceInfo device)
        : saved_(foundation::DeviceInfo::current()) {
        foundation::DeviceInfo::setCurrent(std::move(device));
    }
    ~ScopedDevice() { foundation::DeviceInfo::setCurrent(saved_); }

  private:
    foundation::DeviceInfo saved_;
};

foundation::DeviceInfo deviceWith(std::function<void(foundation::DeviceInfo&)> change) {
    foundation::DeviceInfo device;
    device.deviceId = "5D0E1A62-7C3B-4E7F-9A1D-0123456789AB";
    change(device);
    return device;
}

class MySingletonTest : public ::testing::Test {
  protected:
    AppTestEnvironment env;
    MySingleton& app = env.app();
};

TEST(MySingletonInstanceTest, ConcurrentFirstCallsShareOneObject) {
    std::vector<MySingleton*> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&seen, i] { seen[i] = &MySingleton::instance(); });
    }
    for (auto& t : threads)
        t.join();
    for (MySingleton* s : seen)
        EXPECT_EQ(s, seen.front());
}

TEST_F(MySingletonTest, RandomIdsHaveSixDigits) {
    std::set<std::string> ids;
    for (int i = 0; i < 20000; ++i) {
        const std::string id = app.getRandomId();
        ASSERT_EQ(id.size(), 6u) << id;
        ASSERT_NE(id[0], '0');
        ids.insert(id);
    }
    EXPECT_GT(ids.size(), 15000u);
}

TEST_F(MySingletonTest, ResourceNameIsStablePerDeviceAndBundle) {
    ScopedDevice device(deviceWith([](auto& d) { d.bundleIdentifier = "com.kovara.app"; }));
    const std::string digest = app.MD5Str("com.kovara.app");
    EXPECT_EQ(app.getGroupNickUDID(), "6789AB");
    EXPECT_EQ(app.getIMResourceName(), "ios_6789AB_" + digest.substr(26));
    EXPECT_EQ(MySingleton().getIMResourceName(), app.getIMResourceName());
    EXPECT_EQ(app.getDeviceOpenUDID(), "5D0E1A62-7C3B-4E7F-9A1D-0123456789AB");
}

TEST_F(MySingletonTest, ModelDecidesCallingAndMachineType) {
    struct Case {
        const char* model;
        bool canCall;
        const char* machine;
    };
    const Case cases[] = {
        {"iPhone", true, "phone"},          {"iPod touch", false, "phone"}, {"iPad", false, "pad"},
        {"iPhone Simulator", false, "pad"}, {"iPad mini", true, "pad"},
    };
    for (const Case& c : cases) {
        ScopedDevice device(deviceWith([&](auto& d) { d.model = c.model; }));
        EXPECT_EQ(app.canCalling(), c.canCall) << c.model;
        EXPECT_EQ(app.getCurrentMachineType(), c.machine) << c.model;
    }
}

TEST_F(MySingletonTest, SystemVersionComparesNumerically) {
    const std::pair<const char*, bool> cases[] = {
        {"7.0", true}, {"7.1.2", true}, {"8.4", true}, {"10.0", true}, {"6.1.6", false},
    };
    for (const auto& [version, atLeast7] : cases) {
        ScopedDevice device(deviceWith([v = version](auto& d) { d.systemVersion = v; }));
        EXPECT_EQ(app.isIos7SystemVersion(), atLeast7) << version;
    }
}

TEST_F(MySingletonTest, ScreenLanguageIdiomAndSiblings) {
    {
        ScopedDevice device(deviceWith([](auto&) {}));
        EXPECT_TRUE(app.is4inchScreen());
        EXPECT_EQ(app.getSystemLanguages(), "zh-Hans");
        EXPECT_FALSE(app.isVeskoHD());
    }
    {
        ScopedDevice device(deviceWith([](auto& d) {
            d.screenWidth = 375;
            d.screenHeight = 667;
            d.preferredLanguages.clear();
            d.idiom = foundation::UserInterfaceIdiom::kPad;
            d.bundleIdentifier = "com.kovara.pelmora.hd";
        }));
        EXPECT_FALSE(app.is4inchScreen());
        EXPECT_EQ(app.getSystemLanguages(), std::nullopt);
        EXPECT_TRUE(app.isVeskoHD());
        EXPECT_TRUE(app.isPelmoraProject());
        EXPECT_FALSE(app.isDrosswayProject());
    }
}

TEST_F(MySingletonTest, ContactSyncVersionFromTheContactsStore) {
    EXPECT_EQ(app.getContactSynAgreeVersion(), "error");
    auto store = std::make_shared<FakeContactsStore>();
    app.setContactsStore(store);
    const std::pair<std::optional<std::string>, const char*> cases[] = {
        {"0", "1.0"},
        {"11", "1.1"},
        {"", "1.1"},
        {std::nullopt, "error"},
    };
    for (const auto& [version, expected] : cases) {
        store->version = version;
        EXPECT_EQ(app.getContactSynAgreeVersion(), expected);
    }
    EXPECT_EQ(app.getCurrJsonVersion(), "1.0");
    EXPECT_EQ(app.getAppCenterJsonVersion(), "2.0");
}

TEST_F(MySingletonTest, JsonConvenience) {
    auto array = MySingleton::objectFromJSONString("[1, 2]");
    ASSERT_TRUE(array);
    EXPECT_EQ(*array, foundation::Json::array({1, 2}));
    EXPECT_EQ(MySingleton::objectFromJSONString("[1,"), std::nullopt);
    EXPECT_EQ(MySingleton::objectFromJSONString(""), std::nullopt);
    // Nesting deep enough to exhaust the stack of a recursive parser is refused.
    EXPECT_EQ(
        MySingleton::objectFromJSONString(std::string(100000, '[') + std::string(100000, ']')),
        std::nullopt);
    EXPECT_EQ(MySingleton::JSONString(foundation::Json{{"a", "中"}}), "{\"a\":\"中\"}");
}

}  // namespace
