// The red-packet screen over a scripted server: totals and pages of twenty,
// the claim of an opened packet credited only when the server accepts it,
// the row's badge, and the list as drawn.

#include "account/MineRedPacketsViewController.h"

#include <gtest/gtest.h>

#include "account/testing/AccountTest.h"
#include "platform/render/PangoTextMeasurer.h"
#include "platform/render/testing/Snapshot.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/testing/TouchSynthesizer.h"

namespace account {
namespace {

using foundation::Json;
using foundation::Status;

// Builds one entry of the server's list. Packet 0 carries the signed-in user's own number as its
// title, which the screen replaces by a daily-packet caption. The id is unique for each i, but the
// day comes from i % 10, so packets 0 and 10 share a time.
Json packet(int i, const char* taken, const char* money, const char* type = "1") {
    return {{"IS_GETED", taken},
            {"QUESTION_ID", "P" + std::to_string(i)},
            {"QUESTION_TITLE", i == 0 ? std::string(testing::kMobile) : "如何配置VPN"},
            {"TYPE", type},
            {"MONEY", money},
            {"GIFT_TIME", "2026-12-1" + std::to_string(i % 10) + " 09:30:00"},
            {"OPERATOR", "900"}};
}

// The three totals are texts given by the caller and are not summed from the list, so a test can
// tell the server's figures from ones worked out on the client.
Json listReply(Json list, const char* gift, const char* money, const char* paid) {
    return {{"status", "0"},
            {"desc", "ok"},
            {"data",
             {{"TOTAL_GIFT", gift},
              {"TOTAL_MONEY", money},
              {"TOTAL_PAYMONEY", paid},
              {"GIFT_LIST", std::move(list)}}}};
}

// The user is signed in by the constructor, before any test body calls open(), so the screen finds
// an account from its first load.
class RedPacketsScreenTest : public testing::AccountTest {
  protected:
    RedPacketsScreenTest() { signInUser(); }
    // Shows the screen inside a navigation controller and advances the clock so that the first
    // page request has gone out before the test looks at it.
    void open() {
        screen = std::make_shared<MineRedPacketsViewController>(context());
        window = ui.showWindow(std::make_shared<ui::NavigationController>(screen));
        ui.advance(1);
    }
    // Answers the newest list request. The callback is copied out first, because running it may
    // send another request and grow the vector that holds it. A failed assertion here leaves this
    // helper but not the calling test.
    void answerList(const Json& reply, Status error = Status::ok()) {
        ASSERT_FALSE(server->packetAnswers.empty());
        auto answer = server->packetAnswers.back();
        answer(reply, error);
        ui.advance(1);
    }
    // Calls the delegate directly, so the row need not be scrolled into view or hit by a touch.
    void tapRow(int row) {
        screen->didSelectRow(*screen->packetsTableView(), ui::IndexPath{0, row});
        ui.advance(1);
    }
    // Rows 0 and 2 are still to be claimed and row 1 is taken, so the totals say 1 packet and 2.00
    // received. The paid-out 3.40 is the sum of the three amounts, 1.10 + 2.00 + 0.30.
    Json firstPage() {
        return listReply(Json::array({packet(0, "0", "1.10"), packet(1, "1", "2.00", "2"),
                                      packet(2, "0", "0.30", "2")}),
                         "1", "2.00", "3.40");
    }

