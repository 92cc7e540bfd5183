/*
 * Adds links to a label's text, then uses one cached layout to draw it, place its inline pictures
 * and find what lies under a finger. makeDisplayText runs detectLinks over the shown text and
 * styles the links; place() lays the result out and keeps it until the text, the measurer or the
 * bounds change. A touch goes from point to character index to link, and hitTest refuses points
 * without one. The link found at landing waits in pressed_ and is followed if the finger lifts on
 * the same URL.
 */
#include "platform/ui/AttributedLabel.h"

#include <algorithm>
#include <charconv>

#include "platform/foundation/Regex.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/Application.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/TextMeasurer.h"
#include "platform/ui/Touch.h"

namespace ui {

namespace {

struct Detector {
    unsigned type;
    const char* pattern;
};

// Trailing punctuation is not part of an address written in a sentence.
std::size_t trimTrailingPunctuation(const std::u16string& text, Range range) {
    // An address followed by a closing bracket and a full stop loses both. A closing bracket that
    // belongs to the address is cut as well, since opening ones are not matched up.
    static const std::u16string kTrailing = u".,;:!?)]}'\"。，；：！？）";
    std::size_t length = range.length;
    while (length > 0 && kTrailing.find(text[range.location + length - 1]) != std::u16string::npos)
        --length;
    return length;
}

// Keeps ASCII digits, and a plus sign while no digit has been taken: "+12 345-67" becomes
// "+1234567", and a plus further on is dropped.
std::string digitsOf(std::string_view text) {
    std::string digits;
    for (char c : text) {
        if ((c >= '0' && c <= '9') || (c == '+' && digits.empty()))
            digits += c;
    }
    return digits;
}

const std::vector<std::pair<unsigned, foundation::RegularExpression>>& detectors() {
    // Compiled on first use and kept for the life of the process. The telephone pattern spans 7 to
    // 22 characters, separators included, so detectLinks still has to count the digits.
    static const auto* list = [] {
        static const Detector kDetectors[] = {
            // An address ends at white space, quotes and angle brackets, and at
            // CJK text written right after it.
            {LinkDetection::Address, R"((?:https?://|www\.)[^\s<>"\u3000-\u9fff\uff00-\uffef]+)"},
            {LinkDetection::Email, R"([A-Za-z0-9._%+\-]+@[A-Za-z0-9\-]+(?:\.[A-Za-z0-9\-]+)*\.[A-Za-z]{2,})"},
            {LinkDetection::PhoneNumber, R"((?<![\w+])\+?\d[\d\- ]{5,20}\d(?!\w))"},
        };
        auto* made = new std::vector<std::pair<unsigned, foundation::RegularExpression>>();
        for (const Detector& d : kDetectors) {
            auto regex = foundation::RegularExpression::make(
                d.pattern, foundation::RegularExpression::CaseInsensitive);
            // A pattern that does not compile is left out, and that kind of link is then not
            // found.
            if (regex.isOk())
                made->emplace_back(d.type, std::move(regex).value());
        }
        return made;
    }();
    return *list;
}

// The kinds of link `text` could hold at all: each pattern needs something a
// quick look finds (an address "http" or "www", an e-mail address "@", a
// telephone number seven ASCII digits), and most messages have none of it.
unsigned possibleLinks(const std::u16string& text) {
    unsigned possible = LinkDetection::None;
    int digits = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= u'0' && c <= u'9') {
            // Digits are counted over the whole text, not in a row, so "12 cats, 34567 dogs"
            // passes too. Such a false alarm costs one regex run, while a real number is not
            // missed.
            if (++digits >= 7)
                possible |= LinkDetection::PhoneNumber;
        } else if (c == u'@') {
            possible |= LinkDetection::Email;
        } else if (i + 3 <= text.size()) {
            // Setting bit 0x20 folds ASCII capitals to small letters, so "WWW" and "Http" count.
            // The length checks come before the reads: three units are sure here, and the fourth
            // is tested separately for "http".
            auto lower = [&](std::size_t at) { return static_cast<char16_t>(text[at] | 0x20); };
            if ((lower(i) == u'w' && lower(i + 1) == u'w' && lower(i + 2) == u'w') ||
                (i + 4 <= text.size() && lower(i) == u'h' && lower(i + 1) == u't' &&
                 lower(i + 2) == u't' && lower(i + 3) == u'p'))
                possible |= LinkDetection::Address;
        }
    }
    return possible;
}

}  // namespace

