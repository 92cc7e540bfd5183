// The chat markup parser's patterns, one table row per case, and its bounds
// on texts that come from peers.

#include <gtest/gtest.h>

#include "chat/screen/cells/XLASBasicHTMLParser.h"
#include "platform/foundation/Codecs.h"
#include "platform/ui/AttributedLabel.h"

namespace {

using ui::AttributedString;

// Goes through the same static entry point that the attributedText override calls, so the cases
// below also cover what cells get from the parser.
AttributedString parse(std::string_view text) {
    return XLASBasicHTMLParser::attributedStringByProcessingMarkupInString(text);
}

// The attributes at the first unit of `needle` in the result.
const ui::TextAttributes& at(const AttributedString& s, std::string_view needle) {
    // A missing needle is reported without ending the test, and the index then falls back to 0 so
    // that kNotFound is not used as a position.
    const auto range = foundation::rangeOf(s.string(), needle);
    EXPECT_NE(range.location, foundation::kNotFound) << needle << " in " << s.string();
    return s.attributesAt(range.location == foundation::kNotFound ? 0 : range.location);
}

// Shows which markup is consumed and which is left as typed. A known emoticon code shrinks to one
// ".", while an unknown or empty one stays. Tags need content: "<b></b>" is kept whole. An unknown
// colour name still loses its tag, but an empty colour attribute does not match, so that tag stays
// visible.
TEST(XLASBasicHTMLParser, ResultingTexts) {
    const struct {
        const char* input;
        const char* shown;
    } cases[] = {
        {"谢谢[感谢][握手]", "谢谢.."},
        {"[未知表情]", "[未知表情]"},
        {"[]", "[]"},
        {"<b></b>", "<b></b>"},
        {"<b>粗</b>体", "粗体"},
        {"<u>下划线</u>", "下划线"},
        {"<font color='#f00'>红</font>", "红"},
        {"<font color=\"red\">红</font>", "红"},
        {"<font color='nocolor'>字</font>", "字"},
        {"<font color=''>字</font>", "<font color=''>字</font>"},
        {"<font name='Helvetica' size='20'>大</font>", "大"},
        {"<a href='http://a.cn'>链接</a>", "链接"},
        {"#话题#", "#话题#"},
        {"@张三 你好", "@张三 你好"},
        {"看 视频链接", "看 视频链接"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse(c.input).string(), c.shown) << c.input;
}

TEST(XLASBasicHTMLParser, EmoticonsBecomePictureSlots) {
    const AttributedString s = parse("谢谢[感谢][握手]");
    // "谢谢" fills units 0 and 1, and each code collapses to one unit, so the two slots sit at 2 and
    // 3.
    for (std::size_t i : {2u, 3u}) {
        const ui::TextAttributes& a = s.attributesAt(i);
        // Must be an ASSERT: the next check dereferences the slot.
        ASSERT_TRUE(a.slot.has_value());
        EXPECT_EQ(*a.slot, (ui::TextSlot{32, 32, 0}));
        // The clear colour hides the placeholder "." that stands under the picture.
        EXPECT_EQ(a.foregroundColor, ui::Color::clear());
        // The attribute packs picture name, width and height with "|" between them. Both codes
        // share one picture, so the same value holds for both units.
        EXPECT_EQ(a.custom.at(ui::kInlineImageAttribute), "td_phr_008.png|32|32");
    }
    // Pins the size of the emoticon table, so adding or removing a name means changing this number
    // too.
    EXPECT_EQ(XLASBasicHTMLParser::getEmotionDicInfo().size(), 14u);
}

TEST(XLASBasicHTMLParser, MentionsTopicsAndLinkLabels) {
    const AttributedString mention = parse("@张三 你好");
    // The mention ends before the space, and the "@" is part of the encoded text.
    EXPECT_EQ(at(mention, "@张三").link, foundation::base64Encode("@张三"));
    EXPECT_FALSE(at(mention, " 你好").link.has_value());

    const AttributedString topic = parse("说说#话题#吧 ##");
    EXPECT_EQ(at(topic, "#话题#").foregroundColor, ui::Color::blue());
    // The first "##" in the result is the pair at the end, since the topic's own marks are not
    // adjacent. With nothing between them they are no topic and get no colour.
    EXPECT_FALSE(at(topic, "##").foregroundColor.has_value());

    const AttributedString label = parse("新片 视频链接");
    // The space before the label belongs to the match and so to its Base64 address; the same label
    // without it, at the start of a text, is no link.
    EXPECT_EQ(at(label, " 视频链接").link, foundation::base64Encode(" 视频链接"));
    EXPECT_FALSE(parse("视频链接").attributesAt(0).link.has_value());
}

TEST(XLASBasicHTMLParser, Tags) {
    EXPECT_TRUE(parse("<b>粗</b>").attributesAt(0).font->bold);
    EXPECT_EQ(parse("<u>u</u>").attributesAt(0).underline, ui::UnderlineStyle::Single);
    EXPECT_EQ(parse("<font color='#f00'>红</font>").attributesAt(0).foregroundColor,
              ui::Color::red());
    // Copies the colour out, because the parsed string is a temporary that is gone after this
    // statement.
    const auto half = parse("<font color='#ff000080'>红</font>").attributesAt(0).foregroundColor;
    ASSERT_TRUE(half.has_value());
    EXPECT_EQ(half->r, 1);
    // The last two digits are alpha: 80 in hex is 128, so 128 / 255.
    EXPECT_NEAR(half->a, 128 / 255.0, 1e-9);
    // A link tag keeps its address as written, unlike mentions and labels, whose address is
    // Base64.
    EXPECT_EQ(parse("<a href='https://a.cn/x'>链接</a>").attributesAt(0).link,
              std::string("https://a.cn/x"));
}

// Short forms use one hex digit per channel, so the 8 in "#0f08" gives 8 / 15. An alpha of zero is
// still a valid colour, names ignore case, and a wrong length or a non-hex digit gives nothing.
TEST(XLASBasicHTMLParser, ColourTexts) {
    const struct {
        const char* text;
        std::optional<ui::Color> color;
    } cases[] = {
        {"#f00", ui::Color{1, 0, 0, 1}},
        {"#0f08", ui::Color{0, 1, 0, 8 / 15.0}},
        {"#0000ff", ui::Color{0, 0, 1, 1}},
        {"#00ff0000", ui::Color{0, 1, 0, 0}},
        {"#12", std::nullopt},
        {"#ggg", std::nullopt},
        {"red", ui::Color::red()},
        {"Blue", ui::Color::blue()},
        {"darkgray", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(XLASBasicHTMLParser::colorFromText(c.text), c.color) << c.text;
}

// Mended: a peer's text could make a link to any scheme (local files, the
// app's own launch address) and any font size.
TEST(XLASBasicHTMLParser, PeersLinksAndSizesAreBounded) {
    // A refused scheme costs only the address: the tag is still removed and its label stays as
    // ordinary text.
    for (const char* url : {"file:///etc/passwd", "kovara://signout", "javascript:alert(1)"}) {
        const std::string text = std::string("<a href='") + url + "'>点我</a>";
        const AttributedString s = parse(text);
        EXPECT_EQ(s.string(), "点我");
        EXPECT_FALSE(s.attributesAt(0).link.has_value()) << url;
    }
    // The upper-case entry checks that schemes are compared without regard to case.
    for (const char* url : {"http://a.cn", "HTTPS://a.cn", "tel:10086", "mailto:a@b.cn"})
        EXPECT_TRUE(XLASBasicHTMLParser::isOpenableLink(url)) << url;
    EXPECT_FALSE(XLASBasicHTMLParser::isOpenableLink("no-scheme"));

    // Out-of-range sizes are pulled to the nearest bound, 500 to 30 and 0.1 to 8, while 12 passes
    // through unchanged.
    EXPECT_EQ(parse("<font name='Helvetica' size='500'>大</font>").attributesAt(0).font->pointSize,
              XLASBasicHTMLParser::kMaxFontSize);
    EXPECT_EQ(parse("<font name='Helvetica' size='0.1'>小</font>").attributesAt(0).font->pointSize,
              XLASBasicHTMLParser::kMinFontSize);
    EXPECT_EQ(parse("<font name='Helvetica' size='12'>中</font>").attributesAt(0).font->pointSize, 12);
}

TEST(XLASBasicHTMLParser, ALongTextIsShownUnmarked) {
    // The code takes 4 units, so the text has 8196, just over the limit of 8192.
    std::string text = "[微笑]";
    text.append(XLASBasicHTMLParser::kMaxMarkupInput, 'a');
    const AttributedString s = parse(text);
    EXPECT_EQ(s.string(), text);
    EXPECT_FALSE(s.attributesAt(0).slot.has_value());
}

// A text built to make the font pattern backtrack without end trips the
// step limit: the row keeps its text, unmarked.
TEST(XLASBasicHTMLParser, APatternOverItsStepLimitLeavesTheTextUnmarked) {
    std::string text = "[微笑]";
    // Stops near 7000 units, below kMaxMarkupInput, so the length check cannot be what leaves the
    // text unmarked. The font tags are never closed.
    while (text.size() < 7000)
        text += "<font name='a' size='1'>x";
    const AttributedString s = parse(text);
    EXPECT_EQ(s.string(), text);
}

TEST(XLASTDRangeMarkupParserBase, ColoursNamedRanges) {
    const struct {
        std::vector<std::string> ranges;
        std::vector<bool> red;  // per unit of "abcde"
    } cases[] = {
        {{"{0, 2}"}, {true, true, false, false, false}},
        {{"{3, 2}"}, {false, false, false, true, true}},   // ends at the end
        {{"{3, 3}"}, {false, false, false, false, false}}, // one past: skipped whole
        {{"{5, 0}"}, {false, false, false, false, false}}, // at the end: skipped
        {{"{0, 2}", "{1, 2}"}, {true, true, true, false, false}},
        {{}, {false, false, false, false, false}},
    };
    for (const auto& c : cases) {
        // Each case needs a fresh string, because the ranges are coloured in place. Overlapping
        // ranges add up: {0, 2} and {1, 2} together redden units 0 to 2.
        AttributedString s("abcde");
        XLASTDRangeMarkupParserBase::tdProcessMarkupInAttributedString(s, c.ranges);
        EXPECT_EQ(s.string(), "abcde");
        for (std::size_t i = 0; i < 5; ++i)
            EXPECT_EQ(s.attributesAt(i).foregroundColor == ui::Color::red(), c.red[i])
                << c.ranges.size() << " ranges, unit " << i;
    }
}

}  // namespace
