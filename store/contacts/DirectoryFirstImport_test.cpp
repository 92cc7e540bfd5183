/*
 * Drives the first-import screen through its public events and checks alerts, state, log and store
 * after each step. A fake host records the calls made to it and keeps the download callbacks, so a
 * test decides when and in which order files finish. Main and worker are hand-drained queues and
 * time is virtual, so everything runs on the test's thread and nothing moves until settle() or a
 * clock advance. The store and services are real ones from the test environment, which lets the
 * tests look at imported rows and at the database file.
 */
#include "store/contacts/DirectoryFirstImport.h"

#include <gtest/gtest.h>

#include <deque>

#include "platform/foundation/Clock.h"
#include "store/contacts/DBAction.h"
#include "store/contacts/testing/ContactsTestEnvironment.h"

namespace contacts {
namespace {

namespace fs = std::filesystem;
using foundation::Json;
using testing::ContactsTestEnvironment;
using State = DirectoryFirstImport::State;

// A queue whose blocks run when the test drains it, on the test's thread.
class ManualQueue : public foundation::DispatchQueue {
  public:
    ManualQueue() : DispatchQueue("manual") {}
    void async(Block block) override {
        std::lock_guard lock(mutex_);
        blocks_.push_back(std::move(block));
    }
    void sync(const Block& block) override { block(); }
    bool isCurrent() const override { return true; }
    // Runs blocks until the queue is empty, including those queued by the blocks themselves, and
    // tells whether it ran one. settle() relies on that result to know when to stop.
    bool drain() {
        bool ran = false;
        for (;;) {
            Block next;
            {
                std::lock_guard lock(mutex_);
                if (blocks_.empty())
                    return ran;
                next = std::move(blocks_.front());
                blocks_.pop_front();
            }
            // Runs outside the lock: a block may call async() on this same queue, and std::mutex
            // must not be locked twice by one thread.
            next();
            ran = true;
        }
    }

  private:
    std::mutex mutex_;
    std::deque<Block> blocks_;
};

class FakeHost : public DirectoryDownloadHost {
  public:
    struct Download {
        std::string url;
        fs::path destination;
        Progress progress;
        Done done;
    };
    bool contactServer = true;
    std::vector<bool> serverQueryAnswers;  // in turn; arrived when none is left
    int serverQueries = 0;
    int syncs = 0;
    int cancels = 0;
    int enteredApp = 0;
    int askedForContacts = 0;
    std::vector<Download> downloads;
    std::vector<DirectoryAlert> alerts;
    std::vector<std::string> screen;  // waiting views, overlays, buttons
    std::vector<double> progress;
    std::vector<std::string> log;
    std::vector<
        std::pair<std::optional<std::vector<std::string>>, std::optional<std::vector<std::string>>>>
        registrationChecks;

    bool hasContactServer() override { return contactServer; }
    // Answers from inside the call, the tightest timing the screen has to cope with. With {false,
    // false} the first two queries fail and the third succeeds, as no prepared answer is left.
    void queryContactServer(std::function<void(bool)> done) override {
        const std::size_t turn = static_cast<std::size_t>(serverQueries++);
        done(turn < serverQueryAnswers.size() ? serverQueryAnswers[turn] : true);
    }
    void startDirectorySync() override { ++syncs; }
    // Starts nothing and keeps the callbacks, so a test can complete, fail or delay each file by
    // its index.
    void download(const std::string& url, const fs::path& destination, Progress p,
                  Done d) override {
        downloads.push_back({url, destination, std::move(p), std::move(d)});
    }
    void cancelDownloads() override { ++cancels; }
    void showWaitingView(const std::string& text) override { screen.push_back("wait:" + text); }
    void showDownloadView(const std::string& title) override {
        screen.push_back("download:" + title);
    }
    void removeOverlays() override { screen.push_back("remove"); }
    void setButtonsEnabled(bool enabled) override {
        screen.push_back(enabled ? "enable" : "disable");
    }
    void setProgress(double value) override { progress.push_back(value); }
    void showAlert(const DirectoryAlert& alert) override { alerts.push_back(alert); }
    void firstEnterApp() override { ++enteredApp; }
    void accessContact() override { ++askedForContacts; }
    void synEnterListDbLocal(std::optional<std::vector<std::string>> phoneBook,
                             std::optional<std::vector<std::string>> directory) override {
        registrationChecks.emplace_back(std::move(phoneBook), std::move(directory));
    }
    void updateSynEnterInfo(const std::string&, const std::string& field,
                            const std::string& value) override {
        log.push_back(field + "=" + value);
    }
};

// Two records, one JSON object per line: a company row (type 0) and an employee row (type 2) whose
// mobile number the tests look up later.
constexpr const char* kFile =
    R"({"type":"0","op":"a","enter_code":"E1","enter_name":"总公司","real_name":"","additional":"0"})"
    "\n"
    R"({"type":"2","op":"a","enter_code":"E1","empid":"1","name":"张三","mobile":"13811110001"})"
    "\n";

class FirstImportTest : public ::testing::Test {
  protected:
    ContactsTestEnvironment env;
    foundation::ScopedVirtualClock clock;
    std::shared_ptr<ManualQueue> main = std::make_shared<ManualQueue>();
    std::shared_ptr<ManualQueue> worker = std::make_shared<ManualQueue>();
    std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
    std::shared_ptr<DirectoryFirstImport> screen;

