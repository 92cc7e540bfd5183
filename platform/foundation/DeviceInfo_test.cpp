#include "platform/foundation/DeviceInfo.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/TemporaryDirectory.h"

namespace foundation {
namespace {

using testing::TemporaryDirectory;

TEST(DeviceInfo, DefaultsDescribeAFourInchPhone) {
    TemporaryDirectory temp;
    const auto info = DeviceInfo::load(temp / "no-config.json", temp / "device-id");
    ASSERT_TRUE(info.isOk()) << info.status().message();
    EXPECT_EQ(info->model, "iPhone");
    EXPECT_EQ(info->idiom, UserInterfaceIdiom::kPhone);
    EXPECT_EQ(info->systemVersion, "7.0");
    EXPECT_EQ(info->screenWidth * info->screenScale, 640);
    EXPECT_EQ(info->screenHeight * info->screenScale, 1136);
    EXPECT_EQ(info->bundleIdentifier, "com.kovara.app");
    EXPECT_EQ(info->appVersion, "1.0.0");
    EXPECT_FALSE(info->appName.empty());
    EXPECT_EQ(info->preferredLanguages, std::vector<std::string>{"zh-Hans"});
    EXPECT_GE(info->deviceId.size(), 6u);
}

TEST(DeviceInfo, DeviceIdIsMadeOnceAndKept) {
    TemporaryDirectory temp;
    const auto first = loadOrCreateDeviceId(temp / "device-id");
    ASSERT_TRUE(first.isOk());
    EXPECT_EQ(first->size(), 36u);
    EXPECT_EQ(loadOrCreateDeviceId(temp / "device-id").valueOr(""), *first);
    TemporaryDirectory other;
    EXPECT_NE(loadOrCreateDeviceId(other / "device-id").valueOr(*first), *first);
}

TEST(DeviceInfo, UnusableStoredIdIsReplaced) {
    TemporaryDirectory temp;
    std::ofstream(temp / "device-id") << "../bad id";
    const auto id = loadOrCreateDeviceId(temp / "device-id");
    ASSERT_TRUE(id.isOk());
    EXPECT_EQ(id->size(), 36u);
    EXPECT_EQ(files::readFile(temp / "device-id").valueOr(""), *id + "\n");
}

TEST(DeviceInfo, ConfigOverridesTheDefaults) {
    TemporaryDirectory temp;
    std::ofstream(temp / "device.json") << R"({
        "deviceId": "DESKTOP-A1B2C3", "deviceName": "测试机", "model": "iPad",
        "idiom": "pad", "systemVersion": "8.4", "screenWidth": 768, "screenHeight": 1024,
        "screenScale": 1, "bundleIdentifier": "com.example.sibling", "appVersion": "2.3.1",
        "appName": "Sibling", "preferredLanguages": ["en", "zh-Hans"]})";
    const auto info = DeviceInfo::load(temp / "device.json", temp / "device-id");
    ASSERT_TRUE(info.isOk()) << info.status().message();
    EXPECT_EQ(info->deviceId, "DESKTOP-A1B2C3");
    EXPECT_EQ(info->deviceName, "测试机");
    EXPECT_EQ(info->model, "iPad");
    EXPECT_EQ(info->idiom, UserInterfaceIdiom::kPad);
    EXPECT_EQ(info->systemVersion, "8.4");
    EXPECT_EQ(info->screenWidth, 768);
    EXPECT_EQ(info->screenScale, 1);
    EXPECT_EQ(info->bundleIdentifier, "com.example.sibling");
    EXPECT_EQ(info->appVersion, "2.3.1");
    EXPECT_EQ(info->preferredLanguages, (std::vector<std::string>{"en", "zh-Hans"}));
    EXPECT_FALSE(files::exists(temp / "device-id"));  // the config named the id
}

struct BadConfig {
    const char* label;
    std::string json;
};

void PrintTo(const BadConfig& value, std::ostream* out) {
    *out << value.label;
}

class BadConfigs : public ::testing::TestWithParam<BadConfig> {};

TEST_P(BadConfigs, AreClearErrors) {
    TemporaryDirectory temp;
    std::ofstream(temp / "device.json") << GetParam().json;
    const auto info = DeviceInfo::load(temp / "device.json", temp / "device-id");
    ASSERT_FALSE(info.isOk());
    EXPECT_NE(info.status().message().find("device.json"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadConfigs,
    ::testing::Values(BadConfig{"notJson", "{"}, BadConfig{"notObject", "[]"},
                      BadConfig{"modelNumber", R"({"model": 5})"},
                      BadConfig{"unknownIdiom", R"({"idiom": "watch"})"},
                      BadConfig{"zeroScale", R"({"screenScale": 0})"},
                      BadConfig{"languagesNotStrings", R"({"preferredLanguages": [1]})"},
                      BadConfig{"hostileDeviceId", R"({"deviceId": "../../etc"})"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(DeviceInfo, CurrentLoadsOnceFromTheRootAndCanBeReplaced) {
    TemporaryDirectory temp;
    files::setRootDirectory(temp.path());
    unsetenv("KOVARA_DEVICE_CONFIG");
    std::ofstream(temp / "device.json") << R"({"systemVersion": "7.1.2"})";
    DeviceInfo::resetCurrent();

    const DeviceInfo first = DeviceInfo::current();
    EXPECT_EQ(first.systemVersion, "7.1.2");
    EXPECT_EQ(files::readFile(temp / "device-id").valueOr(""), first.deviceId + "\n");

    DeviceInfo replaced = first;
    replaced.model = "iPod touch";
    DeviceInfo::setCurrent(replaced);
    EXPECT_EQ(DeviceInfo::current().model, "iPod touch");

    DeviceInfo::resetCurrent();
    EXPECT_EQ(DeviceInfo::current().deviceId, first.deviceId);  // same id after a restart
    DeviceInfo::resetCurrent();
    files::setRootDirectory({});
}

}  // namespace
}  // namespace foundation
