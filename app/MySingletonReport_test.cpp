#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "app/DownloadAddress.h"
#include "app/testing/CoreServicesTest.h"
#include "app/testing/TestPictures.h"
#include "platform/foundation/Codecs.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/UserDefaults.h"

namespace {

namespace fs = std::filesystem;
namespace files = foundation::files;
using foundation::Json;

class ReportTest : public CoreServicesTest {
  protected:
    ReportTest() {
        env.defaults().set(kUserNameKey, "alice");
        app.setUserMobile("13800000000");
    }
    fs::path touch(const std::string& folder, const std::string& name) {
        const fs::path path = fs::path(folder) / name;
        std::ofstream(path) << "x";
        return path;
    }
};

TEST_F(ReportTest, ReadReportsNameTheConversation) {
    const std::pair<const char*, const char*> cases[] = {{"room", "groupchat#r@conference"},
                                                         {"chat", "chat#r@conference"},
                                                         {"gs", "chat#r@conference"}};
    for (const auto& [mode, relation] : cases)
        app.reportingOperationActionWithUnreadJid("r@conference", mode);
    app.reportingOperationActionWithUnreadJid("", "chat");
    app.reportingOperationActionWithUnreadJid("r@conference", "");
    auto sent = server->requestsOf("report_op_action");
    ASSERT_EQ(sent.size(), 3u);
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i]["key_op_type"], "1");
        EXPECT_EQ(sent[i]["key_relation_id"], cases[i].second);
    }
}

TEST_F(ReportTest, LabelsAreStoredPerMobileWithTheirDay) {
    GlobalCache::cacheObject(Json{{"UI_nick", "kept"}}, "13800000001",
                             GlobalCache::kUserInformation);
    app.JsonQueryBatchLabelNotice(Json::array({{{"mobile", "13800000001"}, {"label", "a\nb\r\nc"}},
                                               {{"mobile", ""}, {"label", "skipped"}},
                                               {{"label", "no mobile"}}}));
    auto info = GlobalCache::getCached<Json>("13800000001", GlobalCache::kUserInformation);
    ASSERT_TRUE(info);
    EXPECT_EQ((*info)["UI_label"], "a,b,c");
    EXPECT_EQ((*info)["UI_label_update"], "20160503");
    EXPECT_EQ((*info)["UI_nick"], "kept");
    GlobalCache::syncQueue()->sync([] {});
    EXPECT_TRUE(files::exists(GlobalCache::localPathForCategory(GlobalCache::kUserInformation)));
}

// A record whose label is not a text says nothing about the label: the one
// known so far stays, with its day, and the other records are still stored.
TEST_F(ReportTest, ALabelOfAnotherTypeLeavesTheKnownOne) {
    const Json known{{"UI_nick", "kept"}, {"UI_label", "老标签"}, {"UI_label_update", "20160401"}};
    const std::vector<std::pair<const char*, Json>> cases{
        {"number", Json{{"mobile", "13800000001"}, {"label", 7}}},
        {"array", Json{{"mobile", "13800000001"}, {"label", Json::array({"a"})}}},
        {"object", Json{{"mobile", "13800000001"}, {"label", Json{{"a", "b"}}}}},
        {"null", Json{{"mobile", "13800000001"}, {"label", nullptr}}},
        {"true", Json{{"mobile", "13800000001"}, {"label", true}}},
        {"absent", Json{{"mobile", "13800000001"}}},
    };
    for (const auto& [name, record] : cases) {
        SCOPED_TRACE(name);
        GlobalCache::cacheObject(known, "13800000001", GlobalCache::kUserInformation);
        GlobalCache::cacheObject(Json::object(), "13800000002", GlobalCache::kUserInformation);
        app.JsonQueryBatchLabelNotice(
            Json::array({record, {{"mobile", "13800000002"}, {"label", "新"}}}));
        auto info = GlobalCache::getCached<Json>("13800000001", GlobalCache::kUserInformation);
        ASSERT_TRUE(info);
        EXPECT_EQ(*info, known);
        auto other = GlobalCache::getCached<Json>("13800000002", GlobalCache::kUserInformation);
        ASSERT_TRUE(other);
        EXPECT_EQ((*other)["UI_label"], "新");
    }
}

