/*
 * Drives the directory screen through its buttons, alerts and notifications, with the server side
 * replaced by lambdas. The fixture records queries, syncs and downloads and keeps their callbacks,
 * so each test decides when an answer arrives and what it says. Results are read from the host,
 * the alerts and the window.
 */
#include "account/DownloadContactsViewController.h"

#include <gtest/gtest.h>

#include "account/testing/AccountTest.h"
#include "net/DirectorySync.h"
#include "platform/ui/NavigationController.h"

namespace account {
namespace {

using foundation::Json;

class DownloadScreenTest : public testing::AccountTest {
  protected:
    // Puts the screen into a shown window, so its view is loaded and its observers are registered
    // before a test begins.
    DownloadScreenTest() {
        signInUser();
        DownloadContactsViewController::Parts parts;
        // Reads serverKnown at the time of the call, so a test can change it after the screen has
        // been built.
        parts.hasContactServer = [this] { return serverKnown; };
        parts.queryContactServer = [this](std::function<void(bool)> done) {
            ++serverQueries;
            // Keeps the answer back; until a test calls pendingQuery, the screen stays in its
            // waiting state.
            pendingQuery = std::move(done);
        };
        parts.startDirectorySync = [this] { ++syncs; };
        parts.download = [this](const std::string& url, const std::filesystem::path& destination,
                                contacts::DirectoryDownloadHost::Progress progress,
                                contacts::DirectoryDownloadHost::Done done) {
            downloads.push_back({url, destination, std::move(progress), std::move(done)});
        };
        // No contacts store is provided, so these tests run without a database.
        parts.store = [] { return std::shared_ptr<DBAction>(); };
        screen = std::make_shared<DownloadContactsViewController>(context(), parts);
        host->hostWindow = ui.showWindow(std::make_shared<ui::NavigationController>(screen));
        ui.advance(0);
    }

    struct Download {
        std::string url;
        std::filesystem::path destination;
        contacts::DirectoryDownloadHost::Progress progress;
        contacts::DirectoryDownloadHost::Done done;
    };

    // Searches the window, because the overlay is added there and not to the screen's own view.
    ui::View* downloadViewInWindow() { return host->hostWindow->viewWithTag(kDownloadViewTag); }

