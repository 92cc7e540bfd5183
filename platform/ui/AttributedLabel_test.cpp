#include "platform/ui/AttributedLabel.h"

#include <gtest/gtest.h>

#include "platform/ui/testing/UiTestEnvironment.h"

namespace ui {
namespace {

TEST(DetectLinks, FindsAddressesMailAndPhoneNumbers) {
    const struct {
        const char* text;
        std::vector<DetectedLink> links;
    } cases[] = {
        {"see https://a.cn/x?y=1.", {{{4, 18}, "https://a.cn/x?y=1"}}},
        {"去www.kovara.cn看看", {{{1, 13}, "http://www.kovara.cn"}}},
        {"mail a.b@c.cn now", {{{5, 8}, "mailto:a.b@c.cn"}}},
        {"call 138-0013-8000", {{{5, 13}, "tel:13800138000"}}},
        {"看HTTP://A.CN", {{{1, 11}, "HTTP://A.CN"}}},
        {"WWW.Kovara.cn", {{{0, 13}, "http://WWW.Kovara.cn"}}},
        {"+86 138 0013 8000", {{{0, 17}, "tel:+8613800138000"}}},
        {"code 12345", {}},
        {"code 123456 and 7", {}},
        {"１３８００１３８０００", {}},
        {"no links here", {}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(detectLinks(foundation::toUtf16(c.text), LinkDetection::All), c.links) << c.text;
    EXPECT_TRUE(detectLinks(u"https://a.cn", LinkDetection::PhoneNumber).empty());
}

class AttributedLabelTest : public ::testing::Test {
  protected:
    testing::UiTestEnvironment ui;
};

AttributedString withPicture() {
    TextAttributes font;
    font.font = Font::system(15);
    AttributedString text("ab", font);
    TextAttributes slot = font;
    slot.slot = TextSlot{32, 32, 0};
    slot.foregroundColor = Color::clear();
    slot.custom[kInlineImageAttribute] = "smile.png|32|32";
    text.append(AttributedString(".", slot));
    text.append(AttributedString("c", font));
    return text;
}

TEST_F(AttributedLabelTest, PlacesInlinePicturesInTheirSlots) {
    AttributedLabel label({0, 0, 200, 40});
    label.setNumberOfLines(0);
    label.setAttributedText(withPicture());
    const auto images = label.inlineImages();
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].name, "smile.png");
    EXPECT_EQ(images[0].range, (Range{2, 1}));
    EXPECT_DOUBLE_EQ(images[0].rect.x(), 15);  // after "ab" at 7.5 each
    EXPECT_EQ(images[0].rect.size, (Size{32, 32}));
}

TEST_F(AttributedLabelTest, FindsLinksUnderATouchAndAsksBeforeFollowing) {
    TextAttributes font;
    font.font = Font::system(10);  // 5 per Latin character
    AttributedString text("go @bob now", font);
    text.setLink({3, 4}, "Qm9i");
    AttributedLabel label({0, 0, 200, 20});
    label.setAttributedText(text);
    const double midY = label.textRect(label.bounds(), 1).midY();
    EXPECT_EQ(label.linkAtPoint({17, midY}), std::string("Qm9i"));
    EXPECT_EQ(label.linkAtPoint({5, midY}), std::nullopt);
    EXPECT_EQ(label.hitTest({5, midY}), nullptr);  // taken by the views behind
    EXPECT_EQ(label.hitTest({17, midY}), &label);

    std::vector<std::string> opened;
    label.setLinkOpener([&](const std::string& url) { opened.push_back(url); });
    label.setShouldFollowLink([](const std::string& url) { return url.starts_with("http"); });
    EXPECT_FALSE(label.followLink("Qm9i"));
    EXPECT_TRUE(label.followLink("https://a.cn"));
    EXPECT_EQ(opened, std::vector<std::string>{"https://a.cn"});
}

TEST_F(AttributedLabelTest, DetectedLinksDoNotReplaceTheTextsOwn) {
    AttributedString text("https://a.cn 138-0013-8000");
    text.setLink({0, 12}, "https://own.cn");
    AttributedLabel label({0, 0, 300, 20});
    label.setAttributedText(text);
    label.setLinkDetection(LinkDetection::All);
    const AttributedString shown = label.displayText();
    EXPECT_EQ(shown.attributesAt(0).link, std::string("https://own.cn"));
    EXPECT_EQ(shown.attributesAt(14).link, std::string("tel:13800138000"));
}

}  // namespace
}  // namespace ui
