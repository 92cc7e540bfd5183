// The evaluation panel: the first choice by the level, where each cause
// goes, choosing and submitting.

#include "questions/chat/UnSatisfiedView.h"

#include <gtest/gtest.h>

#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/testing/UiTestEnvironment.h"

namespace questions {
namespace {

using foundation::Json;

// Gives each value as a text, the form most tests use; the number form is tried separately below.
// Starting from an explicit array keeps an empty list an array and not null.
Json options(std::initializer_list<int> values) {
    Json list = Json::array();
    for (int v : values)
        list.push_back({{"OPTION_VALUE", std::to_string(v)}, {"OPTION_NAME", "原因" + std::to_string(v)}});
    return list;
}

// What the handler last received, and how often it was called.
struct Submitted {
    std::string solved, comment, cause;
    int times = 0;
};

// Builds panels whose handler records into the fixture. The UI environment is a member, so it
// exists before a test builds a panel that reads the screen's bounds.
class Evaluation : public ::testing::Test {
  protected:
    std::shared_ptr<UnSatisfiedView> make(const Json& causes, const std::string& grade) {
        auto panel = std::make_shared<UnSatisfiedView>(causes, grade);
        panel->handleHiddenViewEvent = [this](const std::string& s, const std::string& c,
                                              const std::string& o) {
            // The count is read before the assignment replaces the struct, so it grows by one with
            // each submission.
            submitted = {s, c, o, submitted.times + 1};
        };
        return panel;
    }
    ui::testing::UiTestEnvironment ui;
    Submitted submitted;
};

TEST_F(Evaluation, TheLevelMakesTheFirstChoice) {
    struct Row {
        const char* grade;
        const char* flag;
    };
    // Both sides of the border at 3, then two texts without a number, which count as 0.
    for (const Row& r : {Row{"1", "0"}, Row{"2", "0"}, Row{"3", "1"}, Row{"4", "1"}, Row{"5", "1"},
                         Row{"abc", "0"}, Row{"", "0"}}) {
        auto panel = make(Json::array(), r.grade);
        EXPECT_EQ(panel->isQuestionSolved(), r.flag) << r.grade;
        EXPECT_EQ(panel->solveBtn()->isSelected(), std::string(r.flag) == "1") << r.grade;
        // Exactly one of the two is selected, whatever the level.
        EXPECT_NE(panel->solveBtn()->isSelected(), panel->unSolveBtn()->isSelected());
    }
}

// The cause columns: (W - 80) / 3 wide, at 10, u + 20 and 2u + 30.
TEST_F(Evaluation, EachCauseHasItsColumnAndPictures) {
    struct Row {
        int value;
        int column;  // -1: no button
        const char* picture;
    };
    // Covers 1 to 20 without a gap, then values on either side of the range, so a value moved to
    // another column is noticed.
    const Row rows[] = {
        {1, -1, ""},   {2, 0, "ungood"},  {3, 1, "slowly"},   {4, -1, ""},
        {5, 0, "ungood"}, {6, 1, "slowly"}, {7, -1, ""},       {8, 0, "good"},
        {9, 1, "quickly"}, {10, -1, ""},    {11, 0, "good"},   {12, 1, "quickly"},
        {13, -1, ""},  {14, 0, "good"},    {15, 1, "quickly"}, {16, 2, "unprofessional"},
        {17, 2, "unprofessional"}, {18, 2, "professional"}, {19, 2, "professional"},
        {20, 2, "professional"}, {21, -1, ""}, {0, -1, ""}, {-3, -1, ""},
    };
    // The test screen is 320 wide, so u is 80 and the columns start at 10, 100 and 190.
    const double u = (320.0 - 80) / 3;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.value);
        // Asked once directly and once through a panel with this single option, which checks the
        // table and the button made from it.
        const auto place = UnSatisfiedView::placeOfCause(r.value);
        EXPECT_EQ(place.column, r.column);
        auto panel = make(options({r.value}), "2");
        // Without a column there must be no button at all; the picture checks below do not apply.
        if (r.column < 0) {
            EXPECT_TRUE(panel->causeButtons().empty());
            continue;
        }
        EXPECT_EQ(place.picture, std::string("judge_") + r.picture + "_empty.png");
        EXPECT_EQ(place.selectedPicture, std::string("judge_") + r.picture + "_select.png");
        // Stops the test before the index below if no button was made.
        ASSERT_EQ(panel->causeButtons().size(), 1u);
        const auto frame = panel->causeButtons()[0]->frame();
        EXPECT_DOUBLE_EQ(frame.origin.x, 10 + r.column * (u + 10));
        EXPECT_DOUBLE_EQ(frame.origin.y, 50);
        EXPECT_DOUBLE_EQ(frame.width(), u);
        EXPECT_DOUBLE_EQ(frame.height(), u + 40);
        EXPECT_EQ(panel->causeButtons()[0]->tag(), r.value + UnSatisfiedView::kCauseTagBase);
    }
}

