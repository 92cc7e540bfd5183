/*
 * Drives SynMessage from the request to the stored rows, with an engine rig and fake services in
 * place of the server. A test calls serve to write a zip and prepare the matching reply, starts a
 * sync, then runs the main loop until the fake reports the end. Results are read from the store,
 * the posted notifications, the fake's counters and a recorder that stands in for the question
 * receiver. The recorder is filled on the engine's queue and read by the test, so its lists are
 * used under its mutex.
 */
#include "messaging/sync/SynMessage.h"

#include <gtest/gtest.h>

#include "messaging/sync/FakeSyncServices.h"
#include "messaging/sync/testing/HistoryZip.h"
#include "messaging/testing/EngineRig.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/RunLoop.h"

namespace messaging::sync {
namespace {

namespace fs = std::filesystem;
using foundation::Json;
using foundation::RunLoop;
using foundation::Status;
using messaging::testing::EngineRig;
using testing::archiveLine;
using testing::FakeSyncServices;
using testing::writeZip;

// The rig's own number: an archive line sent by it counts as the user's own and is replayed with a
// "to" address.
const std::string kMe = "13800000001";
// Start of a business body. With "|||type=1001" after it, the line goes to the question receiver
// instead of being stored as plain text.
const std::string kExt = "m1_extend_msg@@@kovara-vesko@@@v1.0";

// Question messages as the engine hands them on, with the thread they came on.
class QuestionRecorder : public EngineExtensions {
  public:
    void receiveTDExpand1001Message(const Stanza& message, const std::string& mode,
                                    const std::string& room, const std::string& phone,
                                    const std::string& id, const std::string&) override {
        std::lock_guard lock(mutex);
        calls.push_back(mode + " " + room + " " + phone + " " + id);
        // Kept as text, because the stanza is a local of the replaying call. Tests parse it again
        // to look at its attributes.
        stanzas.push_back(message.toString());
        onEngineQueue.push_back(engine && engine->xmppQueue()->isCurrent());
    }
    std::mutex mutex;
    // Set by the fixture after the rig exists, since the rig's constructor already needs the
    // recorder. While it is null, the queue check records false.
    XMPPDelegate* engine = nullptr;
    std::vector<std::string> calls;
    std::vector<std::string> stanzas;
    std::vector<bool> onEngineQueue;
};

// Gives each test a fresh engine, store and fake server, with the time zone fixed so that results
// do not depend on the machine's own zone.
class SynMessageTest : public ::testing::Test {
  protected:
    SynMessageTest()
        : zone_("Asia/Shanghai"),
          recorder_(std::make_shared<QuestionRecorder>()),
          rig_(kMe, recorder_),
          services_(std::make_shared<FakeSyncServices>()) {
        recorder_->engine = &rig_.engine();
        rig_.services().server = "kovara.local";
        rig_.services().resource = "ios_me";
        rig_.services().settings.conferenceHost = "conference.kovara.local";
        services_->zipPath = (rig_.folder() / "Temp-SynMessagePath").string();
        sync_ = SynMessage::create(services_, rig_.enginePtr());
        // The observer captures this, so the destructor has to remove it before reloads_ is
        // destroyed.
        rig_.center().addObserver(
            this, kIMSynMessageReloadData,
            [this](const foundation::Notification& n) { reloads_.push_back(n.object); });
    }
    ~SynMessageTest() override { rig_.center().removeObserver(this); }