std::vector<DetectedLink> detectLinks(const std::u16string& text, unsigned types) {
    std::vector<DetectedLink> found;
    if (types == LinkDetection::None || text.empty())
        return found;
    // Done before the UTF-8 conversion and the regexes, so ordinary text costs a single scan.
    types &= possibleLinks(text);
    if (types == LinkDetection::None)
        return found;
    const std::string utf8 = foundation::toUtf8(text);
    for (const auto& [type, regex] : detectors()) {
        if (!(types & type))
            continue;
        auto matches = regex.matches(utf8);
        if (!matches.isOk())
            continue;  // over the step limit: no links rather than a stall
        for (const foundation::RegexMatch& match : *matches) {
            // The range is applied to `text` below, so it has to count UTF-16 units although the
            // search ran on UTF-8.
            Range range = match.range();
            std::string url;
            if (type == LinkDetection::Address) {
                range.length = trimTrailingPunctuation(text, range);
                url = foundation::toUtf8(text.substr(range.location, range.length));
                // The pattern starts with "http" or "www", so a leading w means that no scheme was
                // written. The range keeps covering just the text as shown.
                if (url.size() >= 4 && (url[0] == 'w' || url[0] == 'W'))
                    url = "http://" + url;
            } else if (type == LinkDetection::Email) {
                url = "mailto:" + match.text();
            } else {
                const std::string digits = digitsOf(match.text());
                // The plus is not counted. "1 2 3 4 5" is long enough for the pattern but has five
                // digits, so it is dropped.
                const std::size_t count = digits.size() - (digits.starts_with('+') ? 1 : 0);
                if (count < 7 || count > 15)
                    continue;
                url = "tel:" + digits;
            }
            if (range.length > 0)
                found.push_back({range, std::move(url)});
        }
    }
    // At equal starts the longer match comes first, so the pass below keeps it and drops the
    // shorter.
    std::sort(found.begin(), found.end(), [](const DetectedLink& a, const DetectedLink& b) {
        if (a.range.location != b.range.location)
            return a.range.location < b.range.location;
        return a.range.length > b.range.length;
    });
    std::vector<DetectedLink> kept;
    std::size_t end = 0;
    for (DetectedLink& link : found) {
        // `end` is exclusive: after a link over units 0 to 19, one starting at 12 is dropped and
        // one starting at 20 is kept. The result is therefore sorted and free of overlaps.
        if (!kept.empty() && link.range.location < end)
            continue;
        end = link.range.location + link.range.length;
        kept.push_back(std::move(link));
    }
    return kept;
}

