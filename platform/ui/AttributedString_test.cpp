#include "platform/ui/AttributedString.h"

#include <gtest/gtest.h>

namespace ui {
namespace {

TextAttributes red() {
    TextAttributes a;
    a.foregroundColor = Color::red();
    return a;
}

TEST(AttributedStringTest, RangesCountUtf16UnitsAndRunsMergeWhenEqual) {
    AttributedString s("a😀中b");  // the emoji is two units
    EXPECT_EQ(s.length(), 5u);
    s.setForegroundColor({1, 2}, Color::red());
    EXPECT_EQ(s.runs().size(), 3u);
    Range run;
    EXPECT_EQ(s.attributesAt(2, &run).foregroundColor, Color::red());
    EXPECT_EQ(run, (Range{1, 2}));
    s.setForegroundColor({0, 5}, Color::red());
    EXPECT_EQ(s.runs().size(), 1u);
    EXPECT_EQ(s.string(), "a😀中b");
}

TEST(AttributedStringTest, ReplacingKeepsTheAttributesAroundIt) {
    AttributedString s("hello ");
    s.append(AttributedString("[微笑]", red()));
    s.append(" bye");
    // An emoticon code becomes a one-unit slot, as the chat parser does.
    AttributedString slot(".");
    slot.setSlot({0, 1}, {32, 32, 0});
    slot.setCustom({0, 1}, "NSEmoitAttributeName", "td_phr_009.png|32|32");
    s.replaceCharacters({6, 4}, slot);
    EXPECT_EQ(s.string(), "hello . bye");
    EXPECT_TRUE(s.attributesAt(6).slot.has_value());
    EXPECT_EQ(s.attributesAt(6).custom.at("NSEmoitAttributeName"), "td_phr_009.png|32|32");
    EXPECT_FALSE(s.attributesAt(5).slot.has_value());
    EXPECT_FALSE(s.attributesAt(7).foregroundColor.has_value());

    // Typed text takes the attributes where it goes.
    s.replaceCharacters({0, 0}, "X");
    EXPECT_EQ(s.string(), "Xhello . bye");
    s.deleteCharacters({0, 100});
    EXPECT_TRUE(s.empty());
    EXPECT_TRUE(s.runs().empty());
}

TEST(AttributedStringTest, RangesPastTheEndAreClamped) {
    AttributedString s("abc");
    s.setUnderline({2, 50}, UnderlineStyle::Single);
    EXPECT_EQ(s.attributesAt(2).underline, UnderlineStyle::Single);
    s.setLink({10, 3}, "x");  // nothing to cover
    EXPECT_EQ(s.runs().size(), 2u);
    EXPECT_EQ(s.substring({1, 10}).string(), "bc");
}

TEST(AttributedStringTest, BoldKeepsEachRunsFontAndSize) {
    AttributedString s("ab");
    s.setFont({0, 1}, Font::named("Helvetica", 12));
    s.makeBold(s.fullRange(), 15);
    EXPECT_EQ(s.attributesAt(0).font->name, "Helvetica");
    EXPECT_EQ(s.attributesAt(0).font->pointSize, 12);
    EXPECT_TRUE(s.attributesAt(0).font->bold);
    EXPECT_EQ(*s.attributesAt(1).font, Font::boldSystem(15));
}

TEST(FontTest, NamesCarryTheirStyle) {
    struct Case {
        const char* name;
        bool bold;
        bool italic;
    } cases[] = {{"Helvetica-Bold", true, false},
                 {"Helvetica", false, false},
                 {"Helvetica-Oblique", false, true},
                 {"Arial-BoldItalicMT", true, true}};
    for (const Case& c : cases) {
        Font f = Font::named(c.name, 18);
        EXPECT_EQ(f.bold, c.bold) << c.name;
        EXPECT_EQ(f.italic, c.italic) << c.name;
        EXPECT_EQ(f.pointSize, 18);
    }
}

TEST(ColorTest, NamedColoursAreThePhones) {
    EXPECT_EQ(Color::named("red"), Color::red());
    EXPECT_EQ(Color::named("darkGray"), Color::darkGray());
    EXPECT_FALSE(Color::named("darkgray").has_value());
    EXPECT_FALSE(Color::named("chartreuse").has_value());
    EXPECT_EQ(Color::rgb255(255, 0, 0), Color::red());
}

}  // namespace
}  // namespace ui