    // Must run before the sync starts. The zip's name matters: the importer derives the text
    // file's name from it, so "a1b2c3.zip" has to contain "a1b2c3.txt".
    void serve(const std::vector<std::pair<std::string, std::string>>& entries,
               const std::string& name = "a1b2c3.zip") {
        const fs::path zip = rig_.folder() / name;
        // A failed assertion leaves only this helper, not the calling test, which then goes on
        // without a prepared answer.
        ASSERT_TRUE(writeZip(zip, entries).isOk());
        services_->archiveToServe = zip;
        services_->historyAnswer = {
            Json{{"status", "0"}, {"file_url", "http://files.test/dfs/download/M00/00/01/" + name}},
            Status::ok()};
    }
    bool waitForEnd() {
        // The main loop has to turn here, because the alert and the removal of the waiting view
        // are queued on it. After 20 seconds the result is false and the caller's assertion fails.
        return RunLoop::main().runUntil([&] { return services_->ended(); },
                                        std::chrono::seconds(20));
    }
    // Lists regular files at any depth, so an empty leftover folder does not show up, and a base
    // folder that was never made gives an empty list.
    std::vector<std::string> leftInWorkingFolder() {
        std::vector<std::string> names;
        if (fs::exists(services_->zipPath)) {
            for (const auto& e : fs::recursive_directory_iterator(services_->zipPath))
                if (e.is_regular_file())
                    names.push_back(e.path().filename().string());
        }
        return names;
    }

