/*
 * Turns chat text with a few tags, #topics#, @names, link words and bracketed emoticon names into
 * an attributed string. rules() pairs each pattern with a handler, compiledRules() holds the
 * compiled patterns at the same indexes, and applyRules runs them in turn, each over what the one
 * before left. The public entry points lead to processMarkupInAttributedString, which works on a
 * copy and hands it back only when the whole table has run. Apart from that,
 * tdProcessMarkupInAttributedString colours given ranges red, and colorFromText and isOpenableLink
 * judge values that came with a message.
 */
#include "chat/screen/cells/XLASBasicHTMLParser.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <functional>

#include "app/MySingleton.h"
#include "platform/foundation/Codecs.h"
#include "platform/foundation/Regex.h"
#include "platform/ui/AttributedLabel.h"

namespace {

using foundation::RegexMatch;
using Handler = std::function<std::optional<ui::AttributedString>(const ui::AttributedString&,
                                                                   const RegexMatch&)>;

// A handler gets the text as it stood before its rule ran, plus one match, and returns the
// replacement; nullopt leaves the matched text as it is. `needs` is a view, so it has to point at
// a literal or other text that lives as long as the table.
struct Rule {
    std::string pattern;
    Handler handler;
    // A text without this can hold no match: the pattern is not run.
    std::string_view needs;
};

// True for a group the pattern does not have, one that took no part in the match, and one that
// matched nothing.
bool groupEmpty(const RegexMatch& m, std::size_t group) {
    return group >= m.ranges.size() || m.ranges[group].location == foundation::kNotFound ||
           m.ranges[group].length == 0;
}

// Cuts from the attributed text and not from the plain string, so styles set by earlier rules stay
// on the inner text of a tag.
ui::AttributedString group(const ui::AttributedString& text, const RegexMatch& m,
                           std::size_t index) {
    if (groupEmpty(m, index))
        return {};
    return text.substring(m.ranges[index]);
}

ui::AttributedString linked(ui::AttributedString text, std::string address) {
    text.setLink(text.fullRange(), std::move(address));
    return text;
}

// One character stands for the picture. The slot reserves its room, the clear colour keeps the dot
// from showing, and the custom attribute names what to draw: "td_phr_003" gives
// "td_phr_003.png|32|32".
ui::AttributedString emoticonSlot(const std::string& picture) {
    ui::TextAttributes attributes;
    attributes.slot = ui::TextSlot{XLASBasicHTMLParser::kEmoticonSide,
                                   XLASBasicHTMLParser::kEmoticonSide, 0};
    attributes.foregroundColor = ui::Color::clear();
    attributes.custom[ui::kInlineImageAttribute] = picture + ".png|32|32";
    return ui::AttributedString(".", attributes);
}

std::optional<std::uint32_t> hexValue(std::string_view digits) {
    // Eight hex digits fill 32 bits exactly, so the limit keeps the value from overflowing.
    if (digits.empty() || digits.size() > 8)
        return std::nullopt;
    std::uint32_t value = 0;
    for (char c : digits) {
        std::uint32_t d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return std::nullopt;
        // Each digit moves the earlier ones up one place: "1f" goes from 1 to 1 * 16 + 15 = 31.
        value = value * 16 + d;
    }
    return value;
}

// The order of the entries is the order they are applied in. Tags come first, so a topic, a name
// or an emoticon inside a tag is still found afterwards. The lazy .+? ends at the nearest closing
// tag, so two bold parts in one text stay two matches.
const std::vector<Rule>& rules() {
    static const std::vector<Rule> table = {
        {R"(<b>(.+?)</b>)",
         [](const ui::AttributedString& s, const RegexMatch& m) -> std::optional<ui::AttributedString> {
             if (groupEmpty(m, 1))
                 return std::nullopt;
             ui::AttributedString out = group(s, m, 1);
             out.makeBold(out.fullRange());
             return out;
         },
         "<b>"},
        {R"(<u>(.+?)</u>)",
         [](const ui::AttributedString& s, const RegexMatch& m) -> std::optional<ui::AttributedString> {
             ui::AttributedString out = group(s, m, 1);
             out.setUnderline(out.fullRange(), ui::UnderlineStyle::Single);
             return out;
         },
         "<u>"},
        {R"(<font name=(['"])(.+?)\1 size=(['"])(.+?)\3>(.+?)</font>)",
         [](const ui::AttributedString& s, const RegexMatch& m) -> std::optional<ui::AttributedString> {
             // With a part missing, the match is refused and the tag stays in the text as typed.
             if (groupEmpty(m, 2) || groupEmpty(m, 4) || groupEmpty(m, 5))
                 return std::nullopt;
             const std::string& sizeText = m.text(4);
             double size = 0;
             auto [end, ec] = std::from_chars(sizeText.data(), sizeText.data() + sizeText.size(), size);
             // size == size is false just for NaN, which from_chars can read from text and
             // std::clamp would let through. Unreadable and out-of-range numbers also get the
             // smallest size; infinity is cut to the largest by the clamp.
             if (ec != std::errc() || !(size == size))
                 size = XLASBasicHTMLParser::kMinFontSize;
             // A peer's size could make one row taller than the screen.
             size = std::clamp(size, XLASBasicHTMLParser::kMinFontSize,
                               XLASBasicHTMLParser::kMaxFontSize);
             ui::AttributedString out = group(s, m, 5);
             out.setFont(out.fullRange(), ui::Font::named(m.text(2), size));
             return out;
         },
         "<font"},
        {R"(<font color=(['"])(.+?)\1>(.+?)</font>)",
         [](const ui::AttributedString& s, const RegexMatch& m) -> std::optional<ui::AttributedString> {
             // A colour such as "#ff0000" leaves the text together with its tag here, before the
             // topic rule looks for # signs.
             if (groupEmpty(m, 2) || groupEmpty(m, 3))
                 return std::nullopt;
             ui::AttributedString out = group(s, m, 3);
             // An unreadable colour leaves the text in its colour, tags removed.
             if (auto color = XLASBasicHTMLParser::colorFromText(m.text(2)))
                 out.setForegroundColor(out.fullRange(), *color);
             return out;
         },
         "<font"},
        {R"(<a href=(['"])(.+?)\1>(.+?)</a>)",
         [](const ui::AttributedString& s, const RegexMatch& m) -> std::optional<ui::AttributedString> {
             // Group 3 is the shown text, group 2 the address. A refused address still loses its
             // tag, and its text stays without a link. Running before the # and @ rules keeps
             // those signs in a matched address away from them.
             ui::AttributedString out = group(s, m, 3);
             // Only addresses a tap may open become links (no file: or app
             // launch schemes from a peer).
             if (XLASBasicHTMLParser::isOpenableLink(m.text(2)))
                 out.setLink(out.fullRange(), m.text(2));
             return out;
         },
         "<a "},
        {R"((#[a-zA-Z0-9\u4e00-\u9fa5]+?#))",
         [](const ui::AttributedString& s, const RegexMatch& m) -> std::optional<ui::AttributedString> {
             // The colour covers both # signs. The pattern takes letters, digits and the range
             // 4e00 to 9fa5, so "#news#" turns blue while "#a b#" with its space does not.
             ui::AttributedString out = group(s, m, 1);
             out.setForegroundColor(out.fullRange(), ui::Color::blue());
             return out;
         },
         "#"},
        {R"((@[a-zA-Z0-9\u4e00-\u9fa5]+))",
         [](const ui::AttributedString& s, const RegexMatch& m) -> std::optional<ui::AttributedString> {
             // The link address is the base64 form of the matched text with its @ sign: "@a1"
             // becomes "QGEx". This keeps the address plain ASCII for Chinese names too; whoever
             // handles the tap has to decode it.
             return linked(group(s, m, 1), foundation::base64Encode(m.text(1)));
         },
         "@"},
        {R"((\s(视频链接|微刊链接)$))",
         [](const ui::AttributedString& s, const RegexMatch& m) -> std::optional<ui::AttributedString> {
             // Matches one of the two words after a whitespace character at the end of a line. The
             // link and its encoded address include that whitespace.
             return linked(group(s, m, 1), foundation::base64Encode(m.text(1)));
         },
         "链接"},
        {R"(\[([a-zA-Z0-9\u4e00-\u9fa5]+?)\])",
         [](const ui::AttributedString&, const RegexMatch& m) -> std::optional<ui::AttributedString> {
             const auto& emoticons = XLASBasicHTMLParser::getEmotionDicInfo();
             auto found = emoticons.find(m.text(1));
             // An unknown name is left as typed: "[OK]" becomes a picture, "[abc]" keeps its
             // brackets.
             if (found == emoticons.end())
                 return std::nullopt;
             return emoticonSlot(found->second);
         },
         "["},
    };
    return table;
}

