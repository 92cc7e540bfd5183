#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>
#include <utility>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "store/messages/testing/HeldCheck.h"
#include "store/messages/testing/MessageStoreTest.h"

namespace {

using foundation::Json;

class Upgrade : public MessageStoreTest {
  protected:
    void SetUp() override {}  // each test opens its own files

    // A database file made from one of the fixture scripts.
    void makeFile(const std::string& name, const std::string& fixture) {
        std::ifstream in(std::string(APP_TEST_DATA_DIR) + "/" + fixture);
        ASSERT_TRUE(in) << fixture;
        std::stringstream sql;
        sql << in.rdbuf();
        auto db = store::Database::open(pathOf(name));
        ASSERT_TRUE(db.isOk());
        auto status = (*db)->exec(sql.str());
        ASSERT_TRUE(status.isOk()) << status.message();
    }
    std::string installationMark() { return env.defaults().string(kIMDBCurrentVersionKey); }
};

// The old behaviour this guards against: one mark per installation, so the
// second user's older file was never upgraded.
TEST_F(Upgrade, SecondUsersOlderFileIsUpgradedStepByStep) {
    env.defaults().set(kIMDBCurrentVersionKey, "10");
    env.defaults().set("CloudSync_Switch", "CloudSync_No");
    services->names["13900000002"] = "Li";
    makeFile("IM_second.db", "layout_v0.sql");
    store = open("IM_second.db");
    ASSERT_TRUE(store);
    EXPECT_EQ(store->currentSchemaVersion(), 10);

    // Settings rows and room ids for the tables the old layout lacked.
    EXPECT_EQ(store->getAllAttByJid("room_a")["kSpare1"], "Update");
    EXPECT_EQ(store->getAllAttByJid("room_a")["kSave"], "yes");
    EXPECT_EQ(store->getAllAttByJid("p1")["kMode"], "chat");
    EXPECT_TRUE(store->isHaveIDInTable5("ra1"));
    EXPECT_TRUE(store->isHaveIDInTable5("ra2"));

    // Style-10 messages in the styles that display them.
    const MessageInfo file = store->GetOneMessageInfoByID("file");
    EXPECT_EQ(file.mStyle, "11");
    EXPECT_EQ(file.mBigImageOrRecordURL, "bcdefghij");
    EXPECT_EQ(store->GetOneMessageInfoByID("nofile").mBigImageOrRecordURL,
              "file_url_error_20130620");
    const MessageInfo html = store->GetOneMessageInfoByID("html");
    EXPECT_EQ(html.mStyle, "14");
    EXPECT_EQ(html.mBigImageOrRecordURL, "<p>hi</p>");
    EXPECT_EQ(html.mSmallImageURL, "44.500000");
    const MessageInfo web = store->GetOneMessageInfoByID("web");
    EXPECT_EQ(web.mStyle, "15");
    EXPECT_EQ(web.mBigImageOrRecordURL, "<b>m</b>");
    EXPECT_EQ(web.mBigImaggOrRecordName, "E7");
    EXPECT_EQ(web.mSmallImageNameOrRecordTime, "webhtml_Base64_error");
    const MessageInfo card = store->GetOneMessageInfoByID("card");
    EXPECT_EQ(card.mStyle, "19");
    EXPECT_EQ(card.mBigImageOrRecordURL, "PA");
    EXPECT_EQ(card.mSmallImageURL, "Paper");
    EXPECT_EQ(store->GetOneMessageInfoByID("news").mStyle, "20");
    EXPECT_EQ(store->GetOneMessageInfoByID("news").mBigImageOrRecordURL, "44.500000");

    // Circle notices of "901" stored again; its other old messages gone with their files.
    EXPECT_EQ(store->GetOneMessageInfoByID("notice").mStyle, "0");
    EXPECT_EQ(store->GetOneMessageInfoByID("junk").mStyle, "0");
    EXPECT_EQ(services->deletedFilesOf, std::vector<std::string>{"junk"});
    const auto notices = store->getAllInfoByMode("chat", "901");
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].mStyle, "12");
    EXPECT_NE(notices[0].mMessage->find("|||imListSubtitle=Li 申请加入圈子."), std::string::npos);
    EXPECT_EQ(notices[0].mBigImageOrRecordURL, "hello");
    EXPECT_EQ(notices[0].mSmallImageURL, "G1");

    // Conversation rows take the style of their newest message.
    EXPECT_EQ(store->GetOneListInfoByJID("p1").mStyle, "11");
    EXPECT_EQ(store->GetOneListInfoByJID("p1").mMessage, "kovara");
    EXPECT_EQ(store->GetOneListInfoByJID("p_empty").mStyle, "1");
    EXPECT_EQ(store->GetOneListInfoByJID("p_empty").mMessage, "");

    // The business columns exist now, so question messages can be stored.
    EXPECT_EQ(store->TDReceivedIMToDBandMode(
                  "room", "room_a", "139", "q1", "?", "0", "2016-01-01 00:00:00", "1001", "2", "1",
                  "0", "k", "k", "k", "k", {{"bizid", "Q1"}, {"qno", "N"}, {"state", "1"}}),
              0);
    // The installation's account defaults were done before and stay as they are.
    EXPECT_EQ(env.defaults().string("CloudSync_Switch"), "CloudSync_No");
    EXPECT_EQ(services->expressionDownloads, 0);
}