    // Members are built in this order and destroyed in reverse: the recorder has to exist before
    // the rig that takes it, and the sync goes before the engine it points to.
    foundation::ScopedLocalTimeZone zone_;
    std::shared_ptr<QuestionRecorder> recorder_;
    EngineRig rig_;
    std::shared_ptr<FakeSyncServices> services_;
    std::shared_ptr<SynMessage> sync_;
    std::vector<Json> reloads_;
};

TEST_F(SynMessageTest, ARoomSyncImportsTheArchiveAndTellsTheScreens) {
    serve({{"a1b2c3.txt", archiveLine("2026-01-05 10:00:00", "m1", "13900000002", "r_1", "hi") +
                              archiveLine("2026-01-05 10:00:01", "m2", kMe, "r_1",
                                          kExt + "|||type=1001|||subtype=1")}});
    sync_->synRoomMessageByJID("r_1");
    ASSERT_TRUE(waitForEnd());
    rig_.posted();

    EXPECT_EQ(services_->waitingShown, std::vector<std::string>{"消息同步中..."});
    EXPECT_EQ(services_->waitingRemoved, 1);
    EXPECT_TRUE(services_->alerts.empty());
    ASSERT_EQ(services_->requests.size(), 1u);
    EXPECT_EQ(services_->requests[0].method, "room");
    EXPECT_EQ(services_->requests[0].argument, "r_1");
    EXPECT_EQ(rig_.store().GetOneMessageInfoByID("m1").mMessage, "hi");
    // One reload for the one file that stored rows, carrying the room that was asked for.
    EXPECT_EQ(reloads_, std::vector<Json>{Json("r_1")});
    EXPECT_EQ(rig_.posted("IMListTableViewReloadDataNotice").size(), 1u);
    // Nothing of the sync stays behind.
    EXPECT_TRUE(leftInWorkingFolder().empty());

    // The question line went to its receiver on the engine's queue, as
    // live reception hands it, read and addressed to this terminal.
    std::lock_guard lock(recorder_->mutex);
    // Only m2 has a business body, so m1 must not appear here: it went to the store as plain text.
    ASSERT_EQ(recorder_->calls, std::vector<std::string>{"room r_1 " + kMe + " m2"});
    EXPECT_EQ(recorder_->onEngineQueue, std::vector<bool>{true});
    auto stanza = xmpp::Element::parse(recorder_->stanzas[0]);
    ASSERT_TRUE(stanza.isOk());
    EXPECT_EQ(stanza->attr("type"), "groupchat");
    EXPECT_EQ(stanza->attr("from"), "r_1@conference.kovara.local");
    // The line's sender is the rig's own number, which is why the stanza has a "to" with server
    // and resource.
    EXPECT_EQ(stanza->attr("to"), kMe + "@kovara.local/ios_me");
    EXPECT_EQ(stanza->attr("id"), "m2");
    EXPECT_EQ(stanza->child("delay", "urn:xmpp:delay")->attr("stamp"), "2026-01-05 10:00:01");
    EXPECT_TRUE(XMPPDelegateReceive::checkMessageIsArrived(*stanza));
}

// The archive's times are China time; a phone in another zone must not take
// its own rendering of them for the server's stamp, which readers take as
// China time (the question row then sorted hours away from the notices).
TEST_F(SynMessageTest, AReplayedQuestionLineKeepsTheServersTimeInAnyZone) {
    struct Case {
        const char* zone;
        const char* local;  // 2026-01-05 10:00:01 China time there
    };
    // China is eight hours ahead of UTC, so 10:00:01 becomes 02:00:01. New York is five hours
    // behind UTC in January, which gives 21:00:01 on the day before.
    for (const Case& c : {Case{"Asia/Shanghai", "2026-01-05 10:00:01"},
                          Case{"UTC", "2026-01-05 02:00:01"},
                          Case{"America/New_York", "2026-01-04 21:00:01"}}) {
        SCOPED_TRACE(c.zone);
        foundation::ScopedLocalTimeZone zone(c.zone);
        // Each round has its own id, such as "q-UTC", so the last recorded stanza can be shown to
        // come from this round and not from an earlier one.
        const std::string id = std::string("q-") + c.zone;
        serve({{"a1b2c3.txt", archiveLine("2026-01-05 10:00:01", id, "13900000002", "r_1",
                                          kExt + "|||type=1001|||subtype=1")}});
        {
            std::lock_guard lock(services_->mutex);
            // The same fake serves all three rounds, so its end state is cleared before the next
            // one waits on it.
            services_->waitingRemoved = 0;
            services_->alerts.clear();
        }
        sync_->synRoomMessageByJID("r_1");
        ASSERT_TRUE(waitForEnd());
        std::lock_guard lock(recorder_->mutex);
        ASSERT_FALSE(recorder_->stanzas.empty());
        auto stanza = xmpp::Element::parse(recorder_->stanzas.back());
        ASSERT_TRUE(stanza.isOk());
        ASSERT_EQ(stanza->attr("id"), id);
        // The engine turns the stamp into the phone's local time. A stamp already converted during
        // the import would be shifted twice outside China and miss the expected value.
        EXPECT_EQ(rig_.engine().parsingXmppStampElement(*stanza), c.local);
    }
}

TEST_F(SynMessageTest, AWholeHistorySyncReadsBothFiles) {
    // For a whole sync, "h9.zip" must hold one file for chats and one for rooms, each with the
    // archive's base name after its prefix.
    serve({{"p2p_h9.txt", archiveLine("2026-01-05 10:00:00", "p1", "13900000002", kMe, "chat")},
           {"group_h9.txt", archiveLine("2026-01-05 10:00:00", "g1", "13900000002", "r_7", "room")}},
          "h9.zip");
    sync_->synAllMessage();
    ASSERT_TRUE(waitForEnd());
    rig_.posted();
    EXPECT_EQ(rig_.store().GetOneMessageInfoByID("p1").mMode, "chat");
    EXPECT_EQ(rig_.store().GetOneMessageInfoByID("g1").mMode, "room");
    // Both files store a row, so there are two reloads, and both are empty because a whole sync
    // has no JID.
    EXPECT_EQ(reloads_, (std::vector<Json>{Json(""), Json("")}));
}

// The room was opened, fetched and emptied by the user; its first fetch on
// the next opening fails with the server's error, and the one after it
// succeeds: the alert names the server, and the archive, which still holds
// every deleted message (its tasks among them), brings none of them back.
TEST_F(SynMessageTest, AFetchThatFailsThenSucceedsBringsNothingDeletedBack) {
    std::string archive;
    std::vector<std::string> ids;
    for (int i = 0; i < 200; ++i) {
        const std::string id = "d" + std::to_string(i);
        const std::string body =
            i % 50 == 0 ? kExt + "|||type=1001|||subtype=1|||bizid=B" : "text " + id;
        archive += archiveLine("2026-01-05 10:00:00", id, "13900000002", "dorva_5_r_1", body);
        ids.push_back(id);
    }
    serve({{"a1b2c3.txt", archive}});
    sync_->synRoomMessageByJID("dorva_5_r_1");
    ASSERT_TRUE(waitForEnd());
    rig_.posted();
    ASSERT_EQ(rig_.store().getAllInfoByMode("room", "dorva_5_r_1").size(), 196u);
    // The question lines went to the receiver, which stores them as rows of
    // the room (this test's receiver only records them).
    for (const std::string id : {"d0", "d50", "d100", "d150"})
        ASSERT_EQ(rig_.store().TDReceivedIMToDBandMode(
                      "room", "dorva_5_r_1", "13900000002", id, "q", "0", "2026-01-05 10:00:00",
                      "1001", "2", "0", "0", "k", "k", "k", "k",
                      {{"bizid", "B"}, {"state", "1"}, {"qno", "Q1"}}),
                  0);
    ASSERT_EQ(rig_.store().deleteContentByMode("room", "dorva_5_r_1"), 0);
    {
        std::lock_guard lock(recorder_->mutex);
        // Cleared so that the empty list expected at the end speaks of the last fetch alone.
        recorder_->calls.clear();
    }

    // A fake of its own keeps this failure's alert and end state apart from those of the
    // successful fetches.
    auto services = std::make_shared<FakeSyncServices>();
    services->zipPath = services_->zipPath;
    services->historyAnswer = {nullptr, Status(500, "HTTP 500")};
    auto failing = SynMessage::create(services, rig_.enginePtr());
    failing->synRoomMessageByJID("dorva_5_r_1");
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return services->ended(); },
                                         std::chrono::seconds(20)));
    EXPECT_EQ(services->alerts, std::vector<std::string>{"同步消息失败,服务器出错,请稍后再试."});

    // The member is replaced because serve and waitForEnd work on it, and the new fake starts with
    // no alerts. The sync must be created anew too, as the old one still holds the old services.
    services_ = std::make_shared<FakeSyncServices>();
    services_->zipPath = services->zipPath;
    // The lines are the same, but the text file is renamed along with the archive, since its name
    // is derived from "again.zip".
    serve({{"again.txt", archive}}, "again.zip");
    auto second = SynMessage::create(services_, rig_.enginePtr());
    second->synRoomMessageByJID("dorva_5_r_1");
    ASSERT_TRUE(waitForEnd());
    rig_.posted();
    EXPECT_TRUE(services_->alerts.empty());
    EXPECT_TRUE(rig_.store().getAllInfoByMode("room", "dorva_5_r_1").empty());
    // Looks up each id by itself, so a row that came back under another room or mode would be
    // noticed as well.
    for (const auto& id : ids)
        EXPECT_FALSE(rig_.store().GetOneMessageInfoByID(id).mMessageID) << id;
    std::lock_guard lock(recorder_->mutex);
    EXPECT_TRUE(recorder_->calls.empty());
}