// Compiled once, at the first use, in the order of rules(); applyRules pairs the two lists by
// index, so they must stay the same length and order.
const std::vector<foundation::RegularExpression>& compiledRules() {
    static const std::vector<foundation::RegularExpression> compiled = [] {
        std::vector<foundation::RegularExpression> list;
        // Anchors at lines let the link words end any line, not just the text. The dot matches
        // line breaks, so a tag may open on one line and close on a later one.
        const unsigned options = foundation::RegularExpression::AnchorsMatchLines |
                                 foundation::RegularExpression::DotMatchesLineSeparators |
                                 foundation::RegularExpression::UseUnicodeWordBoundaries;
        for (const Rule& rule : rules())
            list.push_back(foundation::RegularExpression::make(rule.pattern, options).value());
        return list;
    }();
    return compiled;
}

// Runs every rule over `text`; false when a rule tripped the step limit.
bool applyRules(ui::AttributedString& text) {
    const auto& table = rules();
    const auto& compiled = compiledRules();
    // Plain copy of `text` for the quick check and the patterns; it has to be renewed whenever a
    // rule may have changed the text.
    std::string utf8 = text.string();
    for (std::size_t r = 0; r < table.size(); ++r) {
        if (utf8.find(table[r].needs) == std::string::npos)
            continue;
        // The match ranges count from the text before this rule's replacements, so handlers cut
        // from this copy and not from the changing text.
        const ui::AttributedString snapshot = text;
        auto matches = compiled[r].matches(utf8);
        // Earlier rules may already have changed `text` at this point, so the caller has to
        // discard it on false.
        if (!matches.isOk())
            return false;
        std::ptrdiff_t offset = 0;
        for (const RegexMatch& match : *matches) {
            auto replacement = table[r].handler(snapshot, match);
            if (!replacement)
                continue;
            const foundation::Range whole = match.range();
            text.replaceCharacters({static_cast<std::size_t>(whole.location - offset), whole.length},
                                   *replacement);
            // Counts the characters removed so far, to move later matches back. In
            // "<b>a</b><b>b</b>" the first match shrinks from 8 to 1, offset becomes 7, and the
            // second match, found at 8, is replaced at 1.
            offset += static_cast<std::ptrdiff_t>(whole.length) -
                      static_cast<std::ptrdiff_t>(replacement->length());
        }
        if (!matches->empty())
            utf8 = text.string();
    }
    return true;
}

}  // namespace

