// The department ranking against the devserver in-process, through the
// app's own server client: drilling from the top level down the seed
// directory's departments, the period switch, the header row and taps that
// open nothing.

#include "home/TDObserver3ViewController.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "home/testing/HomeTest.h"
#include "net/JsonRpcMethods.h"
#include "net/ServiceAddresses.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/NavigationController.h"
#include "tools/devserver/DevServer.h"

namespace home {
namespace {

using foundation::Json;

// Runs the screen against a real server process object with a signed-in client, so each test
// passes through the request, the reply and the table rows.
class RankingOnDevServer : public testing::HomeTest {
  protected:
    RankingOnDevServer() {
        foundation::RunLoop::main();
        devserver::Config config;
        // The server's state lives under the test environment's root, apart from the seed
        // directory it is given to start from.
        config.stateDir = env.root().path() / "devserver";
        config.seedDir = APP_SOURCE_DIR "/tools/devserver/seed";
        devserver_ = std::make_unique<devserver::DevServer>(config);
        auto started = devserver_->start();
        EXPECT_TRUE(started.isOk()) << started.message();
        JsonRpcMethods::Options options;
        options.addresses =
            net::ServiceAddresses::forSingleBase(devserver_->baseUrl(), "conference.kovara.local");
        options.notificationCenter = &center;
        client_ = JsonRpcMethods::create(env.app(), std::move(options));
        // Signed in on the client's connection, then the REST token the
        // sign-in fetches: the token service gives one to the signed-in
        // account alone.
        bool signedIn = false;
        client_->JsonSignInV2(Json{{"141_username", testing::kAdmin}, {"141_password", "123456"}},
                              [&](const Json& notice, const auto&) {
                                  EXPECT_EQ(notice.value("json_notice_status", ""), "0")
                                      << notice.dump();
                                  signedIn = true;
                              });
        EXPECT_TRUE(foundation::RunLoop::main().runUntil([&] { return signedIn; },
                                                         std::chrono::seconds(20)));
        // The optional tells "no answer yet" from "answered without a token": the latter is stored
        // as an empty string, which ends the wait and then fails the check below.
        std::optional<std::string> token;
        client_->TDJsonGetTokenByUserId(
            testing::kAdmin, [&](const auto& t, const auto&) { token = t.value_or(""); });
        EXPECT_TRUE(foundation::RunLoop::main().runUntil([&] { return token.has_value(); },
                                                         std::chrono::seconds(20)));
        EXPECT_NE(token.value_or(""), "");
    }
    // Taken down from the user inwards: first the screens, then the client they call, and the
    // server last, so that nothing is still shown when its server stops.
    ~RankingOnDevServer() override {
        nav.reset();
        window.reset();
        client_.reset();
        devserver_->stop();
    }

    HomeContext liveContext() {
        HomeContext c = context();
        c.server = HomeServer::jsonRpc(client_);
        return c;
    }
    // Sets the inputs before the window is shown, because loading the view reads them and sends
    // the request. The summary values are recognisable placeholders, so a test can tell whether a
    // reply has replaced them.
    std::shared_ptr<TDObserver3ViewController> open(long long kind, const std::string& unit) {
        auto screen = std::make_shared<TDObserver3ViewController>(liveContext());
        screen->dataStyle = kind;
        screen->deptId = unit;
        screen->qTotal = "7";
        screen->qPercent = "50.0%";
        screen->qUpdatetime = "T0";
        nav = std::make_shared<ui::NavigationController>(screen);
        window = ui.showWindow(nav);
        ui.advance(0);
        return screen;
    }
    // Ends on rows or on a hint, so true also covers a failed request and the caller has to check
    // hints. It suits a first load only: once rows exist it returns at once.
    bool loaded(const TDObserver3ViewController& screen) {
        return foundation::RunLoop::main().runUntil(
            [&] { return !screen.dataList().empty() || !hints.empty(); },
            std::chrono::seconds(20));
    }
    // Null if the topmost controller is not a ranking screen.
    TDObserver3ViewController* top() {
        return dynamic_cast<TDObserver3ViewController*>(nav->viewControllers().back().get());
    }
    // Gives the row's index in dataList, or -1. Index 0 is the header, so callers ask for a result
    // above 0 to know they have a unit.
    int rowNamed(const TDObserver3ViewController& screen, const std::string& name) {
        const auto& rows = screen.dataList();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].value("deptName", "") == name)
                return static_cast<int>(i);
        return -1;
    }

    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<ui::Window> window;

