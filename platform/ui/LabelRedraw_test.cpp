// A label keeps what it works out from its text between draws; every change
// after a draw shows in the next one, exactly as a new label with the same
// settings draws it.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <type_traits>

#include "platform/ui/AttributedLabel.h"
#include "platform/ui/FixedMetricsTextMeasurer.h"
#include "platform/ui/TextMeasurer.h"
#include "platform/ui/testing/NullGraphicsContext.h"
#include "platform/ui/testing/UiTestEnvironment.h"

namespace ui {
namespace {

// What a label drew: its texts with their rects and line limits, and where
// its pictures went.
class RecordingContext final : public testing::NullGraphicsContext {
  public:
    // Two texts are equal only if all three fields are, so a shift in place or line limit alone
    // counts as a difference.
    struct Text {
        AttributedString text;
        Rect rect;
        int lines = 0;
        friend bool operator==(const Text&, const Text&) = default;
    };

    // Only the rectangle is kept, so two different pictures drawn in the same place compare as
    // equal.
    void drawImage(const Image&, const Rect& rect, double) override { pictures.push_back(rect); }
    void drawText(const AttributedString& text, const Rect& rect, int lines) override {
        texts.push_back({text, rect, lines});
    }

    std::vector<Text> texts;
    std::vector<Rect> pictures;
};

template <typename L>
RecordingContext drawn(L& label) {
    RecordingContext context;
    label.draw(context, label.bounds());
    return context;
}

// A measurer that lays every text out twice as wide as the fixed one.
class WideMeasurer final : public TextMeasurer {
  public:
    TextLayout layout(const AttributedString& text, double maxWidth,
                      int maxLines) const override {
        // The text is broken at half the width and the result doubled, so lines still fit in
        // maxWidth. With 90 asked for, the fixed measurer wraps at 45, and a line of 40 comes back
        // as 80.
        TextLayout l = fixed_.layout(text, maxWidth / 2, maxLines);
        l.size.width *= 2;
        for (TextLine& line : l.lines)
            line.width *= 2;
        return l;
    }
    FontMetrics metrics(const Font& font) const override { return fixed_.metrics(font); }

