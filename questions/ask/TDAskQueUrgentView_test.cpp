// The urgent panel's states from the server's urgent information: the
// toggle, the countdown and its clock text, a refused or failed request,
// and the urging records of the wrong JSON type.

#include <gtest/gtest.h>

#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "questions/ask/AskSlots.h"
#include "questions/ask/TDAskQueUrgentView.h"
#include "questions/ask/TDUrgentListViewController.h"
#include "questions/ask/testing/AskTest.h"

namespace questions {
namespace {

using foundation::Json;

// Puts the panel into a real window and navigation controller, so that a tap on the countdown has
// a stack to push the list on. The panel is held by the fixture and stays readable after it was
// freed.
class UrgentPanelTest : public testing::AskTest {
  protected:
    UrgentPanelTest() {
        host = std::make_shared<ui::ViewController>();
        window = ui.showWindow(std::make_shared<ui::NavigationController>(host));
        area = std::make_shared<ui::View>(ui::Rect{0, 300, 320, 50});
        host->view()->addSubview(area);
    }
    // The reply is stored on the server before the panel exists, because initWithBySupView sends
    // the request itself. The tests read the panel as soon as this returns, so they count on the
    // answer arriving within that call.
    void open(Json reply, foundation::Status error = {}) {
        server->urgent = {std::move(reply), std::move(error)};
        panel = std::make_shared<TDAskQueUrgentView>(server);
        panel->initWithBySupView(*area, host.get());
    }
    bool toggleWorks() const { return panel->tapUrgentBtn()->isEnabled(); }
    bool countdownShown() const { return !panel->timerView()->isHidden(); }
    // Tells the two pictures apart by their pixels. A picture other than the chosen one reads as
    // "allowed", and no picture gives an empty text.
    std::string icon() const {
        const auto& shown = panel->logoImageView()->image();
        if (shown.isNull())
            return "";
        return shown.pixels() == askPicture(TDAskQueUrgentView::kChosenIcon).pixels()
                   ? "chosen"
                   : "allowed";
    }

    std::shared_ptr<ui::ViewController> host;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::View> area;
    std::shared_ptr<TDAskQueUrgentView> panel;
};

TEST_F(UrgentPanelTest, AllowedTheToggleWorksAtOnce) {
    open({{"status", "0"}, {"is_urgent", "Y"}, {"time_left", "0"}});
    EXPECT_TRUE(toggleWorks());
    EXPECT_FALSE(countdownShown());
    EXPECT_EQ(panel->getUrgentStatus(), "N");  // no choice yet
    // Goes through the button's own action rather than calling tapUrgentBtnAction, so the wiring
    // made in initWithBySupView is covered too.
    panel->tapUrgentBtn()->sendActions(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(panel->getUrgentStatus(), "Y");
    EXPECT_EQ(icon(), "chosen");
    panel->tapUrgentBtn()->sendActions(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(panel->getUrgentStatus(), "N");
    EXPECT_EQ(icon(), "allowed");
}

TEST_F(UrgentPanelTest, WaitingCountsDownASecondApartThenAllows) {
    open({{"status", "0"}, {"is_urgent", "N"}, {"time_left", 3}});
    EXPECT_TRUE(countdownShown());
    EXPECT_FALSE(toggleWorks());
    EXPECT_EQ(icon(), "chosen");
    // The first text is read before time moves, which checks that the countdown shows its start
    // value without waiting for a tick.
    std::vector<std::string> shown{panel->timerLabel()->text()};
    for (int i = 0; i < 2; ++i) {
        ui.advance(1);
        shown.push_back(panel->timerLabel()->text());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"03", "02", "01"}));
    EXPECT_TRUE(countdownShown());
    // The third tick finds timeLeft_ at 0. It ends the countdown instead of showing 00, so the
    // last text seen is 01.
    ui.advance(1);
    EXPECT_FALSE(countdownShown());
    EXPECT_TRUE(toggleWorks());
    EXPECT_EQ(icon(), "allowed");
    EXPECT_FALSE(panel->isCountingDown());
}

// Each case opens a new panel in the same area. With is_urgent other than "Y", a missing or
// unreadable time_left ends the wait at once and the toggle works; a number in is_urgent does not
// equal "Y" and so counts down. Replies that fail the status check leave both the toggle and the
// countdown off.
TEST_F(UrgentPanelTest, StatesOfTheReply) {
    struct Case {
        const char* name;
        Json reply;
        bool error;
        bool toggle;
        bool countdown;
    };
    const Case cases[] = {
        {"no wait left", {{"status", "0"}, {"is_urgent", "N"}, {"time_left", "0"}}, false, true, false},
        {"no time_left", {{"status", "0"}, {"is_urgent", "N"}}, false, true, false},
        {"no is_urgent", {{"status", "0"}, {"time_left", "30"}}, false, false, true},
        {"is_urgent a number", {{"status", "0"}, {"is_urgent", 1}, {"time_left", 30}}, false, false, true},
        {"time_left an object", {{"status", "0"}, {"is_urgent", "N"}, {"time_left", Json::object()}}, false, true, false},
        {"refused", {{"status", "1"}, {"is_urgent", "Y"}}, false, false, false},
        {"no status", {{"is_urgent", "Y"}}, false, false, false},
        {"transport error", {{"status", "0"}, {"is_urgent", "Y"}}, true, false, false},
        {"not an object", Json::array({1, 2}), false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.reply, c.error ? foundation::Status::error("offline") : foundation::Status::ok());
        EXPECT_EQ(toggleWorks(), c.toggle);
        EXPECT_EQ(countdownShown(), c.countdown);
        // No reply makes the choice for the user, whichever state the panel ends in.
        EXPECT_EQ(panel->getUrgentStatus(), "N");
        // Takes this panel and its timer away before the next case puts another into the area.
        panel->freeUrgentView();
    }
}

// Covers both sides of the format changes: 45 has seconds alone, 60 is the first value with
// minutes, 3540 still has no hours and 3605 does. 360000 shows that hours may take three digits.
TEST_F(UrgentPanelTest, ClockTexts) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {7, "07"},       {45, "45"},         {60, "01:00"},       {307, "05:07"},
        {600, "10:00"},  {3540, "59:00"},    {3605, "01:00:05"},  {3725, "01:02:05"},
        {45000, "12:30:00"}, {360000, "100:00:00"}};
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(TDAskQueUrgentView::clockText(seconds), text) << seconds;
}