    std::shared_ptr<DownloadContactsViewController> screen;
    int syncs = 0;
    std::vector<Download> downloads;
    bool serverKnown = true;
    int serverQueries = 0;
    std::function<void(bool)> pendingQuery;
};

// The text check includes the app's name, so it also covers the filling of the placeholder.
TEST_F(DownloadScreenTest, ExplainsWhatItWillDo) {
    EXPECT_EQ(screen->title(), "Sync contacts");
    EXPECT_EQ(screen->dcvcDownloadBtn()->currentTitle(), "同步企业通讯录");
    EXPECT_NE(screen->dcvcTextLabel()->text().find("Kerul请求访问您的手机通讯录"),
              std::string::npos);
    EXPECT_GT(screen->dcvcScorllView()->contentSize().height,
              screen->dcvcScorllView()->bounds().height());
}

// Button 0 of the skip question stays on the screen, button 1 enters the app.
TEST_F(DownloadScreenTest, SkippingGoesOnWithoutADirectory) {
    screen->onClickRightBar();
    ASSERT_NE(lastAlert(), nullptr);
    EXPECT_EQ(lastAlert()->tag(), contacts::kAlertSkip);
    tapAlert(0);
    EXPECT_EQ(host->entries, 0);
    screen->onClickRightBar();
    tapAlert(1);
    EXPECT_EQ(host->entries, 1);
    EXPECT_EQ(env.app().getUserSigninStatus(), "is_Already_Signin");
}

TEST_F(DownloadScreenTest, DownloadingAsksTheServerBehindTheWaitingView) {
    ui::testing::tap(*screen->dcvcDownloadBtn());
    ASSERT_NE(lastAlert(), nullptr);
    EXPECT_EQ(lastAlert()->message(),
              "现在Kerul将访问您的通讯录，仅使用特征码用于匹配识别，不会保存您的通讯录内容。");
    tapAlert(1);
    EXPECT_EQ(syncs, 1);
    EXPECT_TRUE(host->waiting);
    EXPECT_FALSE(screen->dcvcDownloadBtn()->isEnabled());

    // The error ends the wait, gives the buttons back and shows an alert whose text depends on the
    // status.
    center.post(net::kJsonContactInfoError, Json{{"status", 2}});
    EXPECT_FALSE(host->waiting);
    EXPECT_TRUE(screen->dcvcDownloadBtn()->isEnabled());
    ASSERT_NE(lastAlert(), nullptr);
    EXPECT_EQ(lastAlert()->tag(), contacts::kAlertFailed);
    EXPECT_EQ(lastAlert()->message(), "密码不正确,,Synchronization of company contacts failed!");
}

// The address is unknown, so the query has to succeed before the sync starts: syncs is 1 only
// after the second query is answered with true.
TEST_F(DownloadScreenTest, AFailedServerAddressQueryIsToldAndRetried) {
    serverKnown = false;
    screen->onClickDownloadContacts();
    tapAlert(1);
    ASSERT_EQ(serverQueries, 1);
    EXPECT_TRUE(host->waiting);
    pendingQuery(false);
    EXPECT_FALSE(host->waiting);
    EXPECT_TRUE(screen->dcvcDownloadBtn()->isEnabled());
    ASSERT_NE(lastAlert(), nullptr);
    EXPECT_EQ(lastAlert()->tag(), contacts::kAlertServerQueryFailed);
    EXPECT_EQ(lastAlert()->message(), contacts::kServerQueryFailedText);

    tapAlert(1);  // retry
    EXPECT_EQ(serverQueries, 2);
    EXPECT_TRUE(host->waiting);
    pendingQuery(true);
    EXPECT_EQ(syncs, 1);
}

TEST_F(DownloadScreenTest, FilesDownloadOneAfterAnotherWithTheProgressShown) {
    screen->onClickDownloadContacts();
    tapAlert(1);
    // The file list is a single string divided by "|", here with two addresses.
    center.post(net::kJsonContactInfoOver,
                Json{{"filedir", "http://f/a.txt|http://f/b.txt"}, {"filesize", "2"}});
    // Both files are listed, yet only the first has been started.
    ASSERT_EQ(downloads.size(), 1u);
    ASSERT_NE(downloadViewInWindow(), nullptr);
    downloads[0].progress(50, 100);
    // Half of the first of two files: 50 / 100 / 2 = 0.25.
    EXPECT_DOUBLE_EQ(screen->progressIndicator()->progress(), 0.25);
    downloads[0].done(foundation::Status::ok());
    ASSERT_EQ(downloads.size(), 2u);
    EXPECT_EQ(downloads[1].url, "http://f/b.txt");

    // A failed file stops the round with one alert.
    downloads[1].done(foundation::Status::error("cut"));
    EXPECT_EQ(downloadViewInWindow(), nullptr);
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(lastAlert()->message(), "文件下载失败，请检查您的网络!!!");
}

// The server reports that there is no directory; dismissing that alert enters the app.
TEST_F(DownloadScreenTest, NoDirectoryGoesOnToTheApp) {
    screen->onClickDownloadContacts();
    tapAlert(1);
    center.post(net::kJsonContactInfoNoEnterUserNotice);
    ASSERT_NE(lastAlert(), nullptr);
    EXPECT_EQ(lastAlert()->tag(), contacts::kAlertNoDirectory);
    tapAlert(0);
    EXPECT_EQ(host->entries, 1);
}

TEST_F(DownloadScreenTest, AnswersAfterTheScreenLeftAreNotItsBusiness) {
    // Called directly to drop the observers while the fixture still holds the screen, so the
    // silence comes from the removal and not from a destroyed object.
    screen->viewDidDisappear(false);
    center.post(net::kJsonContactInfoNoEnterUserNotice);
    EXPECT_EQ(lastAlert(), nullptr);
}

}  // namespace
}  // namespace account