    std::shared_ptr<MineRedPacketsViewController> screen;
    std::shared_ptr<ui::Window> window;
};

TEST_F(RedPacketsScreenTest, TotalsStartAtZeroThenShowTheServers) {
    open();
    EXPECT_EQ(screen->numLabel()->text(), "收到0个红包，共");
    EXPECT_EQ(screen->totalMoneyLabel()->text(), "0.00元");
    EXPECT_EQ(screen->distributeLabel()->text(), "已发放0.00元");
    EXPECT_EQ(server->packetPages, (std::vector<std::string>{"1"}));
    answerList(firstPage());
    EXPECT_EQ(screen->numLabel()->text(), "收到1个红包，共");
    EXPECT_EQ(screen->totalMoneyLabel()->text(), "2.00元");
    EXPECT_EQ(screen->distributeLabel()->text(), "已发放3.40元");
    EXPECT_EQ(screen->numberOfRows(*screen->packetsTableView(), 0), 3);
}

// Twenty packets are exactly one full page, the smallest list that makes the screen look for a
// second one.
TEST_F(RedPacketsScreenTest, PagesOfTwentyLoadAsTheLastRowShows) {
    open();
    Json page = Json::array();
    for (int i = 0; i < 20; ++i)
        page.push_back(packet(i, "1", "0.10"));
    answerList(listReply(page, "20", "2.00", "2.00"));
    // Asking for the last cell stands in for scrolling down to it.
    screen->cellForRow(*screen->packetsTableView(), ui::IndexPath{0, 19});
    ui.advance(1);
    EXPECT_EQ(server->packetPages, (std::vector<std::string>{"1", "2"}));
    answerList(listReply(Json::array({packet(20, "1", "0.10")}), "21", "2.10", "2.10"));
    EXPECT_EQ(screen->numberOfRows(*screen->packetsTableView(), 0), 21);
    screen->cellForRow(*screen->packetsTableView(), ui::IndexPath{0, 20});
    ui.advance(1);
    EXPECT_EQ(server->packetPages.size(), 2u);  // a short page ends paging
}

TEST_F(RedPacketsScreenTest, AFailedListSaysWhyAndKeepsTheList) {
    open();
    answerList(firstPage());
    // The first load succeeded, so there are three rows and real totals that the failing refresh
    // could wrongly clear.
    screen->getPacketsDataFromWeb(RedPacketsModel::Mode::Refresh);
    answerList(Json(), Status::error("down"));
    ASSERT_NE(lastAlert(), nullptr);
    EXPECT_EQ(lastAlert()->message(), "网络错误，请检查网络设置！");
    EXPECT_EQ(screen->numberOfRows(*screen->packetsTableView(), 0), 3);
    EXPECT_EQ(screen->totalMoneyLabel()->text(), "2.00元");
}

// A finger pulling the list down far enough loads page 1 again; the control
// holds until the answer, and a pull while a load runs starts nothing.
TEST_F(RedPacketsScreenTest, PullingTheListDownLoadsItAgain) {
    open();
    auto& list = *screen->packetsTableView();
    const auto pull = [&] {
        // The finger travels 220 points downwards, enough to pass the control's trigger distance.
        ui::testing::drag(list, {100, 40}, {100, 260});
        ui.advance(1);
    };
    pull();  // during the first load: nothing
    EXPECT_EQ(server->packetPages, (std::vector<std::string>{"1"}));
    answerList(firstPage());
    pull();
    EXPECT_EQ(server->packetPages, (std::vector<std::string>{"1", "1"}));
    EXPECT_EQ(screen->refreshView()->state(), PullRefreshView::State::kRefreshing);
    // The control is let go by the answer to the load, not by the end of the drag, hence the state
    // is read on both sides of this call.
    answerList(firstPage());
    EXPECT_EQ(screen->refreshView()->state(), PullRefreshView::State::kIdle);
    EXPECT_EQ(screen->numberOfRows(list, 0), 3);
}

TEST_F(RedPacketsScreenTest, AnOpenedPacketIsCreditedOnlyWhenTheClaimSucceeds) {
    open();
    answerList(firstPage());
    // The daily packet names the user's own number.
    tapRow(0);
    // The claim goes out on opening, before the overlay is closed.
    EXPECT_EQ(server->claims, (std::vector<std::pair<std::string, std::string>>{{"P0", "1"}}));
    EXPECT_FALSE(screen->packetDetailView()->isHidden());
    EXPECT_EQ(screen->detailQueTitleLabel()->text(), "Kerul日红包");
    EXPECT_EQ(screen->detailMoneyLabel()->text(), "1.10元");
    // Its close button sits on the picture's top-right corner.
    window->layoutIfNeeded();
    const ui::Rect picture = screen->packetDetailImageView()->frame();
    EXPECT_EQ(screen->closeDetailBtn()->frame(), (ui::Rect{picture.maxX() - 30, picture.y(), 30, 30}));
    EXPECT_FALSE(screen->closeDetailBtn()->isHidden());
    // Refused: nothing credited, no reload.
    server->claimAnswers.back()(Json{{"status", "2"}, {"desc", "already opened"}}, Status::ok());
    // The refusal has been answered by now, so the total and the request count below show that
    // neither it nor closing the overlay changed anything.
    screen->clickedClosedBtnAction();
    ui.advance(1);
    EXPECT_TRUE(screen->packetDetailView()->isHidden());
    EXPECT_EQ(screen->totalMoneyLabel()->text(), "2.00元");
    EXPECT_EQ(server->packetPages.size(), 1u);

    // Accepted: one packet and its amount more, then the server's totals.
    tapRow(2);
    EXPECT_EQ(screen->detailQueTitleLabel()->text(), "如何配置VPN");
    server->claimAnswers.back()(Json{{"status", "0"}}, Status::ok());
    screen->clickedClosedBtnAction();
    ui.advance(1);
    // The second list request is still unanswered here, so these figures are the client's own
    // credit: 1 + 1 packets and 2.00 + 0.30.
    EXPECT_EQ(screen->numLabel()->text(), "收到2个红包，共");
    EXPECT_EQ(screen->totalMoneyLabel()->text(), "2.30元");
    EXPECT_EQ(server->packetPages, (std::vector<std::string>{"1", "1"}));

    // A taken packet opens without a claim.
    answerList(firstPage());
    tapRow(1);
    // Still the two claims for rows 0 and 2; opening row 1 added none.
    EXPECT_EQ(server->claims.size(), 2u);
}

// The counts sit on both sides of each change: 9 and 10 for the second picture, 99 and 100 for the
// third, where the text also stops growing.
TEST(RedPacketsBadgeTest, CountsPickTheirPictureAndWidth) {
    ui::testing::UiTestEnvironment ui;
    const struct {
        int count;
        bool hidden;
        std::string text, picture;
        double width;
    } cases[] = {{0, true, "", "IM-Badge.png", 20},      {9, false, "9", "IM-Badge.png", 20},
                 {10, false, "10", "IM-Badge2.png", 23}, {99, false, "99", "IM-Badge2.png", 23},
                 {100, false, "99+", "IM-Badge3.png", 26}, {150, false, "99+", "IM-Badge3.png", 26}};
    for (const auto& c : cases) {
        // A new cell for every case, so the picture and width expected at one count cannot be left
        // over from the case before.
        MineRedPacketsTableViewCell cell;
        cell.setRedPacketsCellInfo(Json{{"num", std::to_string(c.count)}});
        EXPECT_EQ(cell.packetsNumView()->isHidden(), c.hidden) << c.count;
        EXPECT_EQ(cell.packetsNumLabel()->text(), c.text) << c.count;
        EXPECT_EQ(cell.badgeImageName(), c.picture) << c.count;
        EXPECT_EQ(cell.packetsNumView()->frame().size.width, c.width) << c.count;
    }
}

TEST_F(RedPacketsScreenTest, SnapshotOfTheList) {
    // Text is measured with Pango for the length of this test, since label sizes affect the pixels
    // compared.
    ui::ScopedTextMeasurer font(render::PangoTextMeasurer::create().value());
    open();
    answerList(firstPage());
    window->layoutIfNeeded();
    EXPECT_TRUE(render::testing::matchesSnapshot(
        *window, std::filesystem::path(APP_TEST_DATA_DIR) / "snapshots" / "red_packets_list.png"));
    // The claim is left unanswered, so the second picture shows an opened packet above totals that
    // have not been credited.
    tapRow(0);
    ui.advance(1);
    window->layoutIfNeeded();
    EXPECT_TRUE(render::testing::matchesSnapshot(
        *window, std::filesystem::path(APP_TEST_DATA_DIR) / "snapshots" / "red_packets_open.png"));
}

}  // namespace
}  // namespace account
