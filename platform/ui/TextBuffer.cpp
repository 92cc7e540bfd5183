#include "platform/ui/TextBuffer.h"

#include <algorithm>

namespace ui {

Range TextBuffer::clamp(Range r) const {
    std::size_t n = text_.size();
    std::size_t loc = std::min(r.location, n);
    return {loc, std::min(r.length, n - loc)};
}

void TextBuffer::setText(std::string_view utf8) {
    text_ = foundation::toUtf16(utf8);
    selection_ = {text_.size(), 0};
    marked_ = foundation::kNotFoundRange;
}

void TextBuffer::setSelection(Range range) {
    selection_ = clamp(range);
}

Range TextBuffer::insertionRange() const {
    return hasMarked() ? marked_ : selection_;
}

Range TextBuffer::deleteRange() const {
    if (selection_.length > 0)
        return selection_;
    if (selection_.location == 0)
        return {0, 0};
    // The whole user-perceived character before the caret. (Walks all the
    // clusters: asking for the one holding the caret's unit misplaces it
    // when that unit is the second half of a surrogate pair.)
    std::size_t at = selection_.location - 1;
    for (const Range& c : foundation::composedCharacterRanges(text())) {
        if (at >= c.location && at < c.end())
            return {c.location, selection_.location - c.location};
    }
    return {at, 1};
}

void TextBuffer::replace(Range range, std::string_view utf8) {
    range = clamp(range);
    std::u16string with = foundation::toUtf16(utf8);
    text_.replace(range.location, range.length, with);
    selection_ = {range.location + with.size(), 0};
    marked_ = foundation::kNotFoundRange;
}

void TextBuffer::setMarked(std::string_view utf8, Range selected) {
    Range at = clamp(insertionRange());
    std::u16string with = foundation::toUtf16(utf8);
    text_.replace(at.location, at.length, with);
    if (with.empty()) {
        marked_ = foundation::kNotFoundRange;
        selection_ = {at.location, 0};
        return;
    }
    marked_ = {at.location, with.size()};
    std::size_t s = std::min(selected.location, with.size());
    selection_ = {at.location + s, std::min(selected.length, with.size() - s)};
}

void TextBuffer::unmark() {
    if (!hasMarked())
        return;
    selection_ = {marked_.end(), 0};
    marked_ = foundation::kNotFoundRange;
}

}  // namespace ui
