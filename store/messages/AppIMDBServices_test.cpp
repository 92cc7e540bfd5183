// The message store with the services a running app gives it: the upgrade
// chain's row heights, file deletions, names and expression request reach
// the real operations of the services singleton.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/GlobalCache.h"
#include "platform/foundation/UserDefaults.h"
#include "store/messages/testing/MessageStoreTest.h"

namespace {

namespace fs = std::filesystem;

class ProductionServices : public MessageStoreTest {
  protected:
    void SetUp() override { clearCaches(); }
    void TearDown() override { clearCaches(); }
    static void clearCaches() {
        GlobalCache::clearCachedObjects(GlobalCache::kUserName);
        GlobalCache::clearCachedObjects(GlobalCache::kCellHeight);
    }

    // The oldest layout plus a picture message of "901" whose two files are
    // on disk, opened with the services of a running app.
    std::shared_ptr<IMDBAction> openOldFile() {
        std::ifstream in(std::string(APP_TEST_DATA_DIR) + "/layout_v0.sql");
        EXPECT_TRUE(in);
        std::stringstream sql;
        sql << in.rdbuf();
        sql << "insert into Message_Info_Table(Mode,RoomJID,PhoneJID,MessageID,Message,"
               "MessageStatus,Date,Style,FromSide,Num,BigImageOrRecordURL,SmallImageURL,"
               "BigImaggOrRecordName,SmallImageNameOrRecordTime) values('chat',"
               "'XMPP_MODE_IS_CHAT','901','oldpic','picture','kovara','2015-03-01 05:00:00',"
               "'2','2','0','http://files/big_1.jpg','http://files/small_1.jpg','big_1.jpg',"
               "'small_1.jpg');";
        {
            auto db = store::Database::open(pathOf("IM_old.db"));
            EXPECT_TRUE(db.isOk());
            auto status = (*db)->exec(sql.str());
            EXPECT_TRUE(status.isOk()) << status.message();
        }
        auto opened =
            IMDBAction::openFile(pathOf("IM_old.db"), std::make_shared<AppIMDBServices>(env.app()));
        EXPECT_TRUE(opened.isOk()) << opened.status().message();
        return opened.isOk() ? *opened : nullptr;
    }

    fs::path picture(const std::string& name) {
        return fs::path(env.app().getImageInfoPath()) / name;
    }
    void writePicture(const std::string& name) { std::ofstream(picture(name)) << "jpeg"; }
};

TEST_F(ProductionServices, UpgradeMeasuresRowsDeletesFilesAndNamesThroughTheCore) {
    env.defaults().set(kIMDBCurrentVersionKey, "0");
    env.defaults().set("CloudSync_Switch", "CloudSync_No");
    // A name only the core knows (its name cache), not the directory.
    GlobalCache::cacheObject(std::string("Li"), "13900000002", GlobalCache::kUserName);
    writePicture("big_1.jpg");
    writePicture("small_1.jpg");
    writePicture("unrelated.jpg");

    store = openOldFile();
    ASSERT_TRUE(store);
    ASSERT_EQ(store->currentSchemaVersion(), 10);

    // Row heights measured by the chat display rules, the same as the
    // chat screen gets for the id.
    const MessageInfo html = store->GetOneMessageInfoByID("html");
    ASSERT_EQ(html.mStyle, "14");
    const double stored = std::stod(html.mSmallImageURL.value_or("0"));
    EXPECT_GT(stored, 0);
    EXPECT_DOUBLE_EQ(stored, env.app().getAndCacheIMCellHeightForMessage(
                                 std::string("<p>hi</p>"), std::string("html"), std::string("14"),
                                 std::string()));
    const MessageInfo news = store->GetOneMessageInfoByID("news");
    EXPECT_GT(std::stod(news.mBigImageOrRecordURL.value_or("0")), 0);

    // The old picture of "901" went with both of its files; others stay.
    EXPECT_EQ(store->GetOneMessageInfoByID("oldpic").mStyle, "0");
    EXPECT_FALSE(fs::exists(picture("big_1.jpg")));
    EXPECT_FALSE(fs::exists(picture("small_1.jpg")));
    EXPECT_TRUE(fs::exists(picture("unrelated.jpg")));

    // The circle notice names the joiner as the core does.
    const auto notices = store->getAllInfoByMode("chat", "901");
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].mMessage->find("imListSubtitle=Li 申请加入圈子."), std::string::npos);

    // The first defaults step asks the server for the expression package.
    const auto asked = server->requestsOf("get_expression_url");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0]["527_action"], "ASI_DownLoad_File_Only");
}

TEST_F(ProductionServices, NamesComeFromTheCoreBeforeTheDirectory) {
    AppIMDBServices real(env.app());
    contacts->names["13900000003"] = "Directory Wang";
    env.app().setChatNewsName("Saved Wang", "13900000004");
    EXPECT_EQ(real.getNameByMobile("13900000003"), "Directory Wang");
    EXPECT_EQ(real.nameFromDBMobile("13900000004"), "Saved Wang");
    EXPECT_EQ(real.getNameByMobile("901"), env.app().getNameByMobile("901"));
    EXPECT_NE(real.getNameByMobile("901"), "901");
    EXPECT_EQ(real.getNameByMobile("13900000009"), "13900000009");
}

}  // namespace