TEST_F(ReportTest, LabelQueriesAskForRegisteredContacts) {
    app.updateAllUserLabel();
    EXPECT_TRUE(server->calls.empty());
    contacts->registered = {"13800000001"};
    app.updateAllUserLabel();
    EXPECT_EQ(server->calls, std::vector<std::string>{"m1_contact_label_batchquery"});
}

TEST_F(ReportTest, ServerAddresses) {
    MySingleton::Configuration config;
    config.imServerHost = "im.example";
    app.setConfiguration(config);
    EXPECT_EQ(app.getContactServer(),
              "https://im.example:9060/addressbook/fileurl/contactsyn/contact!fileurl");
    EXPECT_EQ(app.getSipServer(), std::nullopt);
    env.defaults().set(kUserServerListKey, Json::array({{{"sip_server", "sip.example"}}}));
    EXPECT_EQ(app.getSipServer(), "sip.example");
}

TEST_F(ReportTest, TheOwnPictureIsInstalledRoundedAsPng) {
    int notices = 0;
    auto& center = foundation::NotificationCenter::defaultCenter();
    center.addObserver(this, kReloadAvatarNoticeName, [&](const auto&) { ++notices; });
    app.JsonDownLoadPersonalPictureNotice(
        {{"json_notice_status", "0"},
         {"json_notice_photo_content", foundation::base64Encode(testPng(20, 20))},
         {"json_notice_timestamp", "1462255000"}});
    center.removeObserver(this);
    const fs::path file = fs::path(app.getSpecialImagePath()) / "alice_Avatar.jpg";
    auto bytes = files::readFile(file);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(media::detectFormat(*bytes), media::ImageFormat::kPng);
    EXPECT_EQ(media::alphaOf(media::decodeImage(*bytes)->pixel(0, 0)), 0);  // a rounded corner
    EXPECT_EQ(env.defaults().string(kUserTimeStampKey), "1462255000");
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(app.getYouAvatar().pixelWidth(), 20);
}

TEST_F(ReportTest, ACorruptOwnPictureKeepsTheOldOneAndItsTimeStamp) {
    const fs::path file = fs::path(app.getSpecialImagePath()) / "alice_Avatar.jpg";
    ASSERT_TRUE(files::writeAtomically(file, testPng()).isOk());
    env.defaults().set(kUserTimeStampKey, "1");
    app.JsonDownLoadPersonalPictureNotice(
        {{"json_notice_status", "0"},
         {"json_notice_photo_content", foundation::base64Encode("not a picture")},
         {"json_notice_timestamp", "2"}});
    EXPECT_EQ(files::readFile(file).valueOr(""), testPng());
    EXPECT_EQ(env.defaults().string(kUserTimeStampKey), "1");
}

TEST_F(ReportTest, TheWelcomePictureIsFetchedOnlyFromTheFileServersDownloadPath) {
    media::setDownloadBase([] { return std::string("http://files.test/dfs/download/M00/"); });
    for (const char* url : {"file:///etc/passwd", "http://elsewhere.test/dfs/download/M00/bg.png",
                            "http://files.test/dfs/download/M00/../x/bg.png",
                            "http://files.test/dfs/download/M00/bg.png?x=1", "concat:a|b"})
        app.WelcomeBGNotice(Json::array({url}));
    EXPECT_EQ(app.operationQueue().operationCount(), 0u);
    media::setDownloadBase(nullptr);
}

TEST_F(ReportTest, TheWelcomePictureIsStoredOnlyWhenItIsOne) {
    env.defaults().set(kUserBGURLKey, "http://old/bg.png");
    app.WelcomeBGNotice(Json::array({"http://old/bg.png"}));
    app.WelcomeBGNotice(Json::array({"Json_NetWork_Error"}));
    app.WelcomeBGNotice(Json::array({"file:///etc/passwd"}));
    EXPECT_EQ(app.operationQueue().operationCount(), 0u);

    const fs::path file = fs::path(app.getSpecialImagePath()) / kWelcomeImageFileName;
    app.didFinishLoadingBG(1, "<html>not found</html>", "http://new/bg.png");
    app.didFinishLoadingBG(0, testPng(), "http://new/bg.png");
    EXPECT_FALSE(files::exists(file));
    EXPECT_EQ(env.defaults().string(kUserBGURLKey), "http://old/bg.png");
    app.didFinishLoadingBG(1, testPng(), "http://new/bg.png");
    EXPECT_TRUE(files::exists(file));
    EXPECT_EQ(env.defaults().string(kUserBGURLKey), "http://new/bg.png");
}