// Of the five entries, the text, the number and the null are dropped when the reply arrives, which
// leaves two. The last record is an object and stays, though its fields have the wrong types, and
// its cell shows empty texts.
TEST_F(UrgentPanelTest, UrgingRecordsOfTheWrongTypeCountAsAbsentInTheList) {
    open({{"status", "0"},
          {"is_urgent", "N"},
          {"time_left", "3725"},
          {"urgent_rule", "每周可加急2次"},
          {"urgent_persons",
           Json::array({{{"LOGIN_NAME", "王五"}, {"OPR_TIME", "2026-12-10 09:30:00"}},
                        "13800000002", 42, nullptr,
                        {{"LOGIN_NAME", 7}, {"OPR_TIME", Json::array()}}})}});
    // The wait came as the text "3725" and still counts as a number: one hour, two minutes and
    // five seconds.
    EXPECT_EQ(panel->timerLabel()->text(), "01:02:05");
    ASSERT_EQ(panel->urgentPersons().size(), 2u);
    // Called directly, in place of a touch on the gesture recognizer.
    panel->tapTimerViewAction();
    ui.advance(1);
    auto* list = dynamic_cast<TDUrgentListViewController*>(
        host->navigationController()->viewControllers().back().get());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->title(), "加急列表");
    EXPECT_EQ(list->urgentRule(), "每周可加急2次");
    ASSERT_EQ(list->tableView()->numberOfRows(0), 2);
    auto first = std::dynamic_pointer_cast<UrgentListCell>(list->cellForRow(*list->tableView(), {0, 0}));
    auto second = std::dynamic_pointer_cast<UrgentListCell>(list->cellForRow(*list->tableView(), {0, 1}));
    EXPECT_EQ(first->nameLabel()->text(), "王五");
    EXPECT_EQ(first->dateLabel()->text(), "2026-12-10 09:30:00");
    EXPECT_EQ(second->nameLabel()->text(), "");  // a name is only a text
    EXPECT_EQ(second->dateLabel()->text(), "");
}

// An object in place of the array yields no records, so its member is not taken for a person.
TEST_F(UrgentPanelTest, UrgentPersonsNotAnArrayGiveAnEmptyList) {
    open({{"status", "0"}, {"is_urgent", "Y"}, {"urgent_persons", {{"LOGIN_NAME", "x"}}}});
    EXPECT_TRUE(panel->urgentPersons().empty());
}

// The wait of 100 shows 01:40 at once. After the panel is freed, three more seconds must leave
// that text as it was, which proves that no tick still reaches the label.
TEST_F(UrgentPanelTest, FreeingThePanelStopsItsCountdown) {
    open({{"status", "0"}, {"is_urgent", "N"}, {"time_left", "100"}});
    ASSERT_TRUE(panel->isCountingDown());
    panel->freeUrgentView();
    EXPECT_FALSE(panel->isCountingDown());
    EXPECT_EQ(panel->superview(), nullptr);
    const std::string shown = panel->timerLabel()->text();
    ui.advance(3);
    EXPECT_EQ(panel->timerLabel()->text(), shown);
}

}  // namespace
}  // namespace questions
