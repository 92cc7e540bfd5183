// Text fields, text views, the growing text view and the keyboard model.

#include <gtest/gtest.h>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/GrowingTextView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/TouchSynthesizer.h"
#include "platform/ui/testing/UiTestEnvironment.h"

namespace ui {
namespace {

using testing::UiTestEnvironment;

// Records each of the four keyboard notifications posted while it lives. The three vectors grow in
// step, but a test may clear `names` alone, so after that only back() of the others matches the
// latest name.
struct KeyboardLog {
    std::vector<std::string> names;
    std::vector<Rect> ends;
    std::vector<double> durations;
    KeyboardLog() {
        for (const char* n : {kKeyboardWillShowNotification, kKeyboardDidShowNotification,
                              kKeyboardWillHideNotification, kKeyboardDidHideNotification}) {
            // The log's own address is the observer for all four names, which lets the destructor
            // drop them with one call. The handler captures that address too, so a log must stay
            // where it was made.
            foundation::NotificationCenter::defaultCenter().addObserver(
                this, n, [this](const foundation::Notification& note) {
                    names.push_back(note.name);
                    ends.push_back(Keyboard::frameEnd(note));
                    durations.push_back(Keyboard::animationDuration(note));
                });
        }
    }
    // The handlers write into the vectors, so they have to be unregistered before the vectors go.
    ~KeyboardLog() { foundation::NotificationCenter::defaultCenter().removeObserver(this); }
};

TEST(TextInputTest, BesideAPhysicalKeyboardTheOnScreenOneTakesNoRoom) {
    UiTestEnvironment env;
    auto window = env.showWindow();
    auto field = std::make_shared<TextField>(Rect{10, 100, 200, 30});
    window->addSubview(field);
    KeyboardLog log;
    // Set before the tap, so the keyboard comes up with the physical one already in place.
    Keyboard::shared().setPhysicalKeyboard(true);

    testing::tap(*field);
    env.advance(Keyboard::kAnimationDuration);
    EXPECT_EQ(log.names, (std::vector<std::string>{kKeyboardWillShowNotification,
                                                   kKeyboardDidShowNotification}));
    // The window is 320 by 568, so a keyboard without height sits on its bottom edge. It still
    // counts as visible: the show notifications and isVisible() follow the focus, not the height.
    EXPECT_EQ(log.ends[0], (Rect{0, 568, 320, 0}));
    EXPECT_TRUE(Keyboard::shared().isVisible());
    EXPECT_EQ(Keyboard::shared().height(), 0);
    // An input method's candidate bar takes no room either.
    Keyboard::shared().setHeight(Keyboard::kDefaultHeight + Keyboard::kCandidateBarHeight);
    EXPECT_EQ(Keyboard::shared().frame(), (Rect{0, 568, 320, 0}));

    // Back to the phone's keyboard while up: it says where it now is.
    Keyboard::shared().setPhysicalKeyboard(false);
    // The height set while the physical keyboard was in use was kept: 216 + 36 = 252, and 568 -
    // 252 = 316.
    EXPECT_EQ(log.ends.back(), (Rect{0, 316, 320, 252}));
    // Keyboard::shared() is one object for the process, so the test puts the keyboard down and
    // lets the hide animation run out before it ends.
    field->resignFirstResponder();
    env.advance(Keyboard::kAnimationDuration);
}

// A delegate that caps the length of a field, counts presses of return and can refuse to give up
// the focus.
class Limit : public TextFieldDelegate {
  public:
    std::size_t max = 5;
    int returns = 0;
    bool allowEnd = true;
    bool shouldChangeCharacters(TextField& f, Range range, std::string_view s) override {
        // The length after the edit, in UTF-16 units: what is there, less what is replaced, plus
        // what comes in. With "ab你好" (4 units) and a limit of 5, adding "xyz" gives 4 - 0 + 3 = 7
        // and is refused; with "ab你" an emoji gives 3 - 0 + 2 = 5 and passes.
        return foundation::utf16Length(f.text()) - range.length + foundation::utf16Length(s) <= max;
    }
    bool shouldReturn(TextField&) override {
        ++returns;
        return true;
    }
    bool shouldEndEditing(TextField&) override { return allowEnd; }
};

// Follows one keyboard through its whole life: up for the first field, kept up for the second,
// made taller, then down.
TEST(TextInputTest, FocusRaisesTheKeyboardAndPostsItsFrames) {
    UiTestEnvironment env;
    auto window = env.showWindow();
    auto a = std::make_shared<TextField>(Rect{10, 100, 200, 30});
    auto b = std::make_shared<TextField>(Rect{10, 200, 200, 30});
    window->addSubview(a);
    window->addSubview(b);
    KeyboardLog log;

    testing::tap(*a);
    EXPECT_TRUE(a->isFirstResponder());
    EXPECT_TRUE(a->isEditing());
    // Only the "will" notification is posted at the tap; its "did" partner waits until the test
    // clock has moved on by the animation's duration.
    ASSERT_EQ(log.names, std::vector<std::string>{kKeyboardWillShowNotification});
    // The default height is 216, and 568 - 216 = 352.
    EXPECT_EQ(log.ends[0], (Rect{0, 352, 320, 216}));
    EXPECT_EQ(log.durations[0], Keyboard::kAnimationDuration);
    env.advance(Keyboard::kAnimationDuration);
    EXPECT_EQ(log.names.back(), kKeyboardDidShowNotification);

    // Moving to another field keeps the keyboard up.
    log.names.clear();
    // The first field stops editing without a hide notification in between, so a view that follows
    // the keyboard does not drop and rise again.
    EXPECT_TRUE(b->becomeFirstResponder());
    EXPECT_FALSE(a->isEditing());
    EXPECT_EQ(log.names, std::vector<std::string>{kKeyboardWillShowNotification});

    // A taller input method moves the keyboard.
    Keyboard::shared().setHeight(Keyboard::kDefaultHeight + Keyboard::kCandidateBarHeight);
    // The candidate bar adds 36 to the 216, which puts the top edge at 568 - 252 = 316.
    EXPECT_EQ(log.ends.back(), (Rect{0, 316, 320, 252}));

    log.names.clear();
    b->resignFirstResponder();
    EXPECT_EQ(log.names, std::vector<std::string>{kKeyboardWillHideNotification});
    // The end frame of a hide starts at the window's bottom edge, just out of sight.
    EXPECT_EQ(log.ends.back().y(), 568);
    env.advance(Keyboard::kAnimationDuration);
    EXPECT_EQ(log.names.back(), kKeyboardDidHideNotification);
    EXPECT_FALSE(Keyboard::shared().isVisible());
}

// Runs a field through typing, composition, refusal, deletion and return with a limit of 5 units.
// The steps build on each other's text, so a change to one shifts the expected values after it.
TEST(TextInputTest, TypingGoesThroughTheDelegateAndComposes) {
    UiTestEnvironment env;
    auto window = env.showWindow();
    auto field = std::make_shared<TextField>(Rect{10, 100, 200, 30});
    window->addSubview(field);
    Limit limit;
    field->setDelegate(&limit);
    int changes = 0;
    field->addAction(ControlEvent::EditingChanged, [&](Control&) { ++changes; });
    int exits = 0;
    field->addAction(ControlEvent::EditingDidEndOnExit, [&](Control&) { ++exits; });

    // The keyboard passes text to the first responder; without one the text is dropped, not kept
    // for the next field.
    Keyboard::shared().insertText("ignored");  // no first responder yet
    EXPECT_EQ(field->text(), "");
    field->becomeFirstResponder();
    Keyboard& kb = Keyboard::shared();
    kb.insertText("ab");
    // Pinyin composing, then the chosen characters replace it.
    kb.setMarkedText("ni h", {4, 0});
    // The text is now 6 units, over the limit of 5: a composition is shown even where the delegate
    // would refuse the same text typed.
    EXPECT_EQ(field->text(), "abni h");
    // The composition starts after the two units of "ab" and covers all four of "ni h", its space
    // included.
    EXPECT_EQ(field->markedTextRange(), (Range{2, 4}));
    // Replaces the marked range rather than adding to it: 6 - 4 + 2 = 4 units, which the limit
    // allows.
    kb.insertText("你好");
    EXPECT_EQ(field->text(), "ab你好");
    EXPECT_FALSE(field->markedTextRange().found());
    kb.insertText("xyz");  // over the limit of 5: refused
    EXPECT_EQ(field->text(), "ab你好");
    // 4 + 2 = 6 units, so the emoji is refused whole; no half of its surrogate pair gets in.
    kb.insertText("😀");  // two units: refused too
    kb.deleteBackward();
    EXPECT_EQ(field->text(), "ab你");
    kb.insertText("😀");
    EXPECT_EQ(field->text(), "ab你😀");
    // One press removes both UTF-16 units, since deleting one would leave half a surrogate pair.
    kb.deleteBackward();  // the whole emoji goes
    EXPECT_EQ(field->text(), "ab你");
    // Return reaches the delegate as a question, not as text: shouldReturn() says yes, the exit
    // action fires and no line break enters the field.
    kb.pressReturn();
    EXPECT_EQ(limit.returns, 1);
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(field->text(), "ab你");
    // Six edits went through: "ab", the composition, "你好", a deletion, the emoji and its deletion.
    // The check is a lower bound and does not pin the exact count.
    EXPECT_GE(changes, 5);

    // A delegate that refuses to end keeps the focus.
    limit.allowEnd = false;
    EXPECT_FALSE(field->resignFirstResponder());
    EXPECT_TRUE(field->isFirstResponder());
    limit.allowEnd = true;
    // Leaving the window gives the focus up.
    field->removeFromSuperview();
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_FALSE(Keyboard::shared().isVisible());
}

TEST(TextInputTest, SecureFieldsShowBulletsAndDoNotCopy) {
    UiTestEnvironment env;
    auto window = env.showWindow();
    auto field = std::make_shared<TextField>(Rect{10, 100, 200, 30});
    field->setPlaceholder("密码");
    window->addSubview(field);
    // The placeholder is what shows while the text is empty; it is not part of text().
    EXPECT_EQ(field->displayedText(), "密码");
    field->setSecureTextEntry(true);
    field->setKeyboardType(KeyboardType::NumberPad);
    field->becomeFirstResponder();
    EXPECT_EQ(Keyboard::shared().textInput()->keyboardType(), KeyboardType::NumberPad);
    Keyboard::shared().insertText("123");
    // One bullet for each character, while text() keeps the real ones.
    EXPECT_EQ(field->displayedText(), "\u25CF\u25CF\u25CF");
    // Something has to be selected for the next check to mean anything: without a selection,
    // copying would be out for that reason alone.
    field->setSelectedRange({0, 3});
    EXPECT_FALSE(field->canPerformAction("copy:"));
    Pasteboard::general().setString("9");
    // Pasting stays allowed in a secure field and replaces the selected "123".
    EXPECT_TRUE(field->performAction("paste:"));
    EXPECT_EQ(field->text(), "9");
}

TEST(TextInputTest, EditMenuShowsWhatTheResponderCanDo) {
    UiTestEnvironment env;
    auto window = env.showWindow();
    auto field = std::make_shared<TextField>(Rect{10, 100, 200, 30});
    window->addSubview(field);
    field->becomeFirstResponder();
    Keyboard::shared().insertText("hello");
    field->setSelectedRange({0, 5});
    MenuController& menu = MenuController::shared();
    // The target rectangle is in the field's own coordinates, so its top is at y 100 in the
    // window.
    menu.setTargetRect({0, 0, 200, 30}, field.get());
    menu.setMenuVisible(true);
    ASSERT_TRUE(menu.isMenuVisible());
    std::vector<std::string> titles;
    for (const MenuItem& m : menu.visibleItems())
        titles.push_back(m.title);
    // With the whole text selected, the commands that select are not offered. The order matters as
    // well, because performItem() takes an index into this list.
    EXPECT_EQ(titles, (std::vector<std::string>{"剪切", "拷贝", "删除"}));
    // The menu's bottom edge stands 8 points above the target's top.
    EXPECT_EQ(menu.menuFrame().maxY(), 100 - 8);
    EXPECT_TRUE(menu.performItem(1));  // 拷贝
    EXPECT_FALSE(menu.isMenuVisible());
    EXPECT_EQ(Pasteboard::general().string(), "hello");
}

// A menu stays where its target is seen: a target near the top of a list
// that runs under a title bar gets its menu below it, one that fills the
// list gets it inside, never over the bar.
TEST(TextInputTest, EditMenuStaysInsideTheListItsTargetIsIn) {
    struct Case {
        const char* name;
        Rect target;  // in the list, which starts at y 64
        double menuY;
    };
    // The menu is 36 high and keeps a gap of 8. The first target has its top at 264 in the window,
    // so the menu fits above at 264 - 8 - 36 = 220. The second would need 74 - 44 = 30, above the
    // list's top at 64, so it goes below at 174 + 8 = 182. The third runs from 14 to 914, past
    // both ends of the list, so the menu sits inside at 64 + 8 = 72.
    const Case cases[] = {
        {"room above", {10, 200, 200, 100}, 64 + 200 - 8 - 36},
        {"near the top", {10, 10, 200, 100}, 64 + 110 + 8},
        {"fills the list", {10, -50, 200, 900}, 64 + 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UiTestEnvironment env;
        auto window = env.showWindow();
        auto list = std::make_shared<View>(Rect{0, 64, 320, 400});
        // Clipping limits what is seen of the target to the list's own band, y 64 to 464.
        list->setClipsToBounds(true);
        window->addSubview(list);
        auto cell = std::make_shared<TextField>(c.target);
        list->addSubview(cell);
        cell->becomeFirstResponder();
        Keyboard::shared().insertText("hello");
        cell->setSelectedRange({0, 5});
        MenuController& menu = MenuController::shared();
        menu.setTargetRect(cell->bounds(), cell.get());
        menu.setMenuVisible(true);
        ASSERT_TRUE(menu.isMenuVisible());
        EXPECT_EQ(menu.menuFrame().y(), c.menuY);
        // The menu is shared and was given a raw pointer to this case's cell, which goes at the
        // end of the loop body.
        menu.reset();
    }
}

// As on the phone, the menu goes with a touch anywhere else; a touch on
// one of its commands performs it.
TEST(TextInputTest, EditMenuGoesWithATouchElsewhere) {
    UiTestEnvironment env;
    auto window = env.showWindow();
    auto field = std::make_shared<TextField>(Rect{10, 100, 200, 30});
    window->addSubview(field);
    field->becomeFirstResponder();
    Keyboard::shared().insertText("hello");
    field->setSelectedRange({0, 5});
    MenuController& menu = MenuController::shared();
    menu.setTargetRect({0, 0, 200, 30}, field.get());
    menu.setMenuVisible(true);
    ASSERT_TRUE(menu.isMenuVisible());
    // The point is below the field, which ends at y 130, and well away from the menu above it.
    testing::tap(*window, {300, 400});
    EXPECT_FALSE(menu.isMenuVisible());

    // Neither the target nor the selection is set again: a dismissed menu keeps its target, and
    // the tap elsewhere left the text selected.
    menu.setMenuVisible(true);
    ASSERT_TRUE(menu.isMenuVisible());
    const Rect shown = menu.menuFrame();
    // Ten points in from the left edge falls on the first command, which cuts: the text moves to
    // the pasteboard and leaves the field.
    testing::tap(*window, {shown.x() + 10, shown.midY()});  // 剪切
    EXPECT_FALSE(menu.isMenuVisible());
    EXPECT_EQ(Pasteboard::general().string(), "hello");
    EXPECT_EQ(field->text(), "");
    menu.reset();
}

class ChatInput : public GrowingTextViewDelegate {
  public:
    std::vector<double> heights;
    std::vector<std::string> sent;
    void willChangeHeight(GrowingTextView&, double h) override { heights.push_back(h); }
    bool growingTextViewShouldReturn(GrowingTextView& v) override {
        // The text has to be recorded before setText() empties the view. Emptying it also shrinks
        // the view, which adds another entry to `heights`.
        sent.push_back(v.text());
        v.setText("");
        return true;
    }
};

TEST(TextInputTest, GrowingTextViewGrowsToItsLimitAndReturnSends) {
    UiTestEnvironment env;
    auto window = env.showWindow();
    auto input = std::make_shared<GrowingTextView>(Rect{45, 6, 198, 20});
    input->setFont(Font::system(15));
    input->setMinNumberOfLines(1);
    input->setMaxNumberOfLines(3);
    input->setAnimateHeightChange(false);
    ChatInput chat;
    input->setDelegate(&chat);
    window->addSubview(input);
    double one = 18 + 8;  // a 15-point line (18) and the 4 + 4 insets
    EXPECT_EQ(input->frame().height(), one);
    input->becomeFirstResponder();
    Keyboard::shared().insertText("a");
    // Neither the first fit to one line nor a letter on that line is reported as a change of
    // height.
    EXPECT_TRUE(chat.heights.empty());
    // Makes five lines, which would need 5 * 18 + 8 = 98; the limit of three holds the view at 62,
    // and the inner text view scrolls the rest.
    Keyboard::shared().insertText("\nb\nc\nd\ne");
    EXPECT_EQ(input->frame().height(), 3 * 18 + 8);  // capped at three lines
    EXPECT_TRUE(input->internalTextView()->isScrollEnabled());
    Keyboard::shared().pressReturn();
    EXPECT_EQ(chat.sent, std::vector<std::string>{"a\nb\nc\nd\ne"});
    EXPECT_EQ(input->text(), "");
    EXPECT_EQ(input->frame().height(), one);
    // Two changes in all: up to 62 in a single step, then back to 26 when sending cleared the
    // text.
    EXPECT_EQ(chat.heights, (std::vector<double>{3 * 18 + 8, one}));
}

// Refuses a line break only when it is the whole change; longer text that contains one would pass.
class NoNewline : public TextViewDelegate {
  public:
    bool shouldChangeText(TextView&, Range, std::string_view s) override { return s != "\n"; }
};

TEST(TextInputTest, TextViewAsksForEveryChangeAndShowsAPlaceholder) {
    UiTestEnvironment env;
    auto window = env.showWindow();
    auto view = std::make_shared<TextView>(Rect{0, 0, 200, 100});
    view->setPlaceholder("说点什么");
    window->addSubview(view);
    NoNewline d;
    view->setDelegate(&d);
    view->becomeFirstResponder();
    Keyboard::shared().insertText("a");
    // In a text view return arrives as the text "\n" and is put to the delegate like other typing,
    // which is how it can be refused.
    Keyboard::shared().pressReturn();
    EXPECT_EQ(view->text(), "a");
    // Taking the right to edit away from a focused view also ends its focus, and it cannot be
    // focused again.
    view->setEditable(false);
    EXPECT_FALSE(view->isFirstResponder());
    EXPECT_FALSE(view->becomeFirstResponder());
}

// The caret stands after the character before it, also on a wrapped line.
TEST(TextInputTest, TheCaretStandsAfterTheTextBeforeIt) {
    UiTestEnvironment env;
    auto window = env.showWindow();
    auto view = std::make_shared<TextView>(Rect{0, 0, 120, 100});
    window->addSubview(view);
    view->becomeFirstResponder();
    // The caret's x in an empty view, used below as the left edge of every line.
    const double left = view->caretRect().origin.x;
    Keyboard::shared().insertText("abc");
    const Rect afterAbc = view->caretRect();
    EXPECT_GT(afterAbc.origin.x, left);
    // Between "a" and "b", so the caret must fall strictly between the left edge and the end of
    // "abc".
    view->setSelectedRange({1, 0});
    EXPECT_GT(view->caretRect().origin.x, left);
    EXPECT_LT(view->caretRect().origin.x, afterAbc.origin.x);
    view->setSelectedRange({0, 0});
    EXPECT_EQ(view->caretRect().origin.x, left);
    // Long enough to wrap: the caret is on the second line, past its start.
    view->setSelectedRange({3, 0});
    Keyboard::shared().insertText(" and a good deal more text");
    EXPECT_GT(view->caretRect().origin.y, afterAbc.origin.y);
    EXPECT_GT(view->caretRect().origin.x, left);
    EXPECT_LE(view->caretRect().origin.x, 120);
}

}  // namespace
}  // namespace ui

namespace ui {
namespace {

// Refuses every request to end editing, so that only a forced end can succeed.
class Stubborn : public TextFieldDelegate {
  public:
    bool shouldEndEditing(TextField&) override { return false; }
};

TEST(TextInputTest, EndEditingResignsWithinTheViewAndForceOverridesRefusal) {
    testing::UiTestEnvironment env;
    auto window = env.showWindow();
    auto form = std::make_shared<View>(Rect{0, 0, 320, 200});
    auto other = std::make_shared<View>(Rect{0, 200, 320, 200});
    auto field = std::make_shared<TextField>(Rect{10, 10, 200, 30});
    window->addSubview(form);
    window->addSubview(other);
    form->addSubview(field);
    Stubborn stubborn;
    field->setDelegate(&stubborn);
    field->becomeFirstResponder();
    // True means no editing is left inside that view, which holds at once for one that has no
    // first responder in it.
    EXPECT_TRUE(other->endEditing(false));  // not in that view
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_FALSE(form->endEditing(false));
    EXPECT_TRUE(field->isFirstResponder());
    // Forcing takes the focus away although the delegate still refuses, and the keyboard goes down
    // with it.
    EXPECT_TRUE(form->endEditing(true));
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_FALSE(Keyboard::shared().isVisible());
}

}  // namespace
}  // namespace ui