// Maps the name between the brackets to a picture name without its extension. Two names may share
// a picture, as 感谢 and 握手 do.
const std::map<std::string, std::string, std::less<>>& XLASBasicHTMLParser::getEmotionDicInfo() {
    static const std::map<std::string, std::string, std::less<>> emoticons = {
        {"真棒", "td_phr_001"}, {"胜利", "td_phr_002"}, {"OK", "td_phr_003"},
        {"鼓掌", "td_phr_004"}, {"学习", "td_phr_005"}, {"强", "td_phr_006"},
        {"威武", "td_phr_007"}, {"感谢", "td_phr_008"}, {"微笑", "td_phr_009"},
        {"再见", "td_phr_010"}, {"疑问", "td_phr_011"}, {"流汗", "td_phr_012"},
        {"请稍候", "td_phr_013"}, {"握手", "td_phr_008"},
    };
    return emoticons;
}

// Built from rules(), so the list cannot drift from the patterns in use; the order is the same
// too.
const std::vector<std::string>& XLASBasicHTMLParser::patterns() {
    static const std::vector<std::string> list = [] {
        std::vector<std::string> out;
        for (const Rule& rule : rules())
            out.push_back(rule.pattern);
        return out;
    }();
    return list;
}

ui::AttributedString XLASBasicHTMLParser::attributedStringByProcessingMarkupInString(
    std::string_view text) {
    ui::AttributedString out(text);
    processMarkupInAttributedString(out);
    return out;
}

ui::AttributedString XLASBasicHTMLParser::attributedStringByProcessingMarkupInAttributedString(
    const ui::AttributedString& text) {
    // The caller's text stays as it was; the markup is worked into this copy.
    ui::AttributedString out = text;
    processMarkupInAttributedString(out);
    return out;
}

void XLASBasicHTMLParser::processMarkupInAttributedString(ui::AttributedString& text) {
    // Longer texts are left without any markup, which bounds the work the patterns can cause.
    if (text.length() > kMaxMarkupInput)
        return;
    // applyRules may give up halfway, so it runs on a copy and the caller's text changes only
    // after full success.
    ui::AttributedString working = text;
    // A text a pattern cannot finish within its steps is shown as it came.
    if (applyRules(working))
        text = std::move(working);
}

