#include <gtest/gtest.h>

#include "app/testing/CoreServicesTest.h"
#include "platform/foundation/DeviceInfo.h"

namespace {

// Fixed metrics: a narrow character at 15 points is 7.5 wide and a line 18
// high; at 10 points a line is 12 high.
class CellHeightTest : public CoreServicesTest {
  protected:
    double height(const std::string& text, const std::string& id, const std::string& style,
                  std::optional<std::string> desc = "Waiting") {
        return app.getAndCacheIMCellHeightForMessage(text, id, style, desc);
    }
    static std::optional<std::string> stored(const std::string& id, const char* category) {
        return GlobalCache::getCached<std::string>(id, category);
    }
};

class UpperCaseMarkup : public ChatMarkupParser {
  public:
    // Stands a three-letter tag for one wide picture, as emoticons do.
    ui::AttributedString attributedText(std::string_view text) const override {
        ui::AttributedString out(text);
        if (text == "[s]") {
            out = ui::AttributedString("X");
            out.setSlot(out.fullRange(), {30, 20, 5});
        }
        return out;
    }
};

TEST_F(CellHeightTest, TextRowsWrapAtAnyCharacterWithinTheBubble) {
    EXPECT_DOUBLE_EQ(height("hello", "m1", "1"), 18 + 30 + 28 + 12 + 10);
    EXPECT_EQ(stored("m1", GlobalCache::kCellHeight), "98.000000");
    EXPECT_EQ(stored("m1", GlobalCache::kCellLabelWidth), "37.500000");
    EXPECT_EQ(stored("m1", GlobalCache::kCellLabelHeight), "18.000000");

    // 30 characters: 26 fit the 200-point bubble, then a second line 3 points lower.
    EXPECT_DOUBLE_EQ(height(std::string(30, 'a'), "m2", "14"), 39 + 30 + 28 + 12 + 10);
    EXPECT_EQ(stored("m2", GlobalCache::kCellLabelWidth), "195.000000");
}

TEST_F(CellHeightTest, EscapedCharactersAreMeasuredAsTheyAreShown) {
    // One emoji, escaped for the wire, is measured as one emoji, not 12 letters.
    const std::string escaped = app.treatUtfCharOf4Bytes("😀");
    EXPECT_DOUBLE_EQ(height(escaped, "e", "1"), 18 + 30 + 28 + 12 + 10);
    EXPECT_EQ(stored("e", GlobalCache::kCellLabelWidth), "18.750000");
}

TEST_F(CellHeightTest, TheInstalledMarkupParserShapesTheText) {
    app.setChatMarkupParser(std::make_shared<UpperCaseMarkup>());
    height("[s]", "p", "1");
    EXPECT_EQ(stored("p", GlobalCache::kCellLabelWidth), "30.000000");
    app.setChatMarkupParser(nullptr);
}

TEST_F(CellHeightTest, StoredHeightsAnswerLaterCallsWhateverTheyPass) {
    const double first = height("hello", "same", "1");
    EXPECT_DOUBLE_EQ(height(std::string(300, 'x'), "same", "10"), first);
}

TEST_F(CellHeightTest, EachStyleHasItsRule) {
    // Notices: 29 characters a line within 220 points, at most 200 points high.
    EXPECT_DOUBLE_EQ(height("notice", "n1", "4"), 18 + 46);
    EXPECT_DOUBLE_EQ(height(std::string(400, 'n'), "n2", "1002"), 11 * 18 + 46);
    EXPECT_DOUBLE_EQ(height("anything", "c", "10"), 134);
    // Share cards: the label fitted to 170 points, words kept whole.
    EXPECT_DOUBLE_EQ(height("share card", "s", "20"), 18);
    EXPECT_DOUBLE_EQ(height("aaaaaaaaaaaaaaaaaaaa bbbb", "s2", "27"), 36);

    EXPECT_DOUBLE_EQ(height("text", "u", "99"), 0);
    EXPECT_FALSE(stored("u", GlobalCache::kCellHeight));
    EXPECT_DOUBLE_EQ(height("text", "d", "10", std::nullopt), 0);
    EXPECT_DOUBLE_EQ(app.getAndCacheIMCellHeightForMessage(std::nullopt, "x", "1", "s"), 0);
}

TEST_F(CellHeightTest, TabletsHaveWiderBubbles) {
    auto device = foundation::DeviceInfo::current();
    EXPECT_EQ(app.imTextMaxWidth(), 200);
    device.idiom = foundation::UserInterfaceIdiom::kPad;
    foundation::DeviceInfo::setCurrent(device);
    EXPECT_EQ(app.imTextMaxWidth(), 260);
    device.idiom = foundation::UserInterfaceIdiom::kPhone;
    foundation::DeviceInfo::setCurrent(device);
}

}  // namespace
