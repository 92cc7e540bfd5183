#include <gtest/gtest.h>

#include <fstream>

#include "app/GlobalCache.h"
#include "app/MySingleton.h"
#include "app/testing/AppTestEnvironment.h"
#include "platform/foundation/PropertyList.h"

namespace {

using foundation::Json;

class SettingsTest : public ::testing::Test {
  protected:
    AppTestEnvironment env;
    MySingleton& app = env.app();
    foundation::UserDefaults& defaults = env.defaults();

    void setRecords(Json records, const std::string& userName) {
        defaults.set(kUserDBArrayKey, std::move(records));
        defaults.set(kUserNameKey, userName);
    }
};

TEST_F(SettingsTest, MobileAndSessionFallBackInMemoryOnly) {
    EXPECT_EQ(app.getUserMobile(), kNoMobileText);
    EXPECT_EQ(app.getUserSessionId(), kNoSessionIdText);
    EXPECT_FALSE(defaults.contains(kUserMobileKey));
    EXPECT_FALSE(defaults.contains(kUserSessionIdKey));

    // The memory copy answers until the setter replaces it.
    defaults.set(kUserMobileKey, "13800000000");
    EXPECT_EQ(app.getUserMobile(), kNoMobileText);
    app.setUserMobile("13900000000");
    EXPECT_EQ(app.getUserMobile(), "13900000000");
    app.setUserSessionId("abc");
    EXPECT_EQ(app.getUserSessionId(), "abc");

    // A fresh object reads what the setters stored.
    MySingleton other(std::shared_ptr<foundation::UserDefaults>(&defaults, [](auto*) {}));
    EXPECT_EQ(other.getUserMobile(), "13900000000");
    EXPECT_EQ(other.getUserSessionId(), "abc");
}

TEST_F(SettingsTest, PasswordsAreStoredEncrypted) {
    EXPECT_EQ(app.getUserPassword(), std::nullopt);
    ASSERT_EQ(app.setUserPassword("登录 pass"), 0);
    EXPECT_NE(defaults.string(kUserPasswordKey), "登录 pass");
    EXPECT_EQ(defaults.string(kUserPasswordKey),
              app.passwdDESEncryptStr("登录 pass", kLoginPasswordKeyText));
    EXPECT_EQ(app.getUserPassword(), "登录 pass");

    defaults.set(kUserPasswordKey, "garbage!!");
    EXPECT_EQ(app.getUserPassword(), std::nullopt);
}

TEST_F(SettingsTest, AccountGettersFallBack) {
    app.setUserMobile("13800000000");
    app.setUserPassword("login");
    struct Case {
        const char* what;
        std::function<void()> store;  // what is stored before the read
        std::function<std::optional<std::string>()> read;
        std::optional<std::string> expected;
    };
    const std::string imSecret = *app.AESBase64EncryptStr("im-secret", kIMPasswordKeyText);
    const Case cases[] = {
        {"im account absent", [&] { app.setIMAccount(std::nullopt); },
         [&] { return app.getIMAccount(); }, "13800000000"},
        {"im account empty", [&] { app.setIMAccount(""); }, [&] { return app.getIMAccount(); },
         "13800000000"},
        {"im account", [&] { app.setIMAccount("im1"); }, [&] { return app.getIMAccount(); }, "im1"},
        {"im password absent", [&] { app.setIMPassword(std::nullopt); },
         [&] { return app.getIMPassword(); }, "login"},
        {"im password", [&] { app.setIMPassword(imSecret); }, [&] { return app.getIMPassword(); },
         "im-secret"},
        {"im password broken", [&] { app.setIMPassword("%%%"); },
         [&] { return app.getIMPassword(); }, std::nullopt},
        {"sip account absent", [&] { app.setSipAccount(std::nullopt); },
         [&] { return app.getSipAccount(); }, "13800000000"},
        {"sip password absent", [&] { app.setSipPassword(std::nullopt); },
         [&] { return app.getSipPassword(); }, "login"},
        {"sip password", [&] { app.setSipPassword(imSecret); },
         [&] { return app.getSipPassword(); }, "im-secret"},
        {"binding absent", [&] { defaults.remove(kUserBindingKey); },
         [&] { return app.getUserBinding(); }, "0"},
        {"binding set", [&] { app.setUserBinding(); }, [&] { return app.getUserBinding(); }, "1"},
        {"custom info absent", [&] { defaults.remove(kUserCustomInfoVersionKey); },
         [&] { return app.getCustomInfoVersion(); }, "0"},
        {"custom info empty", [&] { app.setCustomInfoVersion(""); },
         [&] { return app.getCustomInfoVersion(); }, "0"},
        {"custom info", [&] { app.setCustomInfoVersion("3"); },
         [&] { return app.getCustomInfoVersion(); }, "3"},
        {"sms template absent", [&] { defaults.remove(kUserSMSInviteTemplateKey); },
         [&] { return app.getSMSInviteTemplate(); }, ""},
        {"sms template", [&] { app.setSMSInviteTemplate("hi %@"); },
         [&] { return app.getSMSInviteTemplate(); }, "hi %@"},
        {"status time absent", [&] { defaults.remove(kUserQueryMessageStatusTimeKey); },
         [&] { return app.getMessageStatusTime(); }, ""},
        {"status time", [&] { app.setMessageStatusTime("2016-01-01 00:00:00"); },
         [&] { return app.getMessageStatusTime(); }, "2016-01-01 00:00:00"},
    };
    for (const Case& c : cases) {
        c.store();
        EXPECT_EQ(c.read(), c.expected) << c.what;
    }
    EXPECT_FALSE(defaults.contains(kUserSipAccountKey));  // nothing removes the key
}

TEST_F(SettingsTest, CloudSyncSwitch) {
    EXPECT_TRUE(app.getCloudSyncSwitchStatus());
    EXPECT_EQ(defaults.string(kCloudSyncSwitchKey), "CloudSync_Yes");
    app.setCloudSyncSwitch(false);
    EXPECT_FALSE(app.getCloudSyncSwitchStatus());
    defaults.set(kCloudSyncSwitchKey, "something else");
    EXPECT_TRUE(app.getCloudSyncSwitchStatus());
}

TEST_F(SettingsTest, KnownRegisteredUsersMerge) {
    const std::string cat = GlobalCache::kVeskoUser;
    defaults.set(kVeskoUserArrayKey, Json{"111"});
    app.setVeskoUserArrayForArray({"222", "111", "333", "222"});
    EXPECT_EQ(app.getVeskoUserArray(), (std::vector<std::string>{"111", "222", "333"}));
    EXPECT_EQ(defaults.array(kVeskoUserArrayKey), (Json{"111", "222", "333"}));
    EXPECT_EQ(GlobalCache::getCached<std::string>("222", cat), "YES");
    EXPECT_FALSE(GlobalCache::getCachedObject("111", cat).has_value());  // known before: not cached

    app.setVeskoUserArrayForArray({});
    EXPECT_EQ(app.getVeskoUserArray().size(), 3u);
}

TEST_F(SettingsTest, RecordUpdatesTouchOnlyTheCurrentUser) {
    setRecords(Json{{{"name", "alice"}}, {{"name", "bob"}, {"User_LastTime", "20160101120000"}}},
               "bob");
    app.setUserSigninStatus(std::string(kSigninStatusSignedIn));
    const Json records = defaults.array(kUserDBArrayKey);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0], (Json{{"name", "alice"}}));
    EXPECT_EQ(records[1]["User_Signin_Status"], kSigninStatusSignedIn);
    EXPECT_EQ(app.getUserSigninStatus(), kSigninStatusSignedIn);

    app.setLastTime(std::nullopt);
    EXPECT_FALSE(defaults.array(kUserDBArrayKey)[1].contains("User_LastTime"));
}

