#include <gtest/gtest.h>

#include <fstream>

#include "app/testing/CoreServicesTest.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

namespace {

namespace fs = std::filesystem;
using foundation::Json;

constexpr std::uintmax_t kMiB = 1024 * 1024;

class CleanPromptsTest : public CoreServicesTest {
  protected:
    void signIn() {
        env.defaults().set(kUserNameKey, "alice");
        env.defaults().set(
            kUserDBArrayKey,
            Json::array({{{"name", "alice"}, {"User_Signin_Status", "is_Already_Signin"}}}));
    }
    // A sparse file: counted at its length without taking the room.
    void cacheOf(std::uintmax_t bytes) {
        const fs::path file = fs::path(app.getImageInfoPath()) / "big.bin";
        std::ofstream(file).close();
        fs::resize_file(file, bytes);
    }
    // Lets the 60 s wait pass and everything it started finish.
    void afterTheWait() {
        clock->advance(std::chrono::seconds(60));
        settle();
    }
    void settle() {
        for (int i = 0; i < 3; ++i) {
            foundation::work_tracker::waitIdle();
            drainMain();
        }
    }
};

TEST_F(CleanPromptsTest, CutOffDates) {
    struct Case {
        const char* today;
        const char* type;
        const char* cutOff;
    };
    const Case cases[] = {
        {"2016-01-15 12:00:00", kCleanMsgActionThreeMonth, "2015-10-15"},
        {"2016-05-20 12:00:00", kCleanMsgActionThreeMonth, "2016-02-20"},
        {"2016-05-31 12:00:00", kCleanMsgActionThreeMonth, "2016-02-31"},
        {"2015-03-03 12:00:00", kCleanMsgActionSevenDay, "2015-02-24"},
        {"2016-01-05 12:00:00", kCleanMsgActionSevenDay, "2015-12-29"},
        {"2016-05-03 12:00:00", kCleanMsgActionSevenDay, "2016-04-26"},
        {"2016-05-10 12:00:00", kCleanMsgActionSevenDay, "2016-05-03"},
        {"2016-05-10 12:00:00", "other", "error"},
    };
    for (const Case& c : cases) {
        setNow(c.today);
        EXPECT_EQ(app.cleanMsgCutOffDate(c.type), c.cutOff) << c.today << " " << c.type;
    }
}

TEST_F(CleanPromptsTest, FirstReadsStoreTheirDefaults) {
    EXPECT_EQ(app.getLastCleanDate(), "20160498");
    EXPECT_EQ(app.getLastCleanStatus(), kCleanStatusClean);
    EXPECT_EQ(env.defaults().dictionary(kCleanCacheAlertInfoKey),
              (Json{{kLastCleanDateEntry, "20160498"}, {kLastCleanStatusEntry, "clean"}}));
    app.setCleanMsgActionType(kCleanMsgActionSevenDay);
    EXPECT_EQ(app.getCleanMsgActionType(), kCleanMsgActionSevenDay);
    app.setCleanMsgActionType(std::nullopt);
    EXPECT_EQ(app.getKRCLeanMsgSettingInfo(), Json::object());
}

TEST_F(CleanPromptsTest, TheCachePromptWaitsForASignedInUser) {
    cacheOf(300 * kMiB);
    app.autoAlertCleanCache();
    afterTheWait();
    afterTheWait();
    EXPECT_TRUE(prompts->alerts().empty());
    signIn();
    // The wait under way ends in another start, whose own wait ends in the check.
    afterTheWait();
    EXPECT_TRUE(prompts->alerts().empty());
    afterTheWait();
    ASSERT_EQ(prompts->alerts().size(), 1u);
    EXPECT_EQ(prompts->alerts()[0].message, "您的缓存数据过多,是否清除?");
}

TEST_F(CleanPromptsTest, ClearingTheCacheRunsTheFullCleaning) {
    signIn();
    cacheOf(300 * kMiB);
    app.autoAlertCleanCache();
    afterTheWait();
    ASSERT_EQ(prompts->alerts().size(), 1u);
    EXPECT_EQ(prompts->alerts()[0].otherButtons, std::vector<std::string>{"清除缓存"});
    prompts->tap(1);
    EXPECT_EQ(prompts->waitingTexts(), std::vector<std::string>{"清除缓存中..."});
    settle();
    EXPECT_EQ(prompts->waiting(), std::nullopt);
    EXPECT_EQ(app.getLocalCacheSize(), 0);
    EXPECT_EQ(app.getLastCleanStatus(), kCleanStatusClean);
    EXPECT_EQ(app.getLastCleanDate(), "20160503");
}

TEST_F(CleanPromptsTest, DatePromptsDependOnTheLastAnswer) {
    signIn();
    cacheOf(60 * kMiB);
    // Five "days" after a cancel: asked again.
    app.setLastCleanDate("20160428");
    app.setLastCleanStatus(kCleanStatusCancel);
    app.checkCleanCache();
    drainMain();
    ASSERT_EQ(prompts->alerts().size(), 1u);
    EXPECT_EQ(prompts->alerts()[0].message, "您有一段时间没清理您的缓存了,是否清除?");
    prompts->tap(0);
    EXPECT_EQ(app.getLastCleanStatus(), kCleanStatusCancel);
    EXPECT_EQ(app.getLastCleanDate(), "20160503");

    // After a clean it takes ten, counted as the numbers differ.
    app.setLastCleanStatus(kCleanStatusClean);
    app.setLastCleanDate("20160496");
    app.checkCleanCache();
    drainMain();
    EXPECT_EQ(prompts->alerts().size(), 1u);
    app.setLastCleanDate("20160493");
    app.checkCleanCache();
    drainMain();
    EXPECT_EQ(prompts->alerts().size(), 2u);
    // 31 January to 1 February is 70 as numbers.
    setNow("2016-02-01 09:00:00");
    app.setLastCleanDate("20160131");
    app.checkCleanCache();
    drainMain();
    EXPECT_EQ(prompts->alerts().size(), 3u);
}

TEST_F(CleanPromptsTest, TheHistoryPromptCountsMessagesOnceAWeek) {
    signIn();
    messages->countOverride = 9999;
    app.autoShowCleanMsgAlert();
    afterTheWait();
    EXPECT_TRUE(prompts->alerts().empty());
    EXPECT_FALSE(app.getLastCheckTimes().empty());

    messages->countOverride = 10000;
    clock->advance(std::chrono::hours(167));
    app.checkCleanMsg();
    settle();
    EXPECT_TRUE(prompts->alerts().empty());
    clock->advance(std::chrono::hours(1));
    setNow("2016-05-10 14:07:56");
    app.checkCleanMsg();
    settle();
    ASSERT_EQ(prompts->alerts().size(), 1u);
    EXPECT_EQ(prompts->alerts()[0].message,
              "\t您的Kerul存储空间过大，这可能会影响您的使用性能。\n\t清理：清除7天以前聊天记录\n"
              "\t设置："
              "选择信息存储方式");

    int settings = 0;
    foundation::NotificationCenter::defaultCenter().addObserver(this, kShowCleanMsgVCNotice,
                                                                [&](const auto&) { ++settings; });
    prompts->tap(2);
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
    EXPECT_EQ(settings, 1);
}

TEST_F(CleanPromptsTest, HistoryCleaningClearsOldRowsAndKeepsReferencedFiles) {
    messages->messages = {{{"2", "", "http://f/old.jpg", "", "", ""}, "2016-04-01 10:00:00"},
                          {{"2", "", "http://f/new.jpg", "", "", ""}, "2016-05-02 10:00:00"}};
    messages->rows = {{"chat", "", "13900000000", "2016-04-01 10:00:00"},
                      {"room", "r@conf", "", "2016-05-02 10:00:00"},
                      {"odd", "", "", "2016-01-01 00:00:00"}};
    std::ofstream(fs::path(app.getImageInfoPath()) / "old.jpg") << "x";
    std::ofstream(fs::path(app.getImageInfoPath()) / "new.jpg") << "x";
    int reloads = 0;
    foundation::NotificationCenter::defaultCenter().addObserver(this, kCleanMsgCacheDataNotice,
                                                                [&](const auto&) { ++reloads; });

    app.cleanMsgByType(kCleanMsgActionSevenDay);
    settle();
    foundation::NotificationCenter::defaultCenter().removeObserver(this);

    ASSERT_EQ(messages->messages.size(), 1u);
    ASSERT_EQ(messages->listUpdates.size(), 1u);
    EXPECT_EQ(messages->listUpdates[0], (Json{{"chat/13900000000",
                                               {{"k_mode", "chat"},
                                                {"k_jid", "13900000000"},
                                                {"k_subtitle", ""},
                                                {"k_date", ""},
                                                {"k_style", "1"},
                                                {"k_cleared", true}}}}));
    EXPECT_EQ(messages->spare2, (std::map<std::string, std::string>{{"13900000000", "0"}}));
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(app.getLastCleanMsgTimes(), "20160503");
    EXPECT_FALSE(fs::exists(fs::path(app.getImageInfoPath()) / "old.jpg"));
    EXPECT_TRUE(fs::exists(fs::path(app.getImageInfoPath()) / "new.jpg"));
}

TEST_F(CleanPromptsTest, LeavingTheForegroundCleansOnceADay) {
    messages->rows = {{"chat", "", "13900000000", "2015-01-01 10:00:00"}};
    app.appWillResignActive();
    app.appWillResignActive();
    settle();
    EXPECT_EQ(messages->listUpdates.size(), 1u);
    setNow("2016-05-04 08:00:00");
    app.appWillResignActive();
    settle();
    EXPECT_EQ(messages->listUpdates.size(), 2u);
    app.setCleanMsgActionType(std::string("Unknown"));
    setNow("2016-05-05 08:00:00");
    app.appWillResignActive();
    settle();
    EXPECT_EQ(messages->listUpdates.size(), 2u);
}

// A cleaning the store could not write (a full disk) is not counted as the
// day's: it runs again once the store writes.
TEST_F(CleanPromptsTest, ACleaningTheStoreCouldNotWriteRunsAgainTheSameDay) {
    messages->messages = {{{"2", "", "", "", "", ""}, "2015-01-01 10:00:00"}};
    messages->rows = {{"chat", "", "13900000000", "2015-01-01 10:00:00"}};
    messages->cannotWrite = true;
    app.appWillResignActive();
    settle();
    EXPECT_EQ(messages->messages.size(), 1u);
    EXPECT_NE(app.getLastCleanMsgTimes(), "20160503");

    messages->cannotWrite = false;
    app.appWillResignActive();
    settle();
    EXPECT_TRUE(messages->messages.empty());
    EXPECT_EQ(messages->listUpdates.size(), 1u);
    EXPECT_EQ(app.getLastCleanMsgTimes(), "20160503");
}

}  // namespace
