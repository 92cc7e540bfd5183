#include "account/MySingletonCountryCode.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "account/testing/AccountTest.h"
#include "platform/foundation/UserDefaults.h"

namespace account {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

TEST(CountryCodeTest, PureNumberFormReplacesThePlusWithTwoZeros) {
    EXPECT_EQ(MySingletonCountryCode::getPureNumberCountryCode("+86"), "0086");
    EXPECT_EQ(MySingletonCountryCode::getPureNumberCountryCode("+254"), "00254");
    EXPECT_EQ(MySingletonCountryCode::getPureNumberCountryCode(""), "");
}

struct VariantCase {
    std::string code;
    std::string number;
    std::vector<std::string> variants;
};

class VariantsTest : public ::testing::TestWithParam<VariantCase> {};

TEST_P(VariantsTest, ListsNationalPlusAndZeroZeroForms) {
    const auto& c = GetParam();
    EXPECT_THAT(MySingletonCountryCode::variantsForCode(c.number, c.code),
                ElementsAreArray(c.variants));
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, VariantsTest,
    ::testing::Values(
        VariantCase{"0086", "13800000001", {"13800000001", "+8613800000001", "008613800000001"}},
        VariantCase{"0086", "+8613800000001", {"13800000001", "+8613800000001", "008613800000001"}},
        VariantCase{
            "0086", "008613800000001", {"13800000001", "+8613800000001", "008613800000001"}},
        VariantCase{"0086", "+447700900123", {"+447700900123", "00447700900123"}},
        VariantCase{
            "0044", "008613800000001", {"13800000001", "+8613800000001", "008613800000001"}},
        // After a log-off the code is empty: a plain number stays as it is.
        VariantCase{"", "13800000001", {"13800000001"}},
        VariantCase{"", "008613800000001", {"13800000001", "+8613800000001", "008613800000001"}}));

struct WrittenCase {
    std::string code;
    std::string number;
    std::optional<std::vector<std::string>> forms;
};

class WrittenFormsTest : public ::testing::TestWithParam<WrittenCase> {};

TEST_P(WrittenFormsTest, ListsTheFormsANumberIsWrittenIn) {
    const auto& c = GetParam();
    EXPECT_EQ(MySingletonCountryCode::writtenFormsForCode(c.number, c.code), c.forms);
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, WrittenFormsTest,
    ::testing::Values(
        WrittenCase{"0086", "008613800000001",
                    std::vector<std::string>{"008613800000001", "+8613800000001", "13800000001"}},
        WrittenCase{"0086", "+8613800000001",
                    std::vector<std::string>{"+8613800000001", "008613800000001", "13800000001"}},
        WrittenCase{"0086", "13800000001", std::vector<std::string>{"13800000001"}},
        WrittenCase{"0044", "00447700900123",
                    std::vector<std::string>{"00447700900123", "+447700900123", "7700900123"}},
        WrittenCase{"0044", "+447700900123",
                    std::vector<std::string>{"+447700900123", "00447700900123", "7700900123"}},
        WrittenCase{"0", "13800000001", std::nullopt}));

class CountryCodeCategoryTest : public testing::AccountTest {
  protected:
    MySingletonCountryCode& codes() { return services->countryCode(); }
};

TEST_F(CountryCodeCategoryTest, TheUsersCodeIsKeptInMemoryAndInTheDefaults) {
    EXPECT_EQ(codes().getUserCountryCode(), std::nullopt);
    codes().setUserCountryCode("0044");
    EXPECT_EQ(env.defaults().string(kUserCountryCodeKey), "0044");
    // Another object on the same defaults reads it back.
    MySingletonCountryCode fresh(env.app());
    EXPECT_EQ(fresh.getUserCountryCode(), "0044");
    EXPECT_THAT(codes().dealWithRegStatusCountryCodeForArray({"7700900123", "+8613800000001"}),
                ElementsAre("7700900123", "+447700900123", "00447700900123", "13800000001",
                            "+8613800000001", "008613800000001"));
    EXPECT_EQ(codes().dealWithCountryCodeForMobile(std::nullopt), std::nullopt);
    EXPECT_TRUE(codes().dealWithRegStatusCountryCodeForArray({}).empty());
}

TEST_F(CountryCodeCategoryTest, MessagingIdsComeFromTheRegisteredUsers) {
    contacts->registered.insert("13800000002");
    EXPECT_EQ(codes().getJIDWithCountryCode("13800000002"), "13800000002");
    EXPECT_EQ(codes().getJIDWithCountryCode("gz_4711"), "gz_4711");
    EXPECT_EQ(codes().getJIDWithCountryCode("13900000000"), "13900000000");
    EXPECT_EQ(codes().countrycodeJIDByMode("chat", "room@x", "13800000002"), "13800000002");
    EXPECT_EQ(codes().countrycodeJIDByMode("room", "room@x", "13800000002"), "room@x");
    EXPECT_EQ(codes().countrycodeJIDByMode("gs", "room@x", "13800000002"), "13800000002");
    EXPECT_EQ(codes().countrycodeJIDByMode("other", "room@x", "13800000002"), std::nullopt);
}

}  // namespace
}  // namespace account
