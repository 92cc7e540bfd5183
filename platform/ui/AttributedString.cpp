#include "platform/ui/AttributedString.h"

#include <algorithm>
#include <ostream>

namespace ui {

void TextAttributes::merge(const TextAttributes& o) {
    if (o.font)
        font = o.font;
    if (o.foregroundColor)
        foregroundColor = o.foregroundColor;
    if (o.backgroundColor)
        backgroundColor = o.backgroundColor;
    if (o.underline != UnderlineStyle::None)
        underline = o.underline;
    if (o.link)
        link = o.link;
    if (o.paragraphStyle)
        paragraphStyle = o.paragraphStyle;
    if (o.slot)
        slot = o.slot;
    for (const auto& [k, v] : o.custom)
        custom[k] = v;
}

AttributedString::AttributedString(std::string_view utf8, TextAttributes attributes)
    : text_(foundation::toUtf16(utf8)) {
    if (!text_.empty())
        runs_.push_back({text_.size(), std::move(attributes)});
}

AttributedString AttributedString::fromUtf16(std::u16string text, TextAttributes attributes) {
    AttributedString s;
    s.text_ = std::move(text);
    if (!s.text_.empty())
        s.runs_.push_back({s.text_.size(), std::move(attributes)});
    return s;
}

std::string AttributedString::string() const {
    return foundation::toUtf8(text_);
}

const TextAttributes& AttributedString::attributesAt(std::size_t index, Range* effective) const {
    static const TextAttributes kNone;
    std::size_t start = 0;
    for (const StoredRun& r : runs_) {
        if (index < start + r.length) {
            if (effective)
                *effective = {start, r.length};
            return r.attributes;
        }
        start += r.length;
    }
    if (effective)
        *effective = {text_.size(), 0};
    return kNone;
}

std::vector<AttributedString::Run> AttributedString::runs() const {
    std::vector<Run> out;
    out.reserve(runs_.size());
    std::size_t start = 0;
    for (const StoredRun& r : runs_) {
        out.push_back({{start, r.length}, &r.attributes});
        start += r.length;
    }
    return out;
}

void AttributedString::enumerateRuns(
    Range range, const std::function<void(Range, const TextAttributes&)>& fn) const {
    range = clamp(range);
    std::size_t start = 0;
    for (const StoredRun& r : runs_) {
        std::size_t end = start + r.length;
        std::size_t a = std::max(start, range.location);
        std::size_t b = std::min(end, range.end());
        if (a < b)
            fn({a, b - a}, r.attributes);
        if (end >= range.end())
            break;
        start = end;
    }
}

AttributedString AttributedString::substring(Range range) const {
    range = clamp(range);
    AttributedString out;
    out.text_ = text_.substr(range.location, range.length);
    enumerateRuns(range, [&](Range r, const TextAttributes& a) {
        out.runs_.push_back({r.length, a});
    });
    return out;
}

void AttributedString::append(const AttributedString& other) {
    replaceCharacters({text_.size(), 0}, other);
}

void AttributedString::append(std::string_view utf8, const TextAttributes& attributes) {
    append(AttributedString(utf8, attributes));
}

void AttributedString::replaceCharacters(Range range, const AttributedString& replacement) {
    range = clamp(range);
    std::size_t first = splitAt(range.location);
    std::size_t last = splitAt(range.end());
    runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(first),
                runs_.begin() + static_cast<std::ptrdiff_t>(last));
    runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(first), replacement.runs_.begin(),
                 replacement.runs_.end());
    text_.replace(range.location, range.length, replacement.text_);
    coalesce();
}

void AttributedString::replaceCharacters(Range range, std::string_view utf8) {
    range = clamp(range);
    TextAttributes inherited;
    if (range.length > 0) {
        inherited = attributesAt(range.location);
    } else if (range.location > 0) {
        inherited = attributesAt(range.location - 1);
    } else if (!text_.empty()) {
        inherited = attributesAt(0);
    }
    replaceCharacters(range, AttributedString(utf8, std::move(inherited)));
}

