#include <gtest/gtest.h>

#include "app/testing/CoreServicesTest.h"
#include "platform/foundation/FileManager.h"

namespace {

using foundation::Json;

class UpdateKeyTest : public CoreServicesTest {
  protected:
    static constexpr const char* kCategory = GlobalCache::kAvatarSynInfo;

    void record(const std::string& key, const std::string& count, const std::string& time,
                const std::optional<std::string>& date) {
        Json r = {{kSynCountField, count}, {kLastSynTimeField, time}};
        if (date)
            r[kLastSynDateField] = *date;
        GlobalCache::cacheObject(r, key, kCategory);
    }
};

TEST_F(UpdateKeyTest, WaitsLongerAfterEachCheckOfTheDay) {
    struct Case {
        const char* count;
        const char* recordedAt;  // "HHmm" today
        const char* now;
        bool allowed;
    };
    const Case cases[] = {
        {"0", "1000", "2016-05-03 10:10:00", false},  // 10 minutes is not more than 10
        {"0", "1000", "2016-05-03 10:11:00", true},
        {"1", "1000", "2016-05-03 10:30:00", false},
        {"1", "1000", "2016-05-03 10:31:00", true},
        {"4", "0800", "2016-05-03 21:30:00", false},  // 810 minutes
        {"4", "0800", "2016-05-03 21:31:00", true},
        {"5", "0000", "2016-05-03 23:59:00", false},  // five checks: no more today
    };
    for (const Case& c : cases) {
        setNow(c.now);
        record("138", c.count, std::string("03") + c.recordedAt, "20160503");
        EXPECT_EQ(app.isUpdateKey("138", kCategory), c.allowed) << c.count << " at " << c.now;
    }
}

TEST_F(UpdateKeyTest, AnotherDayAllowsAgainEvenOnTheSameDayOfTheMonth) {
    setNow("2016-05-03 10:00:00");
    record("138", "5", "030959", "20160503");
    EXPECT_FALSE(app.isUpdateKey("138", kCategory));
    setNow("2016-05-04 00:01:00");
    EXPECT_TRUE(app.isUpdateKey("138", kCategory));

    // The 3rd of the month before is another day, though its day field matches.
    setNow("2016-06-03 10:00:00");
    record("138", "5", "030959", "20160503");
    EXPECT_TRUE(app.isUpdateKey("138", kCategory));
}

TEST_F(UpdateKeyTest, RecordsWithoutADateKeepTheDayOfMonthRule) {
    setNow("2016-05-03 10:00:00");
    record("138", "5", "030959", std::nullopt);
    EXPECT_FALSE(app.isUpdateKey("138", kCategory));
    record("138", "5", "020959", std::nullopt);
    EXPECT_TRUE(app.isUpdateKey("138", kCategory));
}

TEST_F(UpdateKeyTest, MissingPiecesAllowACheckAndEmptyArgumentsDoNot) {
    EXPECT_TRUE(app.isUpdateKey("nobody", kCategory));
    GlobalCache::cacheObject(Json{{kSynCountField, "1"}}, "partial", kCategory);
    EXPECT_TRUE(app.isUpdateKey("partial", kCategory));
    EXPECT_FALSE(app.isUpdateKey("", kCategory));
    EXPECT_FALSE(app.isUpdateKey("138", ""));
}

TEST_F(UpdateKeyTest, RecordingCountsChecksOfTheDayAndRestartsOnANewDay) {
    setNow("2016-05-03 10:00:00");
    for (int expected = 0; expected < 3; ++expected) {
        app.synUpdateInfoKey("138", kCategory);
        auto stored = GlobalCache::getCached<Json>("138", kCategory);
        ASSERT_TRUE(stored);
        EXPECT_EQ((*stored)[kSynCountField], std::to_string(expected));
        EXPECT_EQ((*stored)[kLastSynTimeField], "031000");
        EXPECT_EQ((*stored)[kLastSynDateField], "20160503");
    }
    setNow("2016-06-03 10:00:00");
    app.synUpdateInfoKey("138", kCategory);
    EXPECT_EQ((*GlobalCache::getCached<Json>("138", kCategory))[kSynCountField], "0");
}

TEST_F(UpdateKeyTest, TheDirectoryRecordIsWrittenToItsFile) {
    app.synUpdateInfoKey(kEnterAddressSynKey, GlobalCache::kEnterAddressSynInfo);
    GlobalCache::syncQueue()->sync([] {});
    EXPECT_TRUE(foundation::files::exists(
        GlobalCache::localPathForCategory(GlobalCache::kEnterAddressSynInfo)));
}

}  // namespace