    void SetUp() override {
        // The null store makes the screen use DBAction::instance(), the same store the tests read
        // their results from.
        screen = DirectoryFirstImport::create(host, env.servicesPtr(), nullptr, main, worker);
        screen->viewDidLoad();
    }
    // Work hops from main to worker and back, so one pass over each queue is not enough. The loop
    // ends only when both report that they ran nothing.
    void settle() {
        while (main->drain() || worker->drain()) {
        }
    }
    // The user confirms the download and the query answers with files.
    void startWithFiles(const std::vector<std::string>& urls) {
        // Compared as a difference because a test may start more than one round on the same host.
        const int syncs = host->syncs;
        screen->onClickDownloadContacts();
        screen->alertDismissed(kAlertDownload, 1);
        ASSERT_EQ(host->syncs, syncs + 1);
        ASSERT_EQ(screen->state(), State::kQuerying);
        // Joins the addresses with "|", the form in which the answer lists its files: two
        // addresses a and b become "a|b".
        std::string list;
        for (const auto& url : urls)
            list += (list.empty() ? "" : "|") + url;
        screen->onContactInfoOver(Json{{"result",
                                        {{"status", 0},
                                         {"sendnum", "5"},
                                         {"filesize", "100"},
                                         {"filedir", list},
                                         {"nowtime", "20260105093000"}}}});
    }
    // Plays one whole download: the file is written first, as the import reads it from disk once
    // the last completion is in, then half the bytes are reported, then success. Empty content
    // reports 0 of 0 bytes, which the screen takes as a full share.
    void finishDownload(std::size_t index, const std::string& content) {
        auto& d = host->downloads.at(index);
        testing::writeText(d.destination, content);
        d.progress(static_cast<std::int64_t>(content.size()) / 2,
                   static_cast<std::int64_t>(content.size()));
        d.done(foundation::Status::ok());
        settle();
    }
    std::string lastTime() {
        return env.defaults().array("User_DB_Array")[0].value("User_LastTime", "");
    }
};

TEST_F(FirstImportTest, DownloadsImportsAndHandsOverToTheApp) {
    startWithFiles({"http://h/dir/c_1.txt", "http://h/dir/c_2.txt"});
    ASSERT_EQ(host->downloads.size(), 2u);
    // The local name is the user name followed by the last part of the address, so files of
    // different users do not collide in the folder.
    EXPECT_EQ(host->downloads[1].destination,
              fs::path(env.services().enterSynInfoPath()) / "13800000000c_2.txt");
    EXPECT_EQ(screen->state(), State::kDownloading);
    EXPECT_EQ(host->screen.back(), "download:下载中...");

    // The second file finishes first. One address is still outstanding, so this starts no import.
    finishDownload(1, kFile);
    // Exactly half needs content with an even byte count, because finishDownload halves the size
    // as an integer: 1/2 + 0.5/2 = 0.75.
    EXPECT_DOUBLE_EQ(host->progress.back(), 0.75);  // second of two, half read
    finishDownload(0, kFile);

    ASSERT_EQ(host->alerts.size(), 2u);  // the download question, then success
    EXPECT_EQ(host->alerts.back().tag, kAlertImported);
    EXPECT_EQ(env.env().app().getUserSigninStatus(), "is_Already_Signin");
    EXPECT_EQ(lastTime(), "20260105093000");
    EXPECT_EQ(env.services().getUserDBIsInit(), "YES");
    EXPECT_EQ(host->log.front(), "SynDesInfo=通讯录同步完成，数据库初始化完成!!!!");
    auto store = DBAction::instance();
    // The tree and the mobile index were rebuilt from the imported rows.
    EXPECT_EQ(store->getTDNameByMobile("13811110001"), "张三");
    // Both files carry the same employee row and both rows count, so the result is 2. The
    // registration list further down holds the number twice for the same reason.
    EXPECT_EQ(store->countAllEnterNum(), 2);

    screen->alertDismissed(kAlertImported, 0);
    EXPECT_EQ(host->enteredApp, 1);
    EXPECT_EQ(screen->state(), State::kDone);
    // One millisecond short of the two-second delay nothing may have run; the next millisecond
    // triggers the check exactly once.
    clock->advance(std::chrono::milliseconds(1999));
    settle();
    EXPECT_TRUE(host->registrationChecks.empty());
    clock->advance(std::chrono::milliseconds(1));
    settle();
    ASSERT_EQ(host->registrationChecks.size(), 1u);
    EXPECT_EQ(host->registrationChecks[0].second,
              (std::vector<std::string>{"13811110001", "13811110001"}));
}

TEST_F(FirstImportTest, AFailedDownloadStopsTheRoundAndAlertsOnce) {
    startWithFiles({"http://h/c_1.txt", "http://h/c_2.txt", "http://h/c_3.txt"});
    finishDownload(0, kFile);
    // Fails the middle file while the third is still pending, so there is a download left to
    // cancel and a callback left to arrive late.
    host->downloads[1].done(foundation::Status::error("timed out"));
    settle();
    EXPECT_EQ(host->cancels, 1);
    EXPECT_EQ(screen->state(), State::kShown);
    // Cancelling a round leaves files that were already complete on disk.
    EXPECT_TRUE(fs::exists(host->downloads[0].destination));
    // A late success of the cancelled round starts no import.
    testing::writeText(host->downloads[2].destination, kFile);
    // This callback still carries the old round number, so downloadFinished drops it although the
    // file is in place.
    host->downloads[2].done(foundation::Status::ok());
    settle();
    EXPECT_EQ(screen->state(), State::kShown);
    ASSERT_EQ(host->alerts.back().tag, kAlertFailed);
    EXPECT_EQ(host->alerts.back().message, "文件下载失败，请检查您的网络!!!");

    // Another round failing before the alert was dismissed shows no second alert.
    const auto alertsBefore = host->alerts.size();
    // The failure alert has not been dismissed yet, so downFileErrorCount_ is still 1 when this
    // round fails.
    startWithFiles({"http://h/c_4.txt"});
    host->downloads.back().done(foundation::Status::error("again"));
    settle();
    EXPECT_EQ(host->alerts.size(), alertsBefore + 1);  // only the download question
    screen->alertDismissed(kAlertFailed, 0);
    EXPECT_EQ(screen->downFileErrorCount(), 0);
    EXPECT_EQ(host->log.back(), "IsComplete=YES");
}

TEST_F(FirstImportTest, AnUnreadableFileRemovesTheStore) {
    // Puts a row into the store beforehand, to show that a failed import takes older content away
    // too and not just its own rows.
    DBAction::instance()->insertEnterInfoForDicV1(Record{{"type", "0"},
                                                         {"enter_code", "OLD"},
                                                         {"enter_name", "n"},
                                                         {"real_name", ""},
                                                         {"additional", "0"}});
    startWithFiles({"http://h/c_1.txt"});
    // The first line is valid JSON, but the bytes FE FF can never occur in UTF-8, so the file
    // cannot be read as text.
    finishDownload(0, "{\"type\":\"0\"}\n\xFE\xFF");
    EXPECT_EQ(host->alerts.back().message, "读取数据出现问题,请联系管理员!!");
    EXPECT_EQ(screen->state(), State::kShown);
    // Has to be checked before the instance() call below, which makes a new store. That one is
    // empty, so the OLD row is gone as well.
    EXPECT_EQ(DBAction::existingInstance(), nullptr);
    EXPECT_FALSE(fs::exists(env.dbFile()));
    EXPECT_EQ(DBAction::instance()->countEnterInfoTable(), 0);
}

TEST_F(FirstImportTest, AFileWithoutTextFailsWithTheFailureText) {
    startWithFiles({"http://h/c_1.txt"});
    // An empty file must not pass as an import of zero records. It ends in the general failure
    // text, not the read-error one, and the database file is removed.
    finishDownload(0, "");
    EXPECT_EQ(host->alerts.back().tag, kAlertFailed);
    EXPECT_EQ(host->alerts.back().message, "Synchronization of company contacts failed!");
    EXPECT_FALSE(fs::exists(env.dbFile()));
}

TEST_F(FirstImportTest, AnswersWithoutFiles) {
    screen->onContactInfoOver(Json{{"result", {{"status", 0}, {"filesize", "0"}}}});
    EXPECT_EQ(env.services().getUserDBIsInit(), "NO");  // no user record yet
    EXPECT_TRUE(host->alerts.empty());
    EXPECT_EQ(host->log,
              (std::vector<std::string>{"SynDesInfo=无通讯录可同步....", "IsComplete=YES"}));
    // No answer at all differs from a size of "0": it yields no addresses, so the user gets an
    // alert, and that alert has no tag for alertDismissed to act on.
    screen->onContactInfoOver(std::nullopt);
    ASSERT_EQ(host->alerts.size(), 1u);
    EXPECT_FALSE(host->alerts[0].tag);
    EXPECT_EQ(host->alerts[0].message, "Synchronization of company contacts failed!");
}

TEST_F(FirstImportTest, ErrorAnswersNameTheServersStatus) {
    // The status may come as a string. The double comma is expected: one belongs to the status
    // text, the other joins the two parts.
    EXPECT_EQ(DirectoryFirstImport::failureMessage(Json{{"result", {{"status", "2"}}}}),
              "密码不正确,,Synchronization of company contacts failed!");
    // Without a status the text for 0 is used.
    EXPECT_EQ(DirectoryFirstImport::failureMessage(Json::object()),
              "请求成功,异常!!,Synchronization of company contacts failed!");
    // Here the status stands outside "result" and is still found: were it missed, it would count
    // as 0 and bring the first text. As 9 is past the last text, only the failure sentence
    // remains.
    EXPECT_EQ(DirectoryFirstImport::failureMessage(Json{{"status", 9}}),
              "Synchronization of company contacts failed!");
    EXPECT_EQ(DirectoryFirstImport::failureMessage(std::nullopt),
              "Synchronization of company contacts failed!");
    screen->onContactInfoNoEnterUser();
    EXPECT_EQ(host->alerts.back().tag, kAlertNoDirectory);
    // Index 0 is enough here, because this alert has one button and dismissing it goes on to the
    // app.
    screen->alertDismissed(kAlertNoDirectory, 0);
    EXPECT_EQ(host->enteredApp, 1);
    EXPECT_EQ(env.services().getUserDBIsInit(), "YES");
}

TEST_F(FirstImportTest, SkippingOrAnInitialisedStoreGoesStraightToTheApp) {
    screen->onClickRightBar();
    // Cancelling the skip question changes nothing; only button 1 leaves the screen.
    screen->alertDismissed(kAlertSkip, 0);
    EXPECT_EQ(host->enteredApp, 0);
    screen->alertDismissed(kAlertSkip, 1);
    EXPECT_EQ(host->enteredApp, 1);
    EXPECT_EQ(host->askedForContacts, 1);
    EXPECT_EQ(screen->state(), State::kDone);
    // Now initialised: the download button also goes straight on.
    screen->alertDismissed(kAlertDownload, 1);
    // The skip has set the initialised flag, so the confirmed download enters the app a second
    // time without starting a sync.
    EXPECT_EQ(host->syncs, 0);
    EXPECT_EQ(host->enteredApp, 2);
}

TEST_F(FirstImportTest, WithoutAServerAddressItAsksForOneFirst) {
    host->contactServer = false;
    screen->alertDismissed(kAlertDownload, 1);
    EXPECT_EQ(host->serverQueries, 1);
    EXPECT_EQ(host->syncs, 1);
    // No "remove" or "enable" follows, as the waiting view has to stay up until the directory
    // answer comes.
    EXPECT_EQ(host->screen, (std::vector<std::string>{"disable", "wait:请稍候..."}));
}

// The failed query used to leave the waiting view up for good.
TEST_F(FirstImportTest, AFailedServerQueryIsToldAndCanBeRetried) {
    host->contactServer = false;
    host->serverQueryAnswers = {false, false};
    // Dismisses the question without showing it first, so the failure alert is the only one
    // counted below.
    screen->alertDismissed(kAlertDownload, 1);
    EXPECT_EQ(host->syncs, 0);
    EXPECT_EQ(screen->state(), State::kShown);
    EXPECT_EQ(host->screen,
              (std::vector<std::string>{"disable", "wait:请稍候...", "remove", "enable"}));
    ASSERT_EQ(host->alerts.size(), 1u);
    EXPECT_EQ(host->alerts[0].tag, kAlertServerQueryFailed);
    EXPECT_EQ(host->alerts[0].message, kServerQueryFailedText);
    EXPECT_EQ(host->alerts[0].otherButton, "重试");

    // Cancel leaves the screen as it is; retry asks again.
    screen->alertDismissed(kAlertServerQueryFailed, 0);
    EXPECT_EQ(host->serverQueries, 1);
    screen->alertDismissed(kAlertServerQueryFailed, 1);
    EXPECT_EQ(host->serverQueries, 2);
    EXPECT_EQ(host->alerts.size(), 2u);
    screen->alertDismissed(kAlertServerQueryFailed, 1);
    // The prepared answers are used up, so this third query succeeds and leads to the single sync.
    // The state stays kQuerying because the sync has not answered yet.
    EXPECT_EQ(host->serverQueries, 3);
    EXPECT_EQ(host->syncs, 1);
    EXPECT_EQ(screen->state(), State::kQuerying);
}

}  // namespace
}  // namespace contacts