void AttributedString::setAttributes(Range range, const TextAttributes& attributes) {
    forEachRunIn(range, [&](TextAttributes& a) { a = attributes; });
}

void AttributedString::addAttributes(Range range, const TextAttributes& attributes) {
    forEachRunIn(range, [&](TextAttributes& a) { a.merge(attributes); });
}

void AttributedString::setFont(Range range, const Font& font) {
    forEachRunIn(range, [&](TextAttributes& a) { a.font = font; });
}

void AttributedString::setForegroundColor(Range range, const Color& color) {
    forEachRunIn(range, [&](TextAttributes& a) { a.foregroundColor = color; });
}

void AttributedString::setBackgroundColor(Range range, const Color& color) {
    forEachRunIn(range, [&](TextAttributes& a) { a.backgroundColor = color; });
}

void AttributedString::setUnderline(Range range, UnderlineStyle style) {
    forEachRunIn(range, [&](TextAttributes& a) { a.underline = style; });
}

void AttributedString::setLink(Range range, std::string address) {
    forEachRunIn(range, [&](TextAttributes& a) { a.link = address; });
}

void AttributedString::removeLink(Range range) {
    forEachRunIn(range, [&](TextAttributes& a) { a.link.reset(); });
}

void AttributedString::setParagraphStyle(Range range, const ParagraphStyle& style) {
    forEachRunIn(range, [&](TextAttributes& a) { a.paragraphStyle = style; });
}

void AttributedString::setSlot(Range range, const TextSlot& slot) {
    forEachRunIn(range, [&](TextAttributes& a) { a.slot = slot; });
}

void AttributedString::setCustom(Range range, std::string name, std::string value) {
    forEachRunIn(range, [&](TextAttributes& a) { a.custom[name] = value; });
}

void AttributedString::makeBold(Range range, double fallbackSize) {
    forEachRunIn(range, [&](TextAttributes& a) {
        a.font = a.font ? a.font->boldVariant() : Font::boldSystem(fallbackSize);
    });
}

ParagraphStyle AttributedString::paragraphStyle() const {
    if (runs_.empty() || !runs_.front().attributes.paragraphStyle)
        return {};
    return *runs_.front().attributes.paragraphStyle;
}

Range AttributedString::clamp(Range range) const {
    std::size_t n = text_.size();
    std::size_t loc = std::min(range.location, n);
    std::size_t len = std::min(range.length, n - loc);
    return {loc, len};
}

std::size_t AttributedString::splitAt(std::size_t at) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < runs_.size(); ++i) {
        if (at == start)
            return i;
        std::size_t end = start + runs_[i].length;
        if (at < end) {
            StoredRun tail{end - at, runs_[i].attributes};
            runs_[i].length = at - start;
            runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(tail));
            return i + 1;
        }
        start = end;
    }
    return runs_.size();
}

void AttributedString::forEachRunIn(Range range, const std::function<void(TextAttributes&)>& fn) {
    range = clamp(range);
    if (range.length == 0)
        return;
    std::size_t first = splitAt(range.location);
    std::size_t last = splitAt(range.end());
    for (std::size_t i = first; i < last; ++i)
        fn(runs_[i].attributes);
    coalesce();
}

void AttributedString::coalesce() {
    std::vector<StoredRun> merged;
    merged.reserve(runs_.size());
    for (StoredRun& r : runs_) {
        if (r.length == 0)
            continue;
        if (!merged.empty() && merged.back().attributes == r.attributes) {
            merged.back().length += r.length;
        } else {
            merged.push_back(std::move(r));
        }
    }
    runs_ = std::move(merged);
}

std::ostream& operator<<(std::ostream& os, const AttributedString& s) {
    os << '"' << s.string() << "\" (" << s.runs().size() << " runs)";
    return os;
}

}  // namespace ui
