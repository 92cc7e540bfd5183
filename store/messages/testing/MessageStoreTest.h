/*
 * Builds a store fixture in two stages: the constructor puts the fakes into the app and makes the
 * services on top of it, then SetUp opens the store with those services. A test steers the store
 * through the services' public fields and reads back what it was asked to do from the recorded
 * calls. The helpers feed messages in through the store's own receive call, or go round it with
 * SQL on the store's queue to prepare and check rows.
 */
#pragma once
// A message store on a real database file in a private folder, wired to the
// services singleton of a test environment with fake neighbours.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/testing/AppTestEnvironment.h"
#include "app/testing/FakeContactsStore.h"
#include "app/testing/FakeMessagingEngine.h"
#include "app/testing/FakeServerClient.h"
#include "app/testing/FakeSignIn.h"
#include "store/messages/AppIMDBServices.h"
#include "store/messages/IMDBAction.h"

// The app's services with what the tests steer: display names, the
// role type, row heights and file deletion.
class TestIMDBServices : public AppIMDBServices {
  public:
    using AppIMDBServices::AppIMDBServices;

    // Looked up at each call, so a test may add or change names while the store is open.
    std::map<std::string, std::string> names;  // mobile -> display name
    std::string roleType = "0";
    double cellHeight = 44.5;
    // One entry per call, in call order, so the size also tells how often deletion was asked for.
    std::vector<std::string> deletedFilesOf;  // message ids
    int expressionDownloads = 0;

    std::string userRoleType() override { return roleType; }
    // A number without an entry comes back unchanged, so a test that sets no name sees the number
    // itself.
    std::string nameFromDBMobile(const std::string& mobile) override {
        auto it = names.find(mobile);
        return it == names.end() ? mobile : it->second;
    }
    std::string getNameByMobile(const std::string& mobile) override {
        return nameFromDBMobile(mobile);
    }
    void downLoadExprfileFrist() override { ++expressionDownloads; }
    // Records the request and removes nothing from disk; a message without an id is recorded as an
    // empty string.
    void deleteMessageFiles(const MessageInfo& message) override {
        deletedFilesOf.push_back(message.mMessageID.value_or(""));
    }
    // Ignores its arguments: every message gets the same height until the test changes cellHeight.
    double getAndCacheIMCellHeightForMessage(const std::string&, const std::string&,
                                             const std::string&, const std::string&) override {
        return cellHeight;
    }
};

class MessageStoreTest : public ::testing::Test {
  protected:
    static constexpr const char* kMobile = "13800000001";

    // The member initialisers have already made the fakes when this body runs, and SetUp comes
    // after it, so the first store opens with the fakes, the number and the user name in place.
    MessageStoreTest() {
        env.app().setSignIn(signIn);
        env.app().setContactsStore(contacts);
        env.app().setServerClient(server);
        env.app().setMessagingEngine(engine);
        env.app().setUserMobile(kMobile);
        env.defaults().set(kUserNameKey, "tester");
        services = std::make_shared<TestIMDBServices>(env.app());
    }

    // A derived fixture that overrides this must call it or set store itself, since the helpers
    // below use store without a null check.
    void SetUp() override { store = open("IM_tester.db"); }

    std::filesystem::path pathOf(const std::string& name) const {
        return std::filesystem::path(env.documents()) / name;
    }

    // A failed open marks the test failed but does not stop it, and the caller gets null. Every
    // store opened here shares the one services object, so its records cover them all.
    std::shared_ptr<IMDBAction> open(const std::string& name) {
        auto opened = IMDBAction::openFile(pathOf(name), services);
        EXPECT_TRUE(opened.isOk()) << opened.status().message();
        return opened.isOk() ? *opened : nullptr;
    }

    // Runs SQL on the store's connection (fixtures, fault injection, checks).
    void exec(const std::string& sql) {
        store->dbQueue().inDatabase([&](store::Database& db) {
            auto status = db.exec(sql);
            // ASSERT leaves just this lambda: after failed SQL the test is marked failed and still
            // goes on.
            ASSERT_TRUE(status.isOk()) << status.message() << " in " << sql;
        });
    }
    std::int64_t count(const std::string& sql) {
        // Stays -1 when the query gives no value, which keeps that case apart from a count of 0.
        std::int64_t value = -1;
        store->dbQueue().inDatabase(
            [&](store::Database& db) { value = db.queryInt(sql).value_or(-1); });
        return value;
    }
    std::string text(const std::string& sql) {
        // Marks a query that gave no text, as distinct from one that gave an empty string.
        std::string value = "<none>";
        store->dbQueue().inDatabase([&](store::Database& db) {
            if (auto t = db.queryText(sql))
                value = *t;
        });
        return value;
    }

    // A received one-to-one text message, as the engine stores it.
    int storeChat(const std::string& peer, const std::string& id, const std::string& date,
                  const std::string& look = "1", const std::string& style = "1",
                  const std::string& body = "hello") {
        return store->receivedIMToDBandMode("chat", std::string(kRoomJidOfChat), peer, id, body,
                                            "kovara", date, style, "2", look, "0", "model_1",
                                            "kovara", "kovara", "kovara");
    }
    // Differs from storeChat in the mode, in passing the room where that passes the fixed chat
    // JID, and in a style fixed at "1".
    int storeRoom(const std::string& room, const std::string& sender, const std::string& id,
                  const std::string& date, const std::string& look = "1",
                  const std::string& body = "hi all") {
        return store->receivedIMToDBandMode("room", room, sender, id, body, "kovara", date, "1",
                                            "2", look, "0", "model_1", "kovara", "kovara",
                                            "kovara");
    }

    // Declared first so that it is destroyed last, after the store, the services and the fakes.
    AppTestEnvironment env;
    std::shared_ptr<FakeSignIn> signIn = std::make_shared<FakeSignIn>();
    std::shared_ptr<FakeContactsStore> contacts = std::make_shared<FakeContactsStore>();
    std::shared_ptr<FakeServerClient> server = std::make_shared<FakeServerClient>();
    std::shared_ptr<FakeMessagingEngine> engine = std::make_shared<FakeMessagingEngine>();
    std::shared_ptr<TestIMDBServices> services;
    std::shared_ptr<IMDBAction> store;
};

// "2024-01-01 10:00:SS" style dates that sort as text in time order.
inline std::string dateAt(int second) {
    // Seconds carry into minutes: dateAt(75) gives "2024-01-01 10:01:15". Keep the argument within
    // 0 to 3599, as 3600 would give minute 60.
    char text[32];
    std::snprintf(text, sizeof text, "2024-01-01 10:%02d:%02d", second / 60, second % 60);
    return text;
}
