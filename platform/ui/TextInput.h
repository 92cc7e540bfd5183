#pragma once
// What the keyboard types into: text fields and text views. Marked text is
// the composition an input method shows while the user picks characters
// (pinyin before it becomes hanzi); it is part of the text, underlined, until
// the input method commits it with insertText() or drops it.

#include <string>
#include <string_view>

#include "platform/foundation/Text.h"
#include "platform/ui/Color.h"

namespace ui {

// The highlight behind selected text, from the view's tint.
inline Color selectionColor(const Color& tint) {
    return tint.withAlpha(0.25);
}

enum class KeyboardType {
    Default,
    ASCIICapable,
    NumbersAndPunctuation,
    URL,
    NumberPad,
    PhonePad,
    NamePhonePad,
    EmailAddress,
    DecimalPad,
};

enum class ReturnKeyType { Default, Go, Google, Join, Next, Route, Search, Send, Yahoo, Done };

class TextInput {
  public:
    virtual ~TextInput() = default;

    // Replaces the marked text (or the selection) with `text`; "\n" is the
    // return key.
    virtual void insertText(std::string_view text) = 0;
    virtual void deleteBackward() = 0;
    virtual bool hasText() const = 0;
    // Shows `text` as the composition in place of the marked text (or the
    // selection), with `selected` (in UTF-16 units of `text`) selected in it.
    virtual void setMarkedText(std::string_view text, foundation::Range selected) = 0;
    // Keeps the marked text as typed text.
    virtual void unmarkText() = 0;
    // UTF-16 range of the marked text in the whole text; not found when none.
    virtual foundation::Range markedTextRange() const = 0;

    virtual KeyboardType keyboardType() const { return KeyboardType::Default; }
    virtual ReturnKeyType returnKeyType() const { return ReturnKeyType::Default; }
};

}  // namespace ui