// A file of an earlier layout is upgraded before the store is handed out,
// but the whole-file check is not made on the caller's thread first: it
// reads the file on a thread of its own while the upgraded store answers,
// the upgrade's writes stay in the log until the file is known sound, and
// the engine's writes wait for its verdict, as at every other start.
TEST_F(Upgrade, AnOlderFileIsCheckedBesideTheCallerNotBeforeTheUpgrade) {
    foundation::RunLoop::main().bindToCurrentThread();
    makeFile("IM_older.db", "layout_v0.sql");
    const auto file = pathOf("IM_older.db");
    const auto bytesOf = [&] {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string before = bytesOf();
    auto checkThread = std::make_shared<std::promise<std::thread::id>>();
    store::HeldCheck hold([checkThread] { checkThread->set_value(std::this_thread::get_id()); });
    store = open("IM_older.db");
    ASSERT_TRUE(store);
    auto checkedOn = checkThread->get_future();
    ASSERT_EQ(checkedOn.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_NE(checkedOn.get(), std::this_thread::get_id());
    EXPECT_TRUE(store->dbQueue().checking());
    // Upgraded and answering while the check reads.
    EXPECT_EQ(store->currentSchemaVersion(), 10);
    EXPECT_EQ(store->GetOneMessageInfoByID("file").mStyle, "11");
    // Nothing copied into the file yet (its first page says it keeps a log now).
    const std::string during = bytesOf();
    ASSERT_EQ(during.size(), before.size());
    EXPECT_TRUE(during.compare(4096, std::string::npos, before, 4096) == 0);
    std::atomic<int> written{-1};
    std::thread engine([&] { written = storeChat("p2", "held", "2016-02-01 00:00:00"); });
    EXPECT_TRUE(foundation::RunLoop::main().runUntil(
        [&] { return store->dbQueue().waitingForCheck() > 0; }));
    EXPECT_EQ(written.load(), -1);
    hold.release();
    engine.join();
    EXPECT_TRUE(store->dbQueue().waitUntilChecked());
    EXPECT_EQ(written.load(), 0);
    EXPECT_EQ(store->GetOneMessageInfoByID("held").mMessageID, "held");
}

TEST_F(Upgrade, TwoUsersFilesAreUpgradedIndependently) {
    makeFile("IM_u1.db", "layout_v0.sql");
    makeFile("IM_u2.db", "layout_v0.sql");
    auto first = open("IM_u1.db");
    ASSERT_TRUE(first);
    EXPECT_EQ(installationMark(), "10");
    EXPECT_EQ(first->GetOneMessageInfoByID("file").mStyle, "11");

    auto second = open("IM_u2.db");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->currentSchemaVersion(), 10);
    EXPECT_EQ(second->GetOneMessageInfoByID("file").mStyle, "11");
    EXPECT_EQ(second->GetOneMessageInfoByID("html").mStyle, "14");
    EXPECT_EQ(services->expressionDownloads, 1);
}

TEST_F(Upgrade, FreshInstallationSetsTheAccountDefaultsOnce) {
    signIn->countryCode.reset();
    env.defaults().set("CloudSync_Switch", "CloudSync_No");
    store = open("IM_new.db");
    ASSERT_TRUE(store);
    EXPECT_EQ(store->currentSchemaVersion(), 10);
    EXPECT_EQ(installationMark(), "10");
    EXPECT_EQ(env.defaults().string("CloudSync_Switch"), "CloudSync_Yes");
    EXPECT_EQ(env.defaults().string("Is_Server_Password"), "NO");
    EXPECT_EQ(env.defaults().string("Is_Account_First_Used"), "YES");
    EXPECT_EQ(env.defaults().array("User_Account_Array"), Json::array());
    EXPECT_EQ(env.defaults().dictionary("User_EC_Info")["EC_Pwd2"], "");
    EXPECT_EQ(signIn->countryCode, "0086");
    EXPECT_EQ(services->expressionDownloads, 1);

    env.defaults().set("CloudSync_Switch", "CloudSync_No");
    auto other = open("IM_other.db");
    ASSERT_TRUE(other);
    EXPECT_EQ(env.defaults().string("CloudSync_Switch"), "CloudSync_No");
    EXPECT_EQ(services->expressionDownloads, 1);
}

TEST_F(Upgrade, InstallationMarkTextRules) {
    struct Case {
        const char* mark;
        const char* after;
        int downloads;
    };
    const Case cases[] = {{"11", "11", 0}, {"abc", "10", 1}, {"-3", "10", 1}, {"2", "10", 0}};
    int n = 0;
    for (const Case& c : cases) {
        env.defaults().set(kIMDBCurrentVersionKey, c.mark);
        services->expressionDownloads = 0;
        auto opened = open("IM_mark" + std::to_string(n++) + ".db");
        ASSERT_TRUE(opened);
        EXPECT_EQ(installationMark(), c.after) << c.mark;
        EXPECT_EQ(services->expressionDownloads, c.downloads) << c.mark;
    }
}

TEST_F(Upgrade, FailedStepIsRetriedAtTheNextOpening) {
    makeFile("IM_v6.db", "layout_v6_failing.sql");
    store = open("IM_v6.db");
    ASSERT_TRUE(store);
    EXPECT_EQ(store->currentSchemaVersion(), 6);
    EXPECT_EQ(store->GetOneMessageInfoByID("html").mStyle, "10");
    exec("drop trigger disk_full");
    store.reset();

    store = open("IM_v6.db");
    ASSERT_TRUE(store);
    EXPECT_EQ(store->currentSchemaVersion(), 10);
    EXPECT_EQ(store->GetOneMessageInfoByID("html").mStyle, "14");
}

// A file taken from the start again (its level unknown) keeps what the user
// set and the notices the first run made.
TEST_F(Upgrade, RunningTheStepsAgainLosesNothing) {
    makeFile("IM_again.db", "layout_v0.sql");
    store = open("IM_again.db");
    ASSERT_TRUE(store);
    ASSERT_EQ(store->setAttPushByJid("room_a", "no"), 0);
    ASSERT_EQ(store->receivedIMToDBandMode("chat", std::string(kRoomJidOfChat), "901", "n2",
                                           "later notice", "2", "2016-01-01 00:00:00", "12", "2",
                                           "0", "0", "k", "k", "k", "k"),
              0);
    const auto settingsRows = count("select count(*) from JID_Att_Table");
    const auto idRows = count("select count(*) from Message_ID_Table");
    exec("pragma user_version = 0");
    store.reset();

    store = open("IM_again.db");
    ASSERT_TRUE(store);
    EXPECT_EQ(store->getAttPushByJid("room_a"), "no");
    EXPECT_EQ(count("select count(*) from JID_Att_Table"), settingsRows);
    EXPECT_EQ(count("select count(*) from Message_ID_Table"), idRows);
    EXPECT_EQ(store->getAllInfoByMode("chat", "901").size(), 2u);
}

}  // namespace