// Reads "#" with 3, 4, 6 or 8 hex digits, or a colour name in any letter case; other text gives
// nullopt. With 4 or 8 digits the last part is the opacity, otherwise it is 1.
std::optional<ui::Color> XLASBasicHTMLParser::colorFromText(std::string_view text) {
    if (text.starts_with('#')) {
        const std::string_view digits = text.substr(1);
        const auto value = hexValue(digits);
        if (!value)
            return std::nullopt;
        // Dividing by 15 for one digit and by 255 for two maps the largest value to 1.0. "#f80"
        // gives 1, 8 / 15 and 0; "#ff8000" gives 1, 128 / 255 and 0.
        const auto nibble = [&](int shift) { return ((*value >> shift) & 0xf) / 15.0; };
        const auto pair = [&](int shift) { return ((*value >> shift) & 0xff) / 255.0; };
        // The size includes the # sign, so case 4 means three digits. Five digits, for example,
        // read as a number above but match no case.
        switch (text.size()) {
            case 4: return ui::Color{nibble(8), nibble(4), nibble(0), 1};
            case 5: return ui::Color{nibble(12), nibble(8), nibble(4), nibble(0)};
            case 7: return ui::Color{pair(16), pair(8), pair(0), 1};
            case 9: return ui::Color{pair(24), pair(16), pair(8), pair(0)};
            default: return std::nullopt;
        }
    }
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    static const std::map<std::string, ui::Color, std::less<>> named = {
        {"black", ui::Color::black()},     {"white", ui::Color::white()},
        {"gray", ui::Color::gray()},       {"red", ui::Color::red()},
        {"green", ui::Color::green()},     {"blue", ui::Color::blue()},
        {"cyan", ui::Color::cyan()},       {"yellow", ui::Color::yellow()},
        {"magenta", ui::Color::magenta()}, {"orange", ui::Color::orange()},
        {"purple", ui::Color::purple()},   {"brown", ui::Color::brown()},
        {"clear", ui::Color::clear()},
    };
    auto found = named.find(lower);
    if (found == named.end())
        return std::nullopt;
    return found->second;
}

// Accepts a short list of schemes in any letter case and refuses the rest. "HTTPS:" passes; an
// address without a colon has no scheme and is refused, and "host:80" fails because "host" is read
// as the scheme.
bool XLASBasicHTMLParser::isOpenableLink(std::string_view url) {
    const auto colon = url.find(':');
    if (colon == std::string_view::npos)
        return false;
    std::string scheme(url.substr(0, colon));
    for (char& c : scheme)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme == "http" || scheme == "https" || scheme == "tel" || scheme == "mailto";
}

// Each item gives a place as "{4, 2}": two characters from index 4. Items that cannot be read or
// do not fit are skipped, and the others still apply.
void XLASTDRangeMarkupParserBase::tdProcessMarkupInAttributedString(
    ui::AttributedString& text, const std::vector<std::string>& ranges) {
    // Parts are cut from this copy. Each one replaces text of the same length, so the positions of
    // later items stay right.
    const ui::AttributedString original = text;
    for (const std::string& item : ranges) {
        // "{location, length}"
        std::size_t numbers[2] = {0, 0};
        int found = 0;
        const char* p = item.data();
        const char* end = p + item.size();
        // Collects the first two runs of digits and steps over brackets, commas and spaces, so the
        // spacing in an item does not matter.
        while (p < end && found < 2) {
            if (*p >= '0' && *p <= '9') {
                auto [next, ec] = std::from_chars(p, end, numbers[found]);
                // A number too large for size_t ends the reading; found stays below 2 and the item
                // is skipped.
                if (ec != std::errc())
                    break;
                ++found;
                p = next;
            } else {
                ++p;
            }
        }
        if (found < 2)
            continue;
        const std::size_t location = numbers[0];
        const std::size_t length = numbers[1];
        // Compares by subtraction because location + length could overflow. In a text of 10, {8,
        // 3} is refused since 3 > 10 - 8, while {8, 2} just fits.
        if (location >= text.length() || length > text.length() - location)
            continue;
        ui::AttributedString part = original.substring({location, length});
        part.setForegroundColor(part.fullRange(), ui::Color::red());
        text.replaceCharacters({location, length}, part);
    }
}

void installChatMarkupParser(MySingleton& app) {
    app.setChatMarkupParser(std::make_shared<XLASBasicHTMLParser>());
}
