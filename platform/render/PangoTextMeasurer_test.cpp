#include "platform/render/PangoTextMeasurer.h"
#include "platform/render/PangoText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace render {
namespace {

using ui::AttributedString;
using ui::Font;
using ui::LineBreakMode;
using ui::ParagraphStyle;
using ui::TextAttributes;

class PangoTextMeasurerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto made = PangoTextMeasurer::create();
        ASSERT_TRUE(made.isOk()) << made.status().message();
        measurer_ = *made;
    }
    static AttributedString text(std::string_view s, Font font = Font::system(16),
                                 std::optional<ParagraphStyle> style = std::nullopt) {
        TextAttributes a;
        a.font = font;
        a.paragraphStyle = style;
        return AttributedString(s, a);
    }
    std::shared_ptr<PangoTextMeasurer> measurer_;
};

// The app's one font at fixed sizes: these numbers are what row heights
// stored with messages are made of, so they must never drift.
TEST_F(PangoTextMeasurerTest, FontMetricsAreFixed) {
    const ui::FontMetrics m16 = measurer_->metrics(Font::system(16));
    EXPECT_EQ(m16.ascender, 14.984375);
    EXPECT_EQ(m16.descender, 3.7734375);
    EXPECT_EQ(m16.leading, 0);
    const ui::FontMetrics m17 = measurer_->metrics(Font::named("Helvetica-Bold", 17));
    EXPECT_EQ(m17.lineHeight(), 19.9296875);
}

TEST_F(PangoTextMeasurerTest, SingleLineSizesAreFixed) {
    struct Case {
        const char* text;
        Font font;
        double width;
        double height;
    } cases[] = {
        {"Hello", Font::system(16), 37.296875, 18.7578125},
        {"Hello", Font::system(17), 39.6279296875, 19.9296875},
        {"你好世界", Font::system(16), 64, 18.7578125},  // an ideograph is one em
        {"你好 Hello，世界!", Font::system(16), 125.7578125, 18.7578125},
        {"ab   \ncd", Font::system(16), 17.8671875, 37.515625},  // trailing spaces hang
        {"a\n", Font::system(16), 8.4921875, 18.7578125},        // no empty line after
        {"", Font::system(16), 0, 0},
    };
    for (const auto& c : cases) {
        const ui::Size size = measurer_->size(text(c.text, c.font));
        EXPECT_EQ(size.width, c.width) << c.text;
        EXPECT_EQ(size.height, c.height) << c.text;
    }
}

TEST_F(PangoTextMeasurerTest, WrapsAtWordsAndAtAnyIdeograph) {
    const auto latin =
        measurer_->layout(text("Hello world this is long text that wraps around"), 100);
    ASSERT_EQ(latin.lineCount(), 4u);
    const std::pair<std::size_t, std::size_t> ranges[] = {{0, 12}, {12, 13}, {25, 10}, {35, 12}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(latin.lines[i].range.location, ranges[i].first);
        EXPECT_EQ(latin.lines[i].range.length, ranges[i].second);
        EXPECT_EQ(latin.lines[i].y, 18.7578125 * static_cast<double>(i));
        EXPECT_LE(latin.lines[i].width, 100);
    }
    EXPECT_EQ(latin.lines[0].width, 82.5234375);  // "Hello world", its space hanging
    EXPECT_EQ(latin.size.height, 75.03125);

    const auto cjk = measurer_->layout(text("企业即时通讯专家问答短流程商机项目"), 100);
    ASSERT_EQ(cjk.lineCount(), 3u);
    EXPECT_EQ(cjk.lines[0].range.length, 6u);
    EXPECT_EQ(cjk.lines[0].width, 96);
    EXPECT_EQ(cjk.lines[2].width, 80);
}