TEST_F(SettingsTest, RecordReadersWithoutARecord) {
    EXPECT_EQ(app.getUserSigninStatus(), "NO");
    EXPECT_EQ(app.getLastTime(), "0");
    setRecords(Json{{{"name", "alice"}}}, "alice");
    EXPECT_EQ(app.getUserSigninStatus(), std::nullopt);
    EXPECT_EQ(app.getLastTime(), "0");
    setRecords(Json{{{"name", "alice"}}}, "carol");
    EXPECT_EQ(app.getUserSigninStatus(), "NO");
}

TEST_F(SettingsTest, LastTimeSecondsAreRepaired) {
    struct Case {
        const char* stored;
        const char* answered;
    };
    const Case cases[] = {
        {"20160101120061", "20160101120059"},
        {"20160101120059", "20160101120059"},
        {"2016010112006", "2016010112006"},  // 13 digits: unchanged
    };
    for (const Case& c : cases) {
        setRecords(Json{{{"name", "alice"}, {"User_LastTime", c.stored}}}, "alice");
        EXPECT_EQ(app.getLastTime(), c.answered);
        EXPECT_EQ(defaults.array(kUserDBArrayKey)[0]["User_LastTime"], c.answered);
    }
}

TEST_F(SettingsTest, UserDatabaseInitialisedNeedsRecordAndFile) {
    const std::filesystem::path docs = env.documents();
    auto touch = [](const std::filesystem::path& file) { std::ofstream(file) << "db"; };

    setRecords(Json{{{"name", "alice"}}}, "alice");
    EXPECT_EQ(app.getUserDBIsInit(), "NO");
    touch(docs / "alice.db");
    EXPECT_EQ(app.getUserDBIsInit(), "YES");
    EXPECT_EQ(defaults.string(kUserDBIsInitKey), "YES");

    // A database without a record of its user is deleted.
    setRecords(Json::array(), "alice");
    EXPECT_EQ(app.getUserDBIsInit(), "NO");
    EXPECT_FALSE(std::filesystem::exists(docs / "alice.db"));

    // A user name that is no plain file name names no database at all.
    touch(docs.parent_path() / "victim.db");
    setRecords(Json::array(), "../victim");
    EXPECT_EQ(app.getUserDBIsInit(), "NO");
    EXPECT_TRUE(std::filesystem::exists(docs.parent_path() / "victim.db"));
}