// A snapshot of one layout with the pictures placed in it. version, measurer and bounds are the
// key that place() compares; the rest is derived from them and must be rebuilt together.
struct AttributedLabel::Placed {
    std::uint64_t version = 0;
    std::uint64_t measurer = 0;
    Rect bounds;
    AttributedString text;
    Rect rect;
    TextLayout layout;
    int lines = 0;
    std::vector<InlineImage> images;
    // x of unit `index` from the left of the text rect.
    double xOf(std::size_t index, const TextLine& line) const {
        const TextMeasurer& measurer = TextMeasurer::current();
        // In a 200-point rect a centred line of 120 starts at 40, and a unit after 30 points of
        // text lies at 70.
        double offset = 0;
        const TextAlignment alignment = text.paragraphStyle().alignment;
        if (alignment == TextAlignment::Center)
            offset = (rect.width() - line.width) / 2;
        else if (alignment == TextAlignment::Right)
            offset = rect.width() - line.width;
        if (index <= line.range.location)
            return offset;
        // Measured as its own text without a width limit, so the prefix cannot wrap. Each call
        // lays it out anew, which makes xOf costly in loops over long lines.
        AttributedString prefix =
            text.substring({line.range.location, index - line.range.location});
        return offset + measurer.layout(prefix, kUnboundedWidth).size.width;
    }
    // Null for a unit that no laid-out line covers, such as text past the line limit; picturesOf
    // then places no picture for it.
    const TextLine* lineOf(std::size_t index) const {
        for (const TextLine& line : layout.lines) {
            if (index >= line.range.location && index < line.range.location + line.range.length)
                return &line;
        }
        return nullptr;
    }
    // The runs carrying kInlineImageAttribute, one picture per unit.
    std::vector<InlineImage> picturesOf() const {
        std::vector<InlineImage> images;
        text.enumerateRuns(text.fullRange(), [&](Range run, const TextAttributes& a) {
            auto found = a.custom.find(kInlineImageAttribute);
            if (found == a.custom.end())
                return;
            // "name|width|height"
            const std::string& value = found->second;
            const auto bar = value.find('|');
            const std::string name = value.substr(0, bar);
            // The slot gives the default size. from_chars leaves its target alone when it finds no
            // number, so "smile|20|18" gives 20 by 18, while "smile|20" keeps the slot's height.
            double width = a.slot ? a.slot->width : 0;
            double height = a.slot ? a.slot->ascent + a.slot->descent : 0;
            if (bar != std::string::npos) {
                const auto second = value.find('|', bar + 1);
                // Without a second bar the count comes out huge, and substr stops at the end of
                // the value.
                const std::string w = value.substr(bar + 1, second - bar - 1);
                std::from_chars(w.data(), w.data() + w.size(), width);
                if (second != std::string::npos) {
                    const std::string h = value.substr(second + 1);
                    std::from_chars(h.data(), h.data() + h.size(), height);
                }
            }
            for (std::size_t i = run.location; i < run.location + run.length; ++i) {
                const TextLine* line = lineOf(i);
                if (!line)
                    continue;
                // The top edge is the baseline less the ascent: rect at 4, line at 20, baseline 15
                // and ascent 12 give 27. Without a slot the full height counts as ascent, so the
                // picture stands on the baseline.
                const double ascent = a.slot ? a.slot->ascent : height;
                const double x = rect.x() + xOf(i, *line);
                const double y = rect.y() + line->y + line->baseline - ascent;
                images.push_back({{i, 1}, name, {x, y, width, height}});
            }
        });
        return images;
    }
};

AttributedLabel::AttributedLabel() : AttributedLabel(Rect{}) {}

AttributedLabel::AttributedLabel(const Rect& frame) : Label(frame) {
    setUserInteractionEnabled(true);
}

void AttributedLabel::setLinkDetection(unsigned types) {
    linkDetection_ = types;
    // Detected links are part of the display text, so changing the kinds counts as a change of
    // text.
    textDidChange();
}

AttributedString AttributedLabel::makeDisplayText() const {
    AttributedString shown = Label::makeDisplayText();
    if (linkDetection_ != LinkDetection::None) {
        for (const DetectedLink& link : detectLinks(shown.utf16(), linkDetection_)) {
            // A link the text carries already (a tag, a mention) wins.
            bool taken = false;
            // One unit already linked or holding a slot is enough to drop the whole detected link;
            // it is not cut down to the free part.
            shown.enumerateRuns(link.range, [&](Range, const TextAttributes& a) {
                taken = taken || a.link.has_value() || a.slot.has_value();
            });
            if (!taken)
                shown.setLink(link.range, link.url);
        }
    }
    // Links look like links: blue and underlined.
    std::vector<Range> links;
    // The ranges are collected first because the styling below changes the runs being walked.
    // Links the text brought along are styled too, but slots are left out.
    for (const auto& run : shown.runs()) {
        if (run.attributes->link && !run.attributes->slot)
            links.push_back(run.range);
    }
    for (const Range& range : links) {
        shown.setForegroundColor(range, kLinkColor);
        shown.setUnderline(range, UnderlineStyle::Single);
    }
    return shown;
}

std::shared_ptr<const AttributedLabel::Placed> AttributedLabel::place() const {
    const std::uint64_t measurer = TextMeasurer::generation();
    const Rect b = bounds();
    // The measurer's generation is part of the key, because a new one can change line breaks and
    // widths while the text and bounds stay the same.
    if (placed_ && placed_->version == textVersion() && placed_->measurer == measurer &&
        placed_->bounds == b)
        return placed_;
    auto placed = std::make_shared<Placed>();
    placed->version = textVersion();
    placed->measurer = measurer;
    placed->bounds = b;
    placed->text = displayText();
    placed->rect = textRect(b, numberOfLines());
    placed->lines = numberOfLines();
    placed->layout =
        TextMeasurer::current().layout(placed->text, placed->rect.width(), placed->lines);
    // Comes last: it reads the text, rect and layout set above.
    placed->images = placed->picturesOf();
    placed_ = std::move(placed);
    // Callers share ownership, so a snapshot in use survives a rebuild.
    return placed_;
}