// The chat's bubbles wrap "at characters": Latin words stay whole ("roo" /
// "m" would read as a typo), CJK breaks between any two characters.
TEST_F(PangoTextMeasurerTest, CharacterWrappingKeepsLatinWordsWhole) {
    ParagraphStyle chars;
    chars.lineBreakMode = LineBreakMode::CharWrap;
    const auto isLetter = [](char16_t c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; };
    for (const char* s : {"Please meet in the conference room after lunch",
                          "进入room之前 please knock 然后等待", "a verylongwordthatcannotfitinoneline"}) {
        const AttributedString sample = text(s, Font::system(15), chars);
        const auto layout = measurer_->layout(sample, 100);
        EXPECT_GT(layout.lineCount(), 1u) << s;
        const std::u16string& units = sample.utf16();
        for (std::size_t i = 0; i + 1 < layout.lineCount(); ++i) {
            const ui::Range line = layout.lines[i].range;
            const bool cutsAWord = isLetter(units[line.end() - 1]) && isLetter(units[line.end()]);
            // Only a word wider than the whole line may be cut.
            const bool allOneWord = std::all_of(units.begin() + line.location,
                                                units.begin() + line.end(), isLetter);
            EXPECT_TRUE(!cutsAWord || allOneWord) << s << " line " << i;
            EXPECT_LE(layout.lines[i].width, 100) << s;
        }
        // The same lines as word wrapping.
        ParagraphStyle words;
        const auto wordLayout = measurer_->layout(text(s, Font::system(15), words), 100);
        EXPECT_EQ(wordLayout.size, layout.size) << s;
    }

    const auto cjk = measurer_->layout(text("企业即时通讯专家问答短流程商机项目", Font::system(16), chars), 100);
    ASSERT_EQ(cjk.lineCount(), 3u);
    EXPECT_EQ(cjk.lines[0].range.length, 6u);
}

// Hyphen-minus signs that begin a word stay with it: an option name is never
// cut into "--" at a line's end and "documents" on the next, at any width. A
// hyphen inside a word ("well-known") may still end a line.
TEST_F(PangoTextMeasurerTest, LeadingHyphensStayWithTheirWord) {
    const auto isLetter = [](char16_t c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; };
    // Lines that end after a hyphen with a letter next, over a sweep of
    // widths: "leading" when the hyphen run starts the text or follows a space.
    struct Ends {
        int leading = 0;
        int inner = 0;
    };
    const auto endsAfterHyphens = [&](const char* s, LineBreakMode mode) {
        ParagraphStyle style;
        style.lineBreakMode = mode;
        const AttributedString sample = text(s, Font::system(13), style);
        const std::u16string& units = sample.utf16();
        Ends ends;
        for (double width = 30; width <= 240; width += 1) {
            const auto layout = measurer_->layout(sample, width);
            for (std::size_t i = 0; i + 1 < layout.lineCount(); ++i) {
                std::size_t end = layout.lines[i].range.end();
                if (units[end - 1] != u'-' || !isLetter(units[end]))
                    continue;
                while (end > 0 && units[end - 1] == u'-')
                    --end;
                ++(end == 0 || units[end - 1] == u' ' ? ends.leading : ends.inner);
            }
        }
        return ends;
    };
    for (LineBreakMode mode : {LineBreakMode::WordWrap, LineBreakMode::CharWrap}) {
        for (const char* s :
             {"同一文件夹只能运行一个Kerul，请先退出另一个，或用 --documents 指定其他文件夹。",
              "--documents folder", "run it with -v or --verbose to see more"}) {
            EXPECT_EQ(endsAfterHyphens(s, mode).leading, 0) << s;
        }
        EXPECT_GT(endsAfterHyphens("a well-known and long-standing rule", mode).inner, 0);
    }
}

