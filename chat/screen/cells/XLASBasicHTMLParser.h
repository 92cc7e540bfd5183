#pragma once
// The chat text markup parser: emoticon codes ("[微笑]") become 32 x 32
// picture slots, #topics# turn blue, @mentions and the trailing link labels
// become links (their address the Base64 of the matched text), and a small
// tag set is honoured: <b>, <u>, <font name=.. size=..>, <font color=..>,
// <a href=..>. Nine patterns run one after another, each over the text the
// previous one left.
//
// Texts come from peers, so the parser is bounded: texts longer than
// kMaxMarkupInput units are shown unmarked, every pattern runs under the
// regular expressions' step limit (a pattern that trips it leaves the text as
// it was), font sizes are clamped to [kMinFontSize, kMaxFontSize], and a
// link tag keeps its address only for the schemes the label may open.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/ChatMarkup.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Color.h"

class MySingleton;

class XLASBasicHTMLParser final : public ChatMarkupParser {
  public:
    static constexpr std::size_t kMaxMarkupInput = 8192;  // UTF-16 units
    static constexpr double kMinFontSize = 8;
    static constexpr double kMaxFontSize = 30;
    static constexpr double kEmoticonSide = 32;

    // Emoticon name (between the brackets) to picture name.
    static const std::map<std::string, std::string, std::less<>>& getEmotionDicInfo();
    // The patterns in the order they are applied.
    static const std::vector<std::string>& patterns();

    // The text with all markup processed.
    static ui::AttributedString attributedStringByProcessingMarkupInString(std::string_view text);
    static ui::AttributedString attributedStringByProcessingMarkupInAttributedString(
        const ui::AttributedString& text);
    static void processMarkupInAttributedString(ui::AttributedString& text);

    // A colour text of a font tag: "#rgb", "#rgba", "#rrggbb", "#rrggbbaa" or
    // a colour name ("red"); nothing for anything else.
    static std::optional<ui::Color> colorFromText(std::string_view text);
    // Links of peers' texts open only these schemes.
    static bool isOpenableLink(std::string_view url);

    ui::AttributedString attributedText(std::string_view text) const override {
        return attributedStringByProcessingMarkupInString(text);
    }
};

// Colours named character ranges red ("{location, length}" texts, UTF-16
// units); a range that does not fit the text is skipped whole.
class XLASTDRangeMarkupParserBase {
  public:
    static void tdProcessMarkupInAttributedString(ui::AttributedString& text,
                                                  const std::vector<std::string>& ranges);
};

// The app's parser on the services singleton, for row heights and cells.
void installChatMarkupParser(MySingleton& app);