  private:
    FixedMetricsTextMeasurer fixed_;
};

// An entry runs twice, on the drawn label and on a new one, so it must do the same both times and
// keep no state between calls. Taking a Label lets one table type serve both label classes.
struct Change {
    const char* what;
    std::function<void(Label&)> apply;
};

const Change kLabelChanges[] = {
    {"text", [](Label& l) { l.setText("another text that wraps over lines"); }},
    {"attributed text",
     [](Label& l) {
         AttributedString s("red and plain");
         s.setForegroundColor({0, 3}, Color::red());
         l.setAttributedText(s);
     }},
    {"font", [](Label& l) { l.setFont(Font::boldSystem(14)); }},
    {"colour", [](Label& l) { l.setTextColor(Color::blue()); }},
    {"highlight",
     [](Label& l) {
         l.setHighlightedTextColor(Color::white());
         l.setHighlighted(true);
     }},
    {"alignment", [](Label& l) { l.setTextAlignment(TextAlignment::Right); }},
    {"line breaks", [](Label& l) { l.setLineBreakMode(LineBreakMode::TruncateHead); }},
    {"number of lines", [](Label& l) { l.setNumberOfLines(1); }},
    {"width", [](Label& l) { l.setFrame({0, 0, 40, 40}); }},
    {"height", [](Label& l) { l.setFrame({0, 0, 90, 13}); }},
};

// The frame is narrow enough that the text must wrap: 28 characters at 5 points each need 140, and
// only 90 are there. This gives the entries on line count and line breaks something to alter.
void configure(Label& label) {
    label.setFrame({0, 0, 90, 40});
    label.setFont(Font::system(10));
    label.setNumberOfLines(0);
    label.setText("a text of some words to wrap");
}

// Declared ahead of the template because argument-dependent lookup does not reach into an unnamed
// namespace. Without it, an AttributedLabel would be set up by the overload for Label.
void configure(AttributedLabel& label);

// Each change made to a drawn label (after a hit test or measuring too)
// draws as a new label given the same settings and change, and changes
// what is drawn.
template <typename L, std::size_t N>
void expectEveryChangeShown(const Change (&changes)[N]) {
    for (const Change& change : changes) {
        L label;
        configure(label);
        // This draw makes the label work out its layout under the old settings; the measuring
        // calls that follow give it further chances to keep something outdated.
        const RecordingContext before = drawn(label);
        (void)label.textRect(label.bounds(), 0);
        (void)label.sizeThatFits({90, 0});
        if constexpr (std::is_same_v<L, AttributedLabel>)
            (void)label.linkAtPoint({5, 5});
        change.apply(label);

        // The new label has never drawn with the old settings, so its drawing can serve as the
        // reference.
        L fresh;
        configure(fresh);
        change.apply(fresh);
        const RecordingContext expected = drawn(fresh);
        const RecordingContext after = drawn(label);
        EXPECT_EQ(after.texts, expected.texts) << change.what;
        EXPECT_EQ(after.pictures, expected.pictures) << change.what;
        // Without this check, an entry that alters nothing would pass even if the label ignored
        // it.
        EXPECT_TRUE(expected.texts != before.texts || expected.pictures != before.pictures)
            << change.what;
        EXPECT_EQ(label.displayText(), fresh.displayText()) << change.what;
    }
}

TEST(LabelRedraw, EveryChangeAfterADrawShowsInTheNext) {
    testing::UiTestEnvironment env;
    expectEveryChangeShown<Label>(kLabelChanges);
}

TEST(LabelRedraw, AnotherMeasurerPlacesTheTextAgain) {
    testing::UiTestEnvironment env;
    Label label;
    configure(label);
    const RecordingContext before = drawn(label);
    // Nothing is set on the first label after this, so it can match the new one only by noticing
    // the change of measurer.
    ScopedTextMeasurer wide(std::make_shared<WideMeasurer>());
    Label fresh;
    configure(fresh);
    const RecordingContext expected = drawn(fresh);
    EXPECT_NE(expected.texts, before.texts);
    EXPECT_EQ(drawn(label).texts, expected.texts);
}

// The texts take the label's font and colour, the picture its slot.
AttributedString withPictureAfter(const std::string& lead) {
    AttributedString text(lead);
    TextAttributes slot;
    slot.slot = TextSlot{12, 10, 2};
    slot.custom[kInlineImageAttribute] = "smile.png|12|12";
    text.append(AttributedString(".", slot));
    text.append(AttributedString(" call 13800138000"));
    return text;
}

// The links entry casts down to AttributedLabel, so this table may be run with that class only.
const Change kAttributedChanges[] = {
    {"text", [](Label& l) { l.setAttributedText(withPictureAfter("a longer start ")); }},
    {"plain text", [](Label& l) { l.setText("see www.kovara.cn"); }},
    {"links",
     [](Label& l) { static_cast<AttributedLabel&>(l).setLinkDetection(LinkDetection::None); }},
    {"font", [](Label& l) { l.setFont(Font::system(20)); }},
    {"colour", [](Label& l) { l.setTextColor(Color::red()); }},
    {"alignment", [](Label& l) { l.setTextAlignment(TextAlignment::Center); }},
    {"number of lines", [](Label& l) { l.setNumberOfLines(1); }},
    {"width", [](Label& l) { l.setFrame({0, 0, 60, 40}); }},
};

void configure(AttributedLabel& label) {
    label.setFrame({0, 0, 120, 40});
    label.setFont(Font::system(10));
    label.setNumberOfLines(0);
    label.setLinkDetection(LinkDetection::All);
    label.setImageProvider([](const std::string&) { return Image(media::Bitmap(2, 2)); });
    label.setAttributedText(withPictureAfter("hi "));
}

TEST(LabelRedraw, AnAttributedLabelShowsEveryChangeWithItsLinksAndPictures) {
    testing::UiTestEnvironment env;
    expectEveryChangeShown<AttributedLabel>(kAttributedChanges);
}

TEST(LabelRedraw, LinksAreFoundInTheTextShownNow) {
    testing::UiTestEnvironment env;
    AttributedLabel label({0, 0, 300, 20});
    label.setFont(Font::system(10));  // 5 per Latin character
    label.setLinkDetection(LinkDetection::All);
    label.setText("call 13800138000");
    // Taking the height from the text's own rectangle puts the point on the line wherever the
    // label places it. One measurement serves all three texts, since each fits on one line in the
    // same font.
    const double midY = label.textRect(label.bounds(), 1).midY();
    // "call " takes 25 points and the number runs from 25 to 80, so x = 40 falls inside it.
    EXPECT_EQ(label.linkAtPoint({40, midY}), std::string("tel:13800138000"));
    label.setText("mail a.b@c.cn now");
    // The address covers 25 to 65, so the same point hits it; a link kept from the first text
    // would still answer with the number.
    EXPECT_EQ(label.linkAtPoint({40, midY}), std::string("mailto:a.b@c.cn"));
    label.setText("no links in here at all");
    EXPECT_EQ(label.linkAtPoint({40, midY}), std::nullopt);
}

}  // namespace
}  // namespace ui