// Emoji measure with the colour emoji font, one advance per picture.
TEST_F(PangoTextMeasurerTest, EmojiMeasureWithTheEmojiFont) {
    ASSERT_TRUE(measurer_->fonts()->hasEmoji());
    const ui::Size one = measurer_->size(text("😀"));
    const ui::Size ideograph = measurer_->size(text("好"));
    EXPECT_GT(one.width, ideograph.width);  // a box would be narrower than an ideograph
    const ui::Size two = measurer_->size(text("😀😀"));
    EXPECT_EQ(two.width, 2 * one.width);
    // A sequence is one picture: a skin tone or a family takes one advance.
    EXPECT_EQ(measurer_->size(text("👍🏽")).width, measurer_->size(text("👍")).width);
    EXPECT_EQ(measurer_->size(text("👨‍👩‍👧")).width, one.width);
    // Without the emoji font they are missing-glyph boxes.
    auto bare = PangoFonts::create(kDefaultFontFile, "");
    ASSERT_TRUE(bare.isOk());
    EXPECT_FALSE((*bare)->hasEmoji());
    EXPECT_NE(PangoTextMeasurer(*bare).size(text("😀")).width, one.width);
}

TEST_F(PangoTextMeasurerTest, TrailingSpacesHangAtTheWidthTheyWereMeasuredIn) {
    // A label sized to such a text must show it on one line, whole.
    for (const char* s : {"  abc def  ", "  通知：系统将于今晚十点维护  ", "ab \ncd  "}) {
        const auto natural = measurer_->layout(text(s), ui::kUnboundedWidth);
        const auto at = measurer_->layout(text(s), natural.size.width);
        EXPECT_EQ(at.lineCount(), natural.lineCount()) << s;
        EXPECT_EQ(at.size, natural.size) << s;
    }
    // Narrower than the text itself still wraps.
    EXPECT_EQ(measurer_->layout(text("  abc def  "), 40).lineCount(), 2u);
}

TEST_F(PangoTextMeasurerTest, LineLimitTruncatesOrCuts) {
    const std::string_view long_text = "Hello world this is long text that wraps around";
    ParagraphStyle tail;
    tail.lineBreakMode = LineBreakMode::TruncateTail;
    const auto ellipsized = measurer_->layout(text(long_text, Font::system(16), tail), 100, 2);
    ASSERT_EQ(ellipsized.lineCount(), 2u);
    EXPECT_TRUE(ellipsized.truncated);
    EXPECT_TRUE(ellipsized.lines[1].truncated);
    EXPECT_LE(ellipsized.lines[1].width, 100);
    EXPECT_EQ(ellipsized.lines[1].range.end(), long_text.size());
    EXPECT_EQ(ellipsized.size.height, 37.515625);

    const auto cut = measurer_->layout(text(long_text), 100, 2);
    ASSERT_EQ(cut.lineCount(), 2u);
    EXPECT_TRUE(cut.truncated);
    EXPECT_EQ(cut.lines[1].range.end(), long_text.size());

    const auto fits = measurer_->layout(text("Hello"), 100, 2);
    EXPECT_FALSE(fits.truncated);
}

TEST_F(PangoTextMeasurerTest, LineAndParagraphSpacing) {
    ParagraphStyle style;
    style.lineSpacing = 4;
    style.paragraphSpacing = 10;
    const auto layout =
        measurer_->layout(text("one\ntwo three four five six", Font::system(16), style), 80);
    ASSERT_EQ(layout.lineCount(), 4u);
    EXPECT_EQ(layout.lines[1].y, 18.7578125 + 4 + 10);  // after a paragraph
    EXPECT_EQ(layout.lines[2].y, layout.lines[1].y + 18.7578125 + 4);
    EXPECT_EQ(layout.size.height, 4 * 18.7578125 + 3 * 4 + 10);
}

TEST_F(PangoTextMeasurerTest, SlotsTakeTheirBox) {
    AttributedString slotted = text(
        "a\xef\xbf\xbc"
        "b");
    slotted.setSlot({1, 1}, {30, 20, 4});
    const auto layout = measurer_->layout(slotted, ui::kUnboundedWidth);
    const double plain = measurer_->size(text("ab")).width;
    EXPECT_EQ(layout.size.width, plain + 30);
    EXPECT_EQ(layout.lines[0].baseline, 20);
    EXPECT_EQ(layout.size.height, 24);
}

