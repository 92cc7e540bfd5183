/*
 * Checks the input bar's state machine in two ways: a table of event sequences run through one
 * parameterized test, and single tests for geometry, bar growth, resync and the input being off.
 * Each table case drives a fresh layout through its steps in order, since a step's expected state
 * depends on the steps before it. apply() turns a step into the matching call and hands back the
 * effects, which are compared along with the state. No real keyboard takes part: the tests report
 * its state through the flag and the show and hide calls.
 */
#include "chat/screen/core/ChatInputLayout.h"

#include <gtest/gtest.h>

namespace chatcore {
namespace {

// At 460 the resting bar begins at 416. The keyboard's top is 244, which puts the bar at 200, and
// a raised panel's top is 260, which puts it at 216.
constexpr double kH = 460;          // the screen view's height
constexpr double kKeyboardTop = kH - 216;
constexpr double kRaised = kH - ChatInputLayout::kPanelHeight;

enum class Event { Voice, Plus, Expression, PutAway, Show, Hide };

// A step that leaves out the last two flags still asserts that the layout asks nothing of the text
// field. One trailing true expects a resign; false, true expects a request.
struct Step {
    Event event;
    bool keyboardVisible;  // the keyboard's real state when the event arrives
    LayoutStatus expected;
    bool resign = false;
    bool request = false;
};

// Taps pass on the step's keyboard flag. Show and Hide ignore it, being the keyboard's own news,
// and use a fixed top and duration.
InputLayoutEffects apply(ChatInputLayout& layout, const Step& step) {
    switch (step.event) {
        case Event::Voice:
            return layout.voiceToggle(step.keyboardVisible);
        case Event::Plus:
            return layout.plusButton(step.keyboardVisible);
        case Event::Expression:
            return layout.expressionToggle(step.keyboardVisible);
        case Event::PutAway:
            return layout.putAway(step.keyboardVisible);
        case Event::Show:
            return layout.keyboardWillShow(kKeyboardTop, 0.25);
        case Event::Hide:
            return layout.keyboardWillHide(0.25);
    }
    return {};
}

using S = LayoutStatus;
using E = Event;

// The name becomes part of the test's name, so it may hold only letters, digits and underscores
// and must be unique in the table.
struct Case {
    const char* name;
    std::vector<Step> steps;
};

class LayoutTable : public ::testing::TestWithParam<Case> {};

TEST_P(LayoutTable, FollowsTheTransitions) {
    ChatInputLayout layout(kH);
    // One case runs many steps through the same assertions, so the index, counted from 0, tells
    // which step failed.
    int i = 0;
    for (const Step& step : GetParam().steps) {
        // The effects belong to this one call, while the state and frame are read from the layout
        // after it.
        const auto fx = apply(layout, step);
        EXPECT_EQ(layout.status(), step.expected) << "step " << i;
        EXPECT_EQ(fx.resignKeyboard, step.resign) << "step " << i;
        EXPECT_EQ(fx.requestKeyboard, step.request) << "step " << i;
        // The table always ends where the bar begins.
        EXPECT_DOUBLE_EQ(layout.frame().tableHeight, layout.frame().barY) << "step " << i;
        ++i;
    }
}

// With the keyboard up, a tap asks it to resign and parks the target in a Down state, which the
// Hide step then delivers: Keyboard, DownToExpression, Expression. A second expression tap only
// requests the keyboard, and the state stays Expression until Show arrives. With the keyboard
// already down, as in panelsSwapInPlace, a tap changes the state at once. A new target chosen
// during the descent expects no second resign.
INSTANTIATE_TEST_SUITE_P(
    Transitions, LayoutTable,
    ::testing::Values(
        Case{"keyboardUpAndDown", {{E::Show, true, S::Keyboard}, {E::Hide, false, S::Text}}},
        Case{"expressionFromKeyboardWaitsForTheDescent",
             {{E::Show, true, S::Keyboard},
              {E::Expression, true, S::DownToExpression, true},
              {E::Hide, false, S::Expression},
              {E::Expression, false, S::Expression, false, true},
              {E::Show, true, S::Keyboard}}},
        Case{"plusFromKeyboard",
             {{E::Show, true, S::Keyboard},
              {E::Plus, true, S::DownToFunction, true},
              {E::Hide, false, S::Function}}},
        Case{"voiceFromKeyboard",
             {{E::Show, true, S::Keyboard},
              {E::Voice, true, S::DownToVoice, true},
              {E::Hide, false, S::Voice},
              {E::Voice, false, S::Voice, false, true},
              {E::Show, true, S::Keyboard}}},
        Case{"panelsSwapInPlace",
             {{E::Plus, false, S::Function},
              {E::Expression, false, S::Expression},
              {E::Plus, false, S::Function}}},
        Case{"voiceThroughTextToPanels",
             {{E::Voice, false, S::Voice}, {E::Expression, false, S::Expression},
              {E::Voice, false, S::Voice}, {E::Plus, false, S::Function}}},
        Case{"putAwayFromEverything",
             {{E::Show, true, S::Keyboard},
              {E::PutAway, true, S::DownToText, true},
              {E::Hide, false, S::Text},
              {E::Expression, false, S::Expression},
              {E::PutAway, false, S::Text},
              {E::PutAway, false, S::Text}}},
        // A tap while the keyboard is still going down changes what follows it.
        Case{"tapDuringTheDescentRetargets",
             {{E::Show, true, S::Keyboard},
              {E::Expression, true, S::DownToExpression, true},
              {E::Plus, true, S::DownToFunction},
              {E::Hide, false, S::Function}}},
        // A will-hide that never reached the screen (the keyboard is down
        // already): the next tap acts on the real state instead of sticking.
        Case{"lostHideNotificationDoesNotStick",
             {{E::Show, true, S::Keyboard},
              {E::Expression, true, S::DownToExpression, true},
              {E::Plus, false, S::Function}}},
        Case{"keyboardHiddenBehindOurBack",
             {{E::Show, true, S::Keyboard}, {E::Expression, false, S::Expression}}},
        Case{"stateHidesWhileItGoesDownIgnoreShows",
             {{E::Show, true, S::Keyboard},
              {E::PutAway, true, S::DownToText, true},
              {E::Show, true, S::DownToText},
              {E::Hide, false, S::Text}}}),
    [](const auto& info) { return std::string(info.param.name); });

// One layout walks from rest to the keyboard, to the expression panel and back, so each block
// starts from the state the block before it left.
TEST(ChatInputLayout, GeometryOfEachRestingState) {
    ChatInputLayout layout(kH);
    EXPECT_DOUBLE_EQ(layout.frame().barY, kH - 44);
    EXPECT_DOUBLE_EQ(layout.frame().functionTop, kH);

    layout.keyboardWillShow(kKeyboardTop, 0.25);
    EXPECT_DOUBLE_EQ(layout.frame().barY, kKeyboardTop - 44);
    EXPECT_TRUE(layout.frame().functionHidden);
    EXPECT_TRUE(layout.frame().expressionHidden);

    layout.expressionToggle(true);
    // The tap alone only reaches DownToExpression. The hide settles the panel, so the frame is
    // checked after it.
    layout.keyboardWillHide(0.25);
    EXPECT_DOUBLE_EQ(layout.frame().barY, kRaised - 44);
    EXPECT_DOUBLE_EQ(layout.frame().expressionTop, kRaised);
    EXPECT_FALSE(layout.frame().expressionHidden);
    EXPECT_TRUE(layout.frame().functionHidden);
    EXPECT_EQ(layout.frame().expressionToggleImage, "IM-Btn-T.png");

    layout.expressionToggle(false);  // asks for the keyboard
    // The state is still Expression until this show arrives, so the toggle's picture is checked
    // only afterwards.
    layout.keyboardWillShow(kKeyboardTop, 0.25);
    EXPECT_EQ(layout.frame().expressionToggleImage, "td_Emotion.png");
}

// A second show while the keyboard is up must take the new top: 460 - 216 - 36 - 44 puts the bar
// at 164, up from 200, with the state unchanged.
TEST(ChatInputLayout, CandidateBarLiftsTheBarWithTheKeyboard) {
    ChatInputLayout layout(kH);
    layout.keyboardWillShow(kH - 216, 0.25);
    layout.keyboardWillShow(kH - 216 - 36, 0.25);  // an input method with a candidate bar
    EXPECT_EQ(layout.status(), LayoutStatus::Keyboard);
    EXPECT_DOUBLE_EQ(layout.frame().barY, kH - 216 - 36 - 44);
}

TEST(ChatInputLayout, SendWithReturnMovesNothing) {
    ChatInputLayout layout(kH);
    layout.keyboardWillShow(kKeyboardTop, 0.25);
    const double barY = layout.frame().barY;
    // The flag is set before the hide and cleared after the show, because both must be swallowed
    // for the bar to stay where it was.
    layout.setSendKeyPressed(true);
    layout.keyboardWillHide(0.25);
    layout.keyboardWillShow(kKeyboardTop, 0.25);
    layout.setSendKeyPressed(false);
    EXPECT_EQ(layout.status(), LayoutStatus::Keyboard);
    EXPECT_DOUBLE_EQ(layout.frame().barY, barY);
}

// The bar grows upwards: at a height of 80 it begins at 380 and still ends at 460. Switching to
// voice brings it back to 44 high at 416.
TEST(ChatInputLayout, GrowingFieldKeepsTheBarsBottomAndVoiceResetsIt) {
    ChatInputLayout layout(kH);
    layout.setBarHeight(80);
    EXPECT_DOUBLE_EQ(layout.frame().barY + layout.frame().barHeight, kH);
    EXPECT_DOUBLE_EQ(layout.frame().barHeight, 80);
    layout.voiceToggle(false);
    EXPECT_DOUBLE_EQ(layout.frame().barHeight, 44);
    EXPECT_DOUBLE_EQ(layout.frame().barY, kH - 44);
}

TEST(ChatInputLayout, ResyncFollowsTheRealKeyboard) {
    ChatInputLayout layout(kH);
    layout.keyboardWillShow(kKeyboardTop, 0.25);
    layout.putAway(true);  // on its way down when the screen was covered
    // No hide was delivered, so the layout is still in DownToText. Resync is told the keyboard is
    // down and has to finish the descent by itself.
    layout.resync(false, kH, kH);
    EXPECT_EQ(layout.status(), LayoutStatus::Text);
    EXPECT_DOUBLE_EQ(layout.frame().barY, kH - 44);
}

TEST(ChatInputLayout, InputOffTakesTheBarAndPanelsAwayFromEveryState) {
    // From each resting state: off puts it all away, the table reaches the bottom.
    for (Event first : {E::Plus, E::Expression, E::Voice, E::Show}) {
        ChatInputLayout layout(kH);
        // apply() does not read the expected state, so the Text given here asserts nothing.
        apply(layout, {first, false, S::Text});
        const bool keyboard = first == E::Show;
        const auto fx = layout.setInputOff(true, keyboard);
        EXPECT_EQ(fx.resignKeyboard, keyboard);
        // Turning the input off with the keyboard up only asks it to resign, so the hide is
        // delivered before Text is expected.
        if (keyboard)
            layout.keyboardWillHide(0.25);
        const auto& f = layout.frame();
        EXPECT_TRUE(f.inputHidden);
        EXPECT_TRUE(f.functionHidden);
        EXPECT_TRUE(f.expressionHidden);
        EXPECT_FALSE(f.voiceMode);
        EXPECT_DOUBLE_EQ(f.tableHeight, kH);
        EXPECT_DOUBLE_EQ(f.barY, kH);
        EXPECT_EQ(layout.status(), S::Text);
    }
}

TEST(ChatInputLayout, WhileOffTapsAndTheKeyboardMoveNothing) {
    ChatInputLayout layout(kH);
    layout.setInputOff(true, false);
    // Show is in the list because a keyboard notification must not lift the hidden bar either.
    for (Event e : {E::Voice, E::Plus, E::Expression, E::Show, E::PutAway}) {
        const auto fx = apply(layout, {e, false, S::Text});
        EXPECT_FALSE(fx.requestKeyboard);
        EXPECT_EQ(layout.status(), S::Text);
        EXPECT_TRUE(layout.frame().inputHidden);
        EXPECT_DOUBLE_EQ(layout.frame().tableHeight, kH);
    }
    // Back on, the layout is at rest in text mode: no tap made while it was off was kept for
    // later. The plus tap then shows that taps work again.
    layout.setInputOff(false, false);
    EXPECT_FALSE(layout.frame().inputHidden);
    EXPECT_DOUBLE_EQ(layout.frame().barY, kH - 44);
    layout.plusButton(false);
    EXPECT_EQ(layout.status(), S::Function);
}

}  // namespace
}  // namespace chatcore
