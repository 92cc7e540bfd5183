#include "platform/ui/FixedMetricsTextMeasurer.h"

#include <gtest/gtest.h>

namespace ui {
namespace {

AttributedString text(std::string_view s, double size = 10,
                      LineBreakMode mode = LineBreakMode::WordWrap, double spacing = 0) {
    TextAttributes a;
    a.font = Font::system(size);
    ParagraphStyle p;
    p.lineBreakMode = mode;
    p.lineSpacing = spacing;
    a.paragraphStyle = p;
    return AttributedString(s, a);
}

TEST(FixedMetricsTextMeasurerTest, WidthsByCharacterClass) {
    FixedMetricsTextMeasurer m;
    struct Case {
        const char* text;
        double width;
    } cases[] = {
        {"abcd", 20},                  // narrow: 0.5 each
        {"中文", 20},                  // wide: 1.0 each
        {"😀", 12.5},                   // emoji: 1.25
        {"a中😀", 27.5},                //
        {"👨‍👩‍👧", 12.5},  // one cluster, one emoji
        {"ab  ", 10},                  // trailing spaces hang
    };
    for (const Case& c : cases) {
        TextLayout l = m.layout(text(c.text), kUnboundedWidth);
        EXPECT_DOUBLE_EQ(l.size.width, c.width) << c.text;
        EXPECT_DOUBLE_EQ(l.size.height, 12) << c.text;  // one line of 1.2 x 10
        EXPECT_EQ(l.lineCount(), 1u) << c.text;
    }
}

TEST(FixedMetricsTextMeasurerTest, WrapsAtWordsAndAnywhereInCjk) {
    FixedMetricsTextMeasurer m;
    // "hello world" in 40 points: "hello " | "world".
    TextLayout l = m.layout(text("hello world"), 40);
    ASSERT_EQ(l.lineCount(), 2u);
    EXPECT_EQ(l.lines[0].range, (Range{0, 6}));
    EXPECT_DOUBLE_EQ(l.lines[0].width, 25);
    EXPECT_EQ(l.lines[1].range, (Range{6, 5}));
    EXPECT_DOUBLE_EQ(l.size.height, 24);

    // Five ideographs in 30 points: 3 + 2.
    l = m.layout(text("一二三四五"), 30);
    ASSERT_EQ(l.lineCount(), 2u);
    EXPECT_EQ(l.lines[0].range, (Range{0, 3}));

    // A word longer than the line breaks inside.
    l = m.layout(text("abcdefghij"), 20);
    ASSERT_EQ(l.lineCount(), 3u);
    EXPECT_EQ(l.lines[0].range, (Range{0, 4}));

}

// The chat's "wrap at characters" keeps Latin words whole ("roo" | "m" would
// read as a typo) and breaks CJK between any two characters, like word wrap.
TEST(FixedMetricsTextMeasurerTest, CharacterWrappingKeepsLatinWordsWhole) {
    FixedMetricsTextMeasurer m;
    const struct {
        const char* text;
        double width;
        std::vector<Range> lines;
    } cases[] = {
        {"ab cdef", 20, {{0, 3}, {3, 4}}},
        {"the room", 30, {{0, 4}, {4, 4}}},
        {"新room里", 30, {{0, 5}, {5, 1}}},
        {"一二三四五", 30, {{0, 3}, {3, 2}}},
        {"abcdefg", 20, {{0, 4}, {4, 3}}},  // wider than the line: between characters
    };
    for (LineBreakMode mode : {LineBreakMode::WordWrap, LineBreakMode::CharWrap}) {
        for (const auto& c : cases) {
            const TextLayout l = m.layout(text(c.text, 10, mode), c.width);
            std::vector<Range> lines;
            for (const auto& line : l.lines)
                lines.push_back(line.range);
            EXPECT_EQ(lines, c.lines) << c.text << " mode " << static_cast<int>(mode);
        }
    }
}

// Hyphen-minus signs that begin a word belong to it ("--docs" is never
// "--" | "docs"); a hyphen inside a word may end a line.
TEST(FixedMetricsTextMeasurerTest, LeadingHyphensStayWithTheirWord) {
    FixedMetricsTextMeasurer m;
    const struct {
        const char* text;
        double width;
        std::vector<Range> lines;
    } cases[] = {
        {"use --docs", 30, {{0, 4}, {4, 6}}},
        {"ab-cd", 15, {{0, 3}, {3, 2}}},   // inside a word
        {"a -- b", 20, {{0, 5}, {5, 1}}},  // a run that is no word's start
    };
    for (LineBreakMode mode : {LineBreakMode::WordWrap, LineBreakMode::CharWrap}) {
        for (const auto& c : cases) {
            const TextLayout l = m.layout(text(c.text, 10, mode), c.width);
            std::vector<Range> lines;
            for (const auto& line : l.lines)
                lines.push_back(line.range);
            EXPECT_EQ(lines, c.lines) << c.text << " mode " << static_cast<int>(mode);
        }
    }
}

TEST(FixedMetricsTextMeasurerTest, HardBreaksSpacingAndLineLimits) {
    FixedMetricsTextMeasurer m;
    TextLayout l = m.layout(text("a\nb\n\nc", 10, LineBreakMode::WordWrap, 3), kUnboundedWidth);
    EXPECT_EQ(l.lineCount(), 4u);
    EXPECT_DOUBLE_EQ(l.size.height, 4 * 12 + 3 * 3);  // spacing between lines only
    EXPECT_DOUBLE_EQ(l.lines[2].y, 2 * 15);

    l = m.layout(text("one two three four", 10, LineBreakMode::TruncateTail), 30, 2);
    EXPECT_EQ(l.lineCount(), 2u);
    EXPECT_TRUE(l.truncated);
    EXPECT_TRUE(l.lines[1].truncated);
    EXPECT_EQ(l.lines[1].range.end(), 18u);  // runs to the end of the text
    EXPECT_LE(l.lines[1].width, 30);

    EXPECT_EQ(m.layout(AttributedString(), 100).size, (Size{0, 0}));
}

TEST(FixedMetricsTextMeasurerTest, SlotsTakeTheirOwnSize) {
    FixedMetricsTextMeasurer m;
    AttributedString s = text("ab.", 15);
    s.setSlot({2, 1}, {32, 32, 0});
    TextLayout l = m.layout(s, kUnboundedWidth);
    EXPECT_DOUBLE_EQ(l.size.width, 15 + 32);
    // The slot's 32 above the baseline beat the font's 12; the font's
    // descender and leading stay.
    EXPECT_DOUBLE_EQ(l.lines[0].baseline, 32);
    EXPECT_DOUBLE_EQ(l.size.height, 32 + 3 + 3);
}

TEST(FixedMetricsTextMeasurerTest, IsTheCurrentMeasurerUnlessReplaced) {
    auto custom = std::make_shared<FixedMetricsTextMeasurer>(
        FixedMetricsTextMeasurer::Metrics{1, 1, 1, 1, 0, 0});
    {
        ScopedTextMeasurer scope(custom);
        EXPECT_EQ(&TextMeasurer::current(), custom.get());
        EXPECT_DOUBLE_EQ(Font::system(10).lineHeight(), 10);
    }
    EXPECT_NE(&TextMeasurer::current(), custom.get());
}

}  // namespace
}  // namespace ui