TEST_F(PangoTextMeasurerTest, BrokenUtf16IsMeasuredNotRejected) {
    std::u16string units = u"ab";
    units.insert(units.begin() + 1, char16_t(0xD800));  // a lone surrogate
    units.push_back(u'\0');
    const auto layout = measurer_->layout(AttributedString::fromUtf16(units), ui::kUnboundedWidth);
    ASSERT_EQ(layout.lineCount(), 1u);
    EXPECT_EQ(layout.lines[0].range.length, units.size());
    EXPECT_GT(layout.size.width, 0);
}

TEST_F(PangoTextMeasurerTest, KeptLayoutsAnswerAsFreshOnes) {
    auto sizeOf = [&](int i, double width) {
        return measurer_->size(text("row " + std::to_string(i) + " 企业即时通讯"), width);
    };
    const ui::Size first = sizeOf(0, 60);
    // More texts than are kept: the first one is dropped and measured again.
    for (int i = 1; i <= static_cast<int>(PangoTextMeasurer::kCacheCapacity) + 10; ++i) {
        sizeOf(i, 60);
    }
    EXPECT_EQ(sizeOf(0, 60), first);
    EXPECT_NE(sizeOf(0, 200), first);  // the width is part of what is kept
    measurer_->clearCache();
    EXPECT_EQ(sizeOf(0, 60), first);
    // Same text, other attributes: not the kept layout.
    EXPECT_NE(measurer_->size(text("row 0 企业即时通讯", Font::system(20)), 60), first);
}

// Kept metrics belong to their own font: asked in any order, after other
// fonts, they are what a measurer that kept nothing says.
TEST_F(PangoTextMeasurerTest, KeptMetricsAnswerAsFreshOnes) {
    const Font fonts[] = {Font::system(16), Font::system(30), Font::boldSystem(16),
                          Font::italicSystem(16), Font::named("Helvetica-Bold", 17)};
    for (int round = 0; round < 2; ++round) {
        for (const Font& font : fonts) {
            const ui::FontMetrics kept = measurer_->metrics(font);
            const ui::FontMetrics fresh = PangoTextMeasurer(measurer_->fonts()).metrics(font);
            EXPECT_EQ(kept.ascender, fresh.ascender) << font;
            EXPECT_EQ(kept.descender, fresh.descender) << font;
            EXPECT_EQ(kept.leading, fresh.leading) << font;
        }
    }
    EXPECT_NE(measurer_->metrics(fonts[0]).lineHeight(), measurer_->metrics(fonts[1]).lineHeight());
}

// What the drawing context draws is the shape that was measured, and a
// drawer holding it keeps it after the cache let it go.
TEST_F(PangoTextMeasurerTest, TheShapeDrawnIsTheOneMeasured) {
    const auto sample = text("企业即时通讯 messages wrap", Font::system(15));
    const auto shaped = measurer_->shaped(sample, 80);
    EXPECT_EQ(measurer_->shaped(sample, 80), shaped);
    EXPECT_NE(measurer_->shaped(sample, 200), shaped);
    const ui::TextLayout measured = measurer_->layout(sample, 80);
    EXPECT_EQ(shaped->layout().size, measured.size);
    EXPECT_GT(shaped->layout().lineCount(), 1u);
    for (int i = 0; i <= static_cast<int>(PangoTextMeasurer::kCacheCapacity); ++i) {
        measurer_->layout(text("row " + std::to_string(i)), 80);
    }
    measurer_->clearCache();
    EXPECT_NE(measurer_->shaped(sample, 80), shaped);
    EXPECT_EQ(shaped->layout().size, measured.size);
}

TEST_F(PangoTextMeasurerTest, SameNumbersFromEveryThread) {
    const auto sample = text("企业即时通讯 messages wrap onto a second line", Font::system(13));
    const ui::Size expected = measurer_->size(sample, 150);
    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                if (measurer_->size(sample, 150) != expected) {
                    ++mismatches;
                }
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
}  // namespace render