TEST_F(Evaluation, OptionsOfAnotherShapeAreNone) {
    // An object as the value, a text that is no number, an entry that is no object, and a plain
    // integer 3. Only the last makes a button, and its number for a name does not prevent that.
    const Json causes = {{{"OPTION_VALUE", {{"v", 2}}}, {"OPTION_NAME", "x"}},
                         {{"OPTION_VALUE", "abc"}},
                         "5",
                         {{"OPTION_VALUE", 3}, {"OPTION_NAME", 9}}};
    auto panel = make(causes, "2");
    ASSERT_EQ(panel->causeButtons().size(), 1u);
    EXPECT_EQ(panel->causeButtons()[0]->tag(), 10003);
    // Causes that are not an array are passed over as a whole.
    EXPECT_TRUE(make(Json("list"), "2")->causeButtons().empty());
}

TEST_F(Evaluation, OnlyATextNamesACause) {
    for (const Json& name : {Json(9), Json::array({1}), Json{{"a", 1}}, Json(nullptr)}) {
        auto panel = make(Json::array({{{"OPTION_VALUE", "5"}, {"OPTION_NAME", name}}}), "2");
        // The value alone decides whether there is a button; a name of another type only leaves
        // its title empty.
        ASSERT_EQ(panel->causeButtons().size(), 1u) << name.dump();
        EXPECT_EQ(panel->causeButtons()[0]->currentTitle(), "") << name.dump();
    }
}

// The buttons follow the order of the options, so index 0 is cause 5 and index 1 is cause 6.
TEST_F(Evaluation, ACauseCanBeReplacedButNotCleared) {
    auto panel = make(options({5, 6, 16}), "2");
    auto& buttons = panel->causeButtons();
    buttons[0]->sendActions(ui::ControlEvent::TouchUpInside);
    buttons[1]->sendActions(ui::ControlEvent::TouchUpInside);
    // A second press on the chosen cause, which must leave it chosen.
    buttons[1]->sendActions(ui::ControlEvent::TouchUpInside);
    EXPECT_FALSE(buttons[0]->isSelected());
    EXPECT_TRUE(buttons[1]->isSelected());
    panel->judgeBtn()->sendActions(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(submitted.cause, "6");
    // Submitting again calls the handler again; the panel stays.
    panel->judgeBtn()->sendActions(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(submitted.times, 2);
}

// Cause 2 is offered but not pressed, so it is reported as "" and not as a default. The flag "1"
// comes from level 4 alone.
TEST_F(Evaluation, SubmittingAtOnceGivesTheFirstChoiceAndTwoEmptyTexts) {
    auto panel = make(options({2}), "4");
    panel->judgeBtn()->sendActions(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(submitted.solved, "1");
    EXPECT_EQ(submitted.comment, "");
    EXPECT_EQ(submitted.cause, "");
}

TEST_F(Evaluation, SolvedFollowsTheChoiceAndAChosenOneStays) {
    auto panel = make(Json::array(), "2");
    panel->solveBtn()->sendActions(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(panel->isQuestionSolved(), "1");
    // Pressing the chosen button again must not switch to the other.
    panel->solveBtn()->sendActions(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(panel->isQuestionSolved(), "1");
    EXPECT_FALSE(panel->unSolveBtn()->isSelected());
    panel->unSolveBtn()->sendActions(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(panel->isQuestionSolved(), "0");
}

TEST_F(Evaluation, ThePlaceholderComesBackForAnEmptyComment) {
    auto panel = make(Json::array(), "2");
    // The delegate methods are called directly. The panel was put in no window, so this checks the
    // placeholder and the scrolling switch, not the lift.
    panel->didBeginEditing(*panel->textView());
    EXPECT_TRUE(panel->placeHolderLb()->isHidden());
    EXPECT_TRUE(panel->scrollView()->isScrollEnabled());
    // Typed and cleared again: what counts is the text when editing ends.
    panel->textView()->setText("abc");
    panel->textView()->setText("");
    panel->didEndEditing(*panel->textView());
    EXPECT_FALSE(panel->placeHolderLb()->isHidden());
    panel->judgeBtn()->sendActions(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(submitted.comment, "");
}

}  // namespace
}  // namespace questions