TEST_F(SynMessageTest, AnEmptyTextFileImportsNothingAndPostsNothing) {
    serve({{"a1b2c3.txt", ""}});
    sync_->synRoomMessageByJID("r_1");
    // The sync still ends normally: an empty file is skipped, then the folder is removed and the
    // waiting view taken down.
    ASSERT_TRUE(waitForEnd());
    rig_.posted();
    EXPECT_TRUE(reloads_.empty());
    EXPECT_TRUE(rig_.posted("IMListTableViewReloadDataNotice").empty());
    EXPECT_TRUE(services_->alerts.empty());
}

TEST_F(SynMessageTest, EveryFailureEndsWithItsAlert) {
    struct Case {
        const char* what;
        FakeSyncServices::Answer answer;
        bool serveArchive;
        std::string alert;
    };
    const std::vector<Case> cases = {
        {"request error",
         {nullptr, Status::error("refused")},
         false,
         "连接失败,请检查你的网络设置."},
        // The server answered with an error: the network is not to blame.
        {"server error", {nullptr, Status(500, "HTTP 500")}, false, "同步消息失败,服务器出错,请稍后再试."},
        {"no reply", {nullptr, Status::ok()}, false, "当前服务器繁忙或网络异常,请稍后再试!"},
        {"no address", {Json{{"status", "0"}}, Status::ok()}, false, "同步消息失败,URL错误."},
        {"unsafe name",
         {Json{{"status", "0"}, {"file_url", "http://x/a/.."}}, Status::ok()},
         false,
         "同步消息失败,URL错误."},
        {"status",
         {Json{{"status", "3"}, {"desc", "busy"}}, Status::ok()},
         false,
         "同步消息失败,错误码:3--busy"},
        {"download",
         {Json{{"status", "0"}, {"file_url", "http://x/h.zip"}}, Status::ok()},
         false,
         "同步消息失败,下载错误."},
        // A bent reply: numbers where texts belong count as absent.
        {"a number for the status",
         {Json{{"status", 0}, {"file_url", "http://x/h.zip"}}, Status::ok()},
         false,
         "当前服务器繁忙或网络异常,请稍后再试!"},
        {"a number for the address", {Json{{"status", "0"}, {"file_url", 17}}, Status::ok()}, false,
         "同步消息失败,URL错误."},
        {"an address of no web server",
         {Json{{"status", "0"}, {"file_url", "file:///etc/h.zip"}}, Status::ok()},
         false,
         "同步消息失败,URL错误."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // New services and a new sync for each case, so the counts below belong to one failure.
        auto services = std::make_shared<FakeSyncServices>();
        services->zipPath = (rig_.folder() / "w").string();
        services->historyAnswer = c.answer;
        auto sync = SynMessage::create(services, rig_.enginePtr());
        sync->synChatMessageByJID("13900000002");
        ASSERT_TRUE(
            RunLoop::main().runUntil([&] { return services->ended(); }, std::chrono::seconds(20)));
        // Comparing the whole list also proves that a failure shows one alert and not a second one
        // from a later stage.
        EXPECT_EQ(services->alerts, std::vector<std::string>{c.alert});
        EXPECT_EQ(services->waitingRemoved, 1);
    }
}

TEST_F(SynMessageTest, AnArchiveThatDoesNotUnpackStoresNothing) {
    // The first entry is good and the second is not among the expected names. The whole archive
    // has to be refused, so m1 must not be imported either.
    serve({{"a1b2c3.txt", archiveLine("2026-01-05 10:00:00", "m1", "a", "r_1", "hi")},
           {"../a1b2c3.txt", "evil"}});
    sync_->synRoomMessageByJID("r_1");
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(services_->alerts, std::vector<std::string>{"同步消息失败,解压错误."});
    EXPECT_EQ(rig_.store().GetOneMessageInfoByID("m1").mStyle, "0");
    // From a folder such as "sync-1" under the base, "../a1b2c3.txt" would land directly in the
    // base, so that is where the test looks.
    EXPECT_FALSE(fs::exists(fs::path(services_->zipPath) / "a1b2c3.txt"));
    // A failed unpacking ends the folder without deleting it: the zip remains, but no unpacked
    // text beside it.
    EXPECT_EQ(leftInWorkingFolder(), std::vector<std::string>{"a1b2c3.zip"});
}

TEST_F(SynMessageTest, TwoSyncsAtOnceWorkInFoldersOfTheirOwn) {
    serve({{"a1b2c3.txt", archiveLine("2026-01-05 10:00:00", "m1", "a", "r_1", "hi")}});
    // A folder left by an earlier sync that ended badly.
    fs::create_directories(fs::path(services_->zipPath) / "sync-old");
    // The second from another sync object: it must not clear the first's folder.
    auto other = SynMessage::create(services_, rig_.enginePtr());
    // Both syncs download a file named "a1b2c3.zip", so only their separate folders keep them from
    // overwriting each other.
    sync_->synRoomMessageByJID("r_1");
    other->synRoomMessageByJID("r_2");
    // Waits for the second removal of the waiting view, since the first only shows that one of the
    // two syncs has ended.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return services_->waitingRemoved == 2; },
                                         std::chrono::seconds(20)));
    ASSERT_EQ(services_->downloadedTo.size(), 2u);
    EXPECT_NE(services_->downloadedTo[0], services_->downloadedTo[1]);
    EXPECT_TRUE(services_->alerts.empty());
    // Unlike leftInWorkingFolder, this also notices empty folders: "sync-old" was swept by a
    // start, and each sync removed its own.
    EXPECT_TRUE(fs::is_empty(services_->zipPath));
}

}  // namespace
}  // namespace messaging::sync
