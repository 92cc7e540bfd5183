#include "app/MySingletonCellHeight.h"

#include <charconv>

#include "app/ChatLongText.h"
#include "app/GlobalCache.h"
#include "app/MySingleton.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/Text.h"
#include "platform/ui/TextMeasurer.h"

namespace {

std::optional<double> cachedNumber(const std::string& id, const char* category) {
    auto text = GlobalCache::getCached<std::string>(id, category);
    if (!text)
        return std::nullopt;
    double value = 0;
    auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (ec != std::errc())
        return std::nullopt;
    return value;
}

bool isOneOf(const std::string& style, std::initializer_list<const char*> styles) {
    for (const char* s : styles) {
        if (style == s)
            return true;
    }
    return false;
}

// Height of the lines that fit within `maxHeight`, as a bounded text box
// measures them.
double heightOfLinesWithin(const ui::TextLayout& layout, double maxHeight) {
    double height = 0;
    for (const ui::TextLine& line : layout.lines) {
        const double bottom = line.y + line.height;
        if (bottom > maxHeight)
            break;
        height = bottom;
    }
    return height;
}

ui::AttributedString styled(ui::AttributedString text, ui::LineBreakMode mode, double lineSpacing) {
    ui::ParagraphStyle paragraph;
    paragraph.alignment = ui::TextAlignment::Left;
    paragraph.lineBreakMode = mode;
    paragraph.lineSpacing = lineSpacing;
    text.setFont(text.fullRange(), ui::Font::system(15));
    text.setParagraphStyle(text.fullRange(), paragraph);
    return text;
}

}  // namespace

double MySingletonCellHeight::imTextMaxWidth() const {
    return foundation::DeviceInfo::currentIdiom() == foundation::UserInterfaceIdiom::kPad ? 260
                                                                                          : 200;
}

std::shared_ptr<const ChatMarkupParser> MySingletonCellHeight::chatMarkupParser() const {
    std::lock_guard lock(mutex_);
    if (!parser_) {
        static const auto plain = std::make_shared<const PlainChatMarkupParser>();
        return plain;
    }
    return parser_;
}

void MySingletonCellHeight::setChatMarkupParser(std::shared_ptr<const ChatMarkupParser> parser) {
    std::lock_guard lock(mutex_);
    parser_ = std::move(parser);
}

double MySingletonCellHeight::getAndCacheIMCellHeightForMessage(
    const std::optional<std::string>& message, const std::optional<std::string>& messageId,
    const std::optional<std::string>& style, const std::optional<std::string>& desc) {
    if (!message || !messageId || !style || !desc)
        return 0;
    const std::string& id = *messageId;
    if (auto stored = cachedNumber(id, GlobalCache::kCellHeight))
        return *stored;

    const ui::TextMeasurer& measurer = ui::TextMeasurer::current();
    double rowHeight = 0;
    if (isOneOf(*style, {"1", "14", "15", "1001"})) {
        // What the bubble shows: a long text's beginning, and the line that
        // opens the whole text under it.
        const std::string decoded =
            self().decodingUtfCharOf4Bytes(chattext::storedPartToDecode(*message));
        const ui::AttributedString text =
            styled(chatMarkupParser()->attributedText(chattext::shownText(decoded)),
                   ui::LineBreakMode::CharWrap, 3);
        const ui::Size label = measurer.size(text, imTextMaxWidth());
        const double statusHeight = measurer.size(*desc, ui::Font::system(10)).height;
        rowHeight = label.height + 30 + 28 + statusHeight + 10 +
                    (chattext::isLong(decoded) ? chattext::kWholeTextLineHeight : 0);
        GlobalCache::cacheObject(foundation::fixedDecimalText(label.width), id,
                                 GlobalCache::kCellLabelWidth);
        GlobalCache::cacheObject(foundation::fixedDecimalText(label.height), id,
                                 GlobalCache::kCellLabelHeight);
    } else if (isOneOf(*style, {"4", "1002", "1003", "1006"})) {
        // A notice shows at most 200 points of lines: its beginning fills them.
        const ui::AttributedString text = styled(
            ui::AttributedString(chattext::prefixOf(*message, chattext::kShownBytes)),
            ui::LineBreakMode::CharWrap, 0);
        rowHeight = heightOfLinesWithin(measurer.layout(text, 220), 200) + 30 + 6 + 10;
    } else if (*style == "10") {
        rowHeight = 134;
    } else if (isOneOf(*style, {"20", "27"})) {
        const ui::AttributedString text =
            styled(ui::AttributedString(*message), ui::LineBreakMode::WordWrap, 0);
        rowHeight = measurer.size(text, 170).height;
    } else {
        return 0;
    }
    // Stored as text and read back, so every later call answers the same value.
    std::string stored = foundation::fixedDecimalText(rowHeight);
    double answer = 0;
    std::from_chars(stored.data(), stored.data() + stored.size(), answer);
    GlobalCache::cacheObject(std::move(stored), id, GlobalCache::kCellHeight);
    return answer;
}