TEST_F(SettingsTest, LastReadDatesPerMobile) {
    app.setUserMobile("13800000000");
    app.setLastReadMsgDate("2016-01-01 10:00:00", "room1@conference");
    app.setLastReadMsgDate("2016-01-02 10:00:00", "");
    app.setLastReadMsgDate("", "peer@im");
    EXPECT_EQ(app.getLastReadMsgDateByAccount("room1@conference"), "2016-01-01 10:00:00");
    EXPECT_EQ(app.getLastReadMsgDateByAccount("peer@im"), std::nullopt);
    EXPECT_EQ(app.getLastReadMsgDateByAccount(""), std::nullopt);

    app.setUserMobile("13900000000");
    EXPECT_EQ(app.getLastReadMsgDateByAccount("room1@conference"), std::nullopt);
    app.setLastReadMsgDate("2016-02-01 00:00:00", "room1@conference");

    // Every change is saved to the category's file.
    GlobalCache::syncQueue()->sync([] {});
    auto saved = foundation::PropertyList::readFile(
        GlobalCache::localPathForCategory(GlobalCache::kAccountLastReadMsg));
    ASSERT_TRUE(saved.isOk());
    EXPECT_EQ((*saved)["13800000000"]["room1@conference"], "2016-01-01 10:00:00");
    EXPECT_EQ((*saved)["13900000000"]["room1@conference"], "2016-02-01 00:00:00");

    // The same date again leaves the file alone; a date that moved writes it.
    const auto file = GlobalCache::localPathForCategory(GlobalCache::kAccountLastReadMsg);
    std::filesystem::remove(file);
    app.setLastReadMsgDate("2016-02-01 00:00:00", "room1@conference");
    GlobalCache::syncQueue()->sync([] {});
    EXPECT_FALSE(std::filesystem::exists(file));
    app.setLastReadMsgDate("2016-02-02 00:00:00", "room1@conference");
    GlobalCache::syncQueue()->sync([] {});
    saved = foundation::PropertyList::readFile(file);
    ASSERT_TRUE(saved.isOk());
    EXPECT_EQ((*saved)["13800000000"]["room1@conference"], "2016-01-01 10:00:00");
    EXPECT_EQ((*saved)["13900000000"]["room1@conference"], "2016-02-02 00:00:00");
}

TEST_F(SettingsTest, ConversationNames) {
    EXPECT_EQ(app.getChatNewsNameByJid("news@im"), std::nullopt);
    app.setChatNewsName("新闻", "news@im");
    app.setChatNewsName("公告", "notice@im");
    EXPECT_EQ(app.getChatNewsNameByJid("news@im"), "新闻");
    EXPECT_EQ(defaults.dictionary(kIMChatNewsNameKey),
              (Json{{"news@im", "新闻"}, {"notice@im", "公告"}}));
}

}  // namespace
