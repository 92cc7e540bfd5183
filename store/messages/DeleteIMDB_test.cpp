// "Delete_IM_DB" of the services singleton on the real shared store: the
// store is closed first, and the database goes with its -wal and -shm files,
// so the next store of that name starts empty.

#include <gtest/gtest.h>

#include "app/MySingletonReport.h"
#include "store/messages/testing/MessageStoreTest.h"

namespace {

namespace fs = std::filesystem;

// The shared store as the app's neighbour; only closing matters here.
class SharedStoreNeighbour : public MessageStore {
  public:
    std::vector<MessageFileFields> getAllFailAndWaitingMessages() override { return {}; }
    std::vector<MessageFileFields> getAllMessagesInfoForCleanCache() override { return {}; }
    int countMessageInfoTable() override { return 0; }
    int delMsgByDate(const std::string&) override { return 1; }
    std::vector<ConversationListRow> getMessageList() override { return {}; }
    int setAttSpare2ByJid(const std::string&, const std::string&) override { return 1; }
    int updateAllMessageToTable1(const foundation::Json&) override { return 1; }
    void closeDatabase() override { IMDBAction::closeShared(); }
};

class DeleteIMDB : public MessageStoreTest {
  protected:
    void SetUp() override {
        IMDBAction::setSharedServices(services);
        env.app().setMessageStore(std::make_shared<SharedStoreNeighbour>());
        store = IMDBAction::instance();
        ASSERT_TRUE(store);
    }
    void TearDown() override {
        IMDBAction::closeShared();
        IMDBAction::setSharedServices(nullptr);
    }
    fs::path file(const std::string& suffix = "") { return pathOf("IM_tester.db" + suffix); }
};

TEST_F(DeleteIMDB, RemovesTheFileAndItsSideFilesWithTheStoreClosed) {
    ASSERT_EQ(storeChat("13900000001", "m1", "2024-01-01 10:00:00"), 0);
    ASSERT_TRUE(fs::exists(file()));
    ASSERT_TRUE(fs::exists(file("-wal")));
    ASSERT_TRUE(fs::exists(file("-shm")));

    env.app().deleteFileFromSandBox(kDeleteIMDBAction, std::nullopt);

    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        EXPECT_FALSE(fs::exists(file(suffix))) << suffix;
    // The old store is closed: it neither writes nor brings the files back.
    EXPECT_TRUE(store->dbQueue().isClosed());
    EXPECT_NE(storeChat("13900000001", "m2", "2024-01-01 10:00:01"), 0);
    EXPECT_FALSE(fs::exists(file()));

    // The next store of the user starts from an empty file.
    auto fresh = IMDBAction::instance();
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh, store);
    EXPECT_EQ(fresh->GetOneMessageInfoByID("m1").mStyle, "0");
    EXPECT_EQ(fresh->countMessageInfoTable(), 0);
}

TEST_F(DeleteIMDB, WithoutAnOpenStoreOnlyTheFilesGo) {
    IMDBAction::closeShared();
    store.reset();
    ASSERT_TRUE(fs::exists(file()));
    env.app().deleteFileFromSandBox(kDeleteIMDBAction, std::nullopt);
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_FALSE(fs::exists(file("-wal")));
}

}  // namespace
