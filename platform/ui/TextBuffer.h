#pragma once
// The editable text behind text fields and text views: the text, the
// selection (a caret when empty) and the marked text of an input method, all
// in UTF-16 units. It knows how typing, deleting and composing change them;
// the views decide whether a change may happen (their delegates) and what
// to tell about it.

#include <string>
#include <string_view>

#include "platform/foundation/Text.h"

namespace ui {

using foundation::Range;

class TextBuffer {
  public:
    std::string text() const { return foundation::toUtf8(text_); }
    const std::u16string& utf16() const { return text_; }
    std::size_t length() const { return text_.size(); }
    // Replaces everything; the caret goes to the end, marking ends.
    void setText(std::string_view utf8);

    Range selection() const { return selection_; }
    // Clamped to the text.
    void setSelection(Range range);
    // Not found when nothing is marked.
    Range marked() const { return marked_; }
    bool hasMarked() const { return marked_.found(); }

    // What typed text replaces: the marked text, else the selection.
    Range insertionRange() const;
    // What a delete-backward removes: the selection, or the character (whole
    // emoji and flags) before the caret; empty at the start.
    Range deleteRange() const;
    // Replaces `range` with `utf8` and puts the caret after it; marking ends.
    void replace(Range range, std::string_view utf8);
    // Shows `utf8` as marked text in place of the insertion range, with
    // `selected` (within it) selected.
    void setMarked(std::string_view utf8, Range selected);
    // Keeps the marked text as text.
    void unmark();

  private:
    Range clamp(Range r) const;

    std::u16string text_;
    Range selection_{0, 0};
    Range marked_ = foundation::kNotFoundRange;
};

}  // namespace ui