TEST_F(ReportTest, MessageFilesAreDeletedByStyle) {
    const fs::path big = touch(app.getImageInfoPath(), "big.jpg");
    const fs::path small = touch(app.getImageInfoPath(), "kovara");
    MessageFileFields picture{"2", "", "http://f/M00/big.jpg", "kovara", "kovara", "kovara"};
    app.deleteFileFromSandBox(kDeleteMessageFileAction, picture);
    EXPECT_FALSE(files::exists(big));
    EXPECT_TRUE(files::exists(small));

    // A speaking picture: "server part;local part" in three fields.
    const fs::path bigPart = touch(app.getImageInfoPath(), "b.jpg");
    const fs::path voice = touch(app.getAvInfoPath(), "v.amr");
    const fs::path lonely = touch(app.getAvInfoPath(), "single.amr");
    MessageFileFields speaking{"9", "", "/ab/b.jpg;b.jpg", "kovara;kovara", "/ab/v.amr;v.amr", ""};
    app.deleteFileFromSandBox(kDeleteMessageFileAction, speaking);
    EXPECT_FALSE(files::exists(bigPart));
    EXPECT_FALSE(files::exists(voice));
    speaking.bigImaggOrRecordName = "single.amr";
    app.deleteFileFromSandBox(kDeleteMessageFileAction, speaking);
    EXPECT_TRUE(files::exists(lonely));

    app.deleteFileFromSandBox(kDeleteMessageFileAction, std::nullopt);
    const fs::path document = touch(app.getFileDirectoryPath("pdf"), "report.pdf");
    app.deleteFileFromSandBox(kDeleteMessageFileAction,
                              MessageFileFields{"11", "", "", "", "report.pdf", ""});
    EXPECT_FALSE(files::exists(document));
}

TEST_F(ReportTest, DeletionNeverLeavesItsFolder) {
    const fs::path outside = touch(env.documents(), "precious.db");
    app.deleteByFileName("../precious.db", "2");
    app.deleteByFileName("../../Documents/precious.db", "3");
    app.removeDocumentPluginFileName("../Documents/precious.db");
    EXPECT_TRUE(files::exists(outside));
    app.removeDocumentPluginFileName("precious.db");
    EXPECT_FALSE(files::exists(outside));
}

TEST_F(ReportTest, TheDatabaseAndLicenceActions) {
    const fs::path db = touch(env.documents(), "IM_alice.db");
    const fs::path wal = touch(env.documents(), "IM_alice.db-wal");
    const fs::path shm = touch(env.documents(), "IM_alice.db-shm");
    const fs::path other = touch(env.documents(), "IM_bob.db-wal");
    const fs::path licence = touch(app.getSpecialImagePath(), kLicenseImageFileName);
    app.deleteFileFromSandBox("Unknown", std::nullopt);
    EXPECT_TRUE(files::exists(db));
    app.deleteFileFromSandBox(kDeleteIMDBAction, std::nullopt);
    app.deleteFileFromSandBox(kDeleteLicenseImageAction, std::nullopt);
    EXPECT_FALSE(files::exists(db));
    EXPECT_FALSE(files::exists(wal));
    EXPECT_FALSE(files::exists(shm));
    EXPECT_TRUE(files::exists(other));
    EXPECT_FALSE(files::exists(licence));
}

TEST_F(ReportTest, ReportsAreQueuedAndThePushTokenOnlyWithAToken) {
    app.startOperationReportAPNSToken();
    app.startOperationReportAPPInfo();
    env.defaults().set(kDeviceTokenKey, "token");
    app.startOperationReportAPNSToken();
    app.operationQueue().waitUntilAllOperationsAreFinished();
    auto calls = server->calls;
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls, (std::vector<std::string>{"report APNS_Token", "report APP_Info"}));
}

}  // namespace
