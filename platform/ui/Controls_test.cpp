// Labels, buttons and image views.

#include <gtest/gtest.h>

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/testing/UiTestEnvironment.h"

namespace ui {
namespace {

using testing::UiTestEnvironment;

TEST(LabelTest, SizesFollowLinesAndWidth) {
    UiTestEnvironment env;
    Label label;
    label.setFont(Font::system(10));
    label.setText("hello world");
    EXPECT_EQ(label.sizeThatFits({0, 0}), (Size{55, 12}));
    EXPECT_EQ(label.sizeThatFits({20, 0}), (Size{55, 12}));  // one line ignores the width
    label.setNumberOfLines(0);
    EXPECT_EQ(label.sizeThatFits({40, 0}), (Size{25, 24}));
    label.setNumberOfLines(1);
    label.setText("");
    EXPECT_EQ(label.sizeThatFits({100, 100}), (Size{0, 0}));
    label.setText("中文");
    label.sizeToFit();
    EXPECT_EQ(label.bounds().size, (Size{20, 12}));
}

TEST(LabelTest, TextIsCentredVerticallyAndTrimmedToTheLinesThatFit) {
    UiTestEnvironment env;
    Label label(Rect{0, 0, 40, 30});
    label.setFont(Font::system(10));
    label.setNumberOfLines(0);
    label.setText("aaaa bbbb cccc dddd");  // four lines of 12
    Rect r = label.textRect(label.bounds(), 0);
    EXPECT_EQ(r, (Rect{0, 3, 40, 24}));  // two lines fit, centred
    label.setText("a");
    EXPECT_EQ(label.textRect(label.bounds(), 0), (Rect{0, 9, 40, 12}));
}

TEST(LabelTest, AttributedTextKeepsItsOwnAttributes) {
    UiTestEnvironment env;
    Label label;
    label.setFont(Font::system(15));
    label.setTextColor(Color::gray());
    AttributedString s("ab");
    s.setForegroundColor({0, 1}, Color::red());
    label.setAttributedText(s);
    AttributedString shown = label.displayText();
    EXPECT_EQ(shown.attributesAt(0).foregroundColor, Color::red());
    EXPECT_EQ(shown.attributesAt(1).foregroundColor, Color::gray());
    EXPECT_EQ(shown.attributesAt(1).font, Font::system(15));
    EXPECT_EQ(label.text(), "ab");
    label.setText("plain");
    EXPECT_FALSE(label.attributedText().has_value());
}

TEST(ButtonTest, StatesFallBackToNormal) {
    UiTestEnvironment env;
    Button b(Rect{0, 0, 100, 40});
    b.setTitle("发送");
    b.setTitle("发送中", ControlState::Highlighted);
    b.setTitleColor(Color::red(), ControlState::Selected);
    EXPECT_EQ(b.currentTitle(), "发送");
    b.setHighlighted(true);
    EXPECT_EQ(b.currentTitle(), "发送中");
    EXPECT_EQ(b.titleLabel()->text(), "发送中");
    b.setHighlighted(false);
    b.setSelected(true);
    EXPECT_EQ(b.currentTitle(), "发送");
    EXPECT_EQ(b.currentTitleColor(), Color::red());
    EXPECT_EQ(b.titleColorForState(ControlState::Normal), Color::white());  // custom type
    Button s(ButtonType::System);
    EXPECT_EQ(s.titleColorForState(ControlState::Normal), Color::systemBlue());
}

TEST(ButtonTest, TitleIsCentredAndInsetsShiftIt) {
    UiTestEnvironment env;
    Button b(Rect{0, 0, 100, 40});
    b.setTitle("abcd");  // system font 15: 30 x 18
    b.layoutIfNeeded();
    EXPECT_EQ(b.titleLabel()->frame(), (Rect{35, 11, 30, 18}));
    b.setTitleEdgeInsets({0, 10, 0, 0});
    b.layoutIfNeeded();
    EXPECT_EQ(b.titleLabel()->frame().x(), 40);
    b.setContentHorizontalAlignment(ContentHorizontalAlignment::Left);
    b.setContentEdgeInsets({0, 5, 0, 0});
    b.layoutIfNeeded();
    EXPECT_EQ(b.titleLabel()->frame().x(), 15);
    EXPECT_EQ(b.sizeThatFits({}), (Size{35, 18}));
}

TEST(ImageViewTest, TakesNoTouchesAndSizesToNothingWithoutAPicture) {
    ImageView v(Rect{0, 0, 10, 10});
    EXPECT_FALSE(v.isUserInteractionEnabled());
    EXPECT_EQ(v.sizeThatFits({}), (Size{0, 0}));
    EXPECT_TRUE(v.currentImage().isNull());
}

}  // namespace
}  // namespace ui