std::vector<AttributedLabel::InlineImage> AttributedLabel::inlineImages() const {
    if (text().empty() && !attributedText())
        return {};
    return place()->images;
}

std::optional<std::size_t> AttributedLabel::characterIndexAtPoint(Point point) const {
    const auto placed = place();
    const double y = point.y - placed->rect.y();
    const double x = point.x - placed->rect.x();
    const TextLine* hit = nullptr;
    for (const TextLine& line : placed->layout.lines) {
        if (y >= line.y && y < line.y + line.height) {
            hit = &line;
            break;
        }
    }
    // A point left of the line's first unit, such as the margin of a centred line, hits no
    // character.
    if (!hit || x < placed->xOf(hit->range.location, *hit))
        return std::nullopt;
    const std::u16string& units = placed->text.utf16();
    double left = placed->xOf(hit->range.location, *hit);
    const std::size_t end = hit->range.location + hit->range.length;
    for (std::size_t i = hit->range.location; i < end; ++i) {
        std::size_t next = i + 1;
        // The step then spans both halves, and the index returned is that of the first. Measuring
        // between them would split the character.
        if (next < end && units[i] >= 0xD800 && units[i] <= 0xDBFF)
            ++next;  // keep a surrogate pair whole
        // Each unit owns the half-open span from `left` to `right`, so a point on a border belongs
        // to the right-hand unit. Past the last unit the loop ends without a hit.
        const double right = placed->xOf(next, *hit);
        if (x >= left && x < right)
            return i;
        left = right;
        i = next - 1;
    }
    return std::nullopt;
}

std::optional<std::string> AttributedLabel::linkAtPoint(Point point) const {
    const auto index = characterIndexAtPoint(point);
    if (!index)
        return std::nullopt;
    const AttributedString& shown = displayText();
    if (*index >= shown.length())
        return std::nullopt;
    return shown.attributesAt(*index).link;
}

View* AttributedLabel::hitTest(Point point) {
    View* hit = Label::hitTest(point);
    // A subview's hit, or none at all, stands as it is; the link test applies to the label itself.
    if (hit != this)
        return hit;
    // Only links take touches; the rest go to the views behind (the bubble's
    // long press).
    return linkAtPoint(point) ? this : nullptr;
}

void AttributedLabel::touchesBegan(const Touches& touches, const Event&) {
    pressed_.reset();
    if (!touches.empty())
        pressed_ = linkAtPoint(touches.front()->locationInView(this));
}

void AttributedLabel::touchesEnded(const Touches& touches, const Event&) {
    if (!pressed_ || touches.empty())
        return;
    const auto link = linkAtPoint(touches.front()->locationInView(this));
    // Copied before the reset, which destroys the stored string.
    const std::string url = *pressed_;
    pressed_.reset();
    // An empty `link` is unequal to any string, so lifting off the links does nothing. Only URLs
    // are compared: sliding to another part of the same link, or to another link with the same
    // URL, still follows it.
    if (link == url)
        followLink(url);
}

void AttributedLabel::touchesCancelled(const Touches&, const Event&) {
    pressed_.reset();
}

bool AttributedLabel::followLink(const std::string& url) {
    // The veto comes first and applies to both ways of opening. With an opener set, the result is
    // true whatever the opener did, and the application is not asked.
    if (shouldFollow_ && !shouldFollow_(url))
        return false;
    if (opener_) {
        opener_(url);
        return true;
    }
    return Application::shared().openURL(url);
}

void AttributedLabel::draw(GraphicsContext& context, const Rect&) {
    if (text().empty() && !attributedText())
        return;
    const auto placed = place();
    // Given the rect and line limit the layout was made with, so the text lines up with the
    // pictures and with the link positions.
    context.drawText(placed->text, placed->rect, placed->lines);
    for (const InlineImage& image : placed->images) {
        // A set images_ replaces the shared lookup and does not fall back to it. A picture not
        // found leaves its space in the line empty.
        Image picture = images_ ? images_(image.name)
                                : media::ImageResources::shared().imageNamed(image.name);
        if (!picture.isNull())
            context.drawImage(picture, image.rect);
    }
}

}  // namespace ui