  private:
    std::unique_ptr<devserver::DevServer> devserver_;
    std::shared_ptr<JsonRpcMethods> client_;
};

TEST_F(RankingOnDevServer, DrillsDownTheDirectoryLevelByLevel) {
    auto screen = open(0, "");
    ASSERT_TRUE(loaded(*screen));
    ASSERT_TRUE(hints.empty()) << hints.front();
    // The header row, then every branch of the enterprise.
    const auto& rows = screen->dataList();
    // More than 14 entries means at least 14 units after the header.
    ASSERT_GT(rows.size(), 14u);
    EXPECT_EQ(rows[0]["percent"], "解决率");
    EXPECT_EQ(rows[0]["percent2h"], "2小时\n解决率");
    EXPECT_EQ(rows[1]["rank"], "1");
    // The reply's time has replaced the "T0" that open put in.
    EXPECT_TRUE(screen->updateTimeLabel()->text().starts_with("数据截止到:20"));

    // 北京分公司 → 产品部 → its groups, which open nothing further.
    for (const char* level : {"北京分公司", "产品部"}) {
        // Taken anew in each round, since the tap in the round before has pushed another screen.
        TDObserver3ViewController* current = top();
        const int row = rowNamed(*current, level);
        ASSERT_GT(row, 0) << level;
        current->didSelectRow(*current->dataTableView(), {0, row});
        ui.advance(0.5);
        ASSERT_NE(top(), current) << level;
        EXPECT_EQ(top()->title(), level);
        // The pushed screen starts with an empty list, so this waits for its own reply and not for
        // the parent's rows.
        ASSERT_TRUE(loaded(*top())) << level;
    }
    TDObserver3ViewController* groups = top();
    EXPECT_EQ(groups->dataList().size(), 4u);  // header and three groups
    EXPECT_GT(rowNamed(*groups, "产品二组"), 0);
    const std::size_t depth = nav->viewControllers().size();
    // Row 1 is the first group, which has nothing below it. The depth of the navigation stack must
    // stay the same after both taps.
    groups->didSelectRow(*groups->dataTableView(), {0, 1});
    groups->didSelectRow(*groups->dataTableView(), {0, 0});  // the header row
    ui.advance(0.5);
    EXPECT_EQ(nav->viewControllers().size(), depth);
}

TEST_F(RankingOnDevServer, ThePeriodSwitchAsksAgainAndOneRateKindsHaveOneRateColumn) {
    auto screen = open(1, "010");
    ASSERT_TRUE(loaded(*screen));
    EXPECT_FALSE(screen->dataList()[0].contains("percent2h"));
    EXPECT_EQ(screen->dataList()[0]["percent"], "满意率");
    // Holds the count for flag 0, the 3-day period, as open leaves the flag at its default.
    const std::string week = screen->totalNumView()->text();
    screen->tap30DayAction();
    // The old rows stay until the second reply, so loaded would return at once here. The wait
    // watches the summary text instead, which relies on the two periods having different counts.
    ASSERT_TRUE(foundation::RunLoop::main().runUntil(
        [&] { return screen->totalNumView()->text() != week; }, std::chrono::seconds(20)));
    EXPECT_EQ(screen->iSelectedTimeFlag, 2);
    // Kinds 1..3 keep the opener's time in the property.
    EXPECT_EQ(screen->qUpdatetime, "T0");
}

// A refused request leaves the list empty, without even a header row, and the summary keeps the
// opener's 7.
TEST_F(RankingOnDevServer, AnUnknownUnitShowsTheServersReason) {
    auto screen = open(3, "nope");
    ASSERT_TRUE(loaded(*screen));
    EXPECT_EQ(hints, std::vector<std::string>{"单位不存在"});
    EXPECT_TRUE(screen->dataList().empty());
    EXPECT_EQ(screen->totalNumView()->text(), "当前累计7单");
}

}  // namespace
}  // namespace home
