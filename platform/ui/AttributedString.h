#pragma once
// Text with attributes over ranges: fonts, colours, underline, links,
// paragraph style, and slots of a fixed size that stand in a run for an
// inline picture (an emoticon). Indexes and ranges count UTF-16 units, as the
// regular expressions and the server's ranges do (foundation/Text.h).
//
// Every unit of the text belongs to exactly one run; neighbouring runs with
// equal attributes are merged, so comparing two strings compares what they
// show.

#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Text.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"

namespace ui {

using foundation::Range;

enum class TextAlignment { Left, Center, Right, Justified, Natural };

enum class LineBreakMode {
    // Wrap at word boundaries (between any two CJK characters there is
    // one); a word wider than the line breaks between its characters.
    WordWrap,
    // The phone's "wrap at characters" as its labels read: the same lines as
    // WordWrap. A Latin word cut at the edge ("roo" / "m") reads as a typo,
    // so only CJK text breaks between characters.
    CharWrap,
    Clip,            // stop at the edge
    TruncateHead,    // "…end"
    TruncateTail,    // "start…"
    TruncateMiddle,  // "sta…end"
};

enum class UnderlineStyle { None, Single, Thick, Double };

struct ParagraphStyle {
    TextAlignment alignment = TextAlignment::Natural;
    LineBreakMode lineBreakMode = LineBreakMode::WordWrap;
    // Added between lines (not after the last one).
    double lineSpacing = 0;
    // Added after each paragraph but the last.
    double paragraphSpacing = 0;
    // Zero: no bound.
    double minimumLineHeight = 0;
    double maximumLineHeight = 0;

    friend bool operator==(const ParagraphStyle&, const ParagraphStyle&) = default;
};

// A run of a fixed size standing for something drawn in the text (a picture):
// `width` wide, `ascent` above the baseline and `descent` below it. Its
// characters are measured as the slot, whatever they are.
struct TextSlot {
    double width = 0;
    double ascent = 0;
    double descent = 0;

    friend bool operator==(const TextSlot&, const TextSlot&) = default;
};

struct TextAttributes {
    std::optional<Font> font;
    std::optional<Color> foregroundColor;
    std::optional<Color> backgroundColor;
    UnderlineStyle underline = UnderlineStyle::None;
    // The address of a link over the run.
    std::optional<std::string> link;
    std::optional<ParagraphStyle> paragraphStyle;
    std::optional<TextSlot> slot;
    // Further attributes by name ("NSEmoitAttributeName" of the chat texts).
    std::map<std::string, std::string, std::less<>> custom;

    bool empty() const { return *this == TextAttributes{}; }
    // Each attribute set in `other` replaces this one's; custom entries are
    // added or replaced one by one.
    void merge(const TextAttributes& other);

    friend bool operator==(const TextAttributes&, const TextAttributes&) = default;
};

class AttributedString {
  public:
    struct Run {
        Range range;
        const TextAttributes* attributes;
    };

    AttributedString() = default;
    explicit AttributedString(std::string_view utf8, TextAttributes attributes = {});
    static AttributedString fromUtf16(std::u16string text, TextAttributes attributes = {});

    // --- The text ---
    std::string string() const;
    const std::u16string& utf16() const { return text_; }
    std::size_t length() const { return text_.size(); }
    bool empty() const { return text_.empty(); }

    // --- Reading attributes ---
    // The attributes at `index` (< length()); `effectiveRange` receives the
    // whole run they cover.
    const TextAttributes& attributesAt(std::size_t index, Range* effectiveRange = nullptr) const;
    // The runs in order.
    std::vector<Run> runs() const;
    void enumerateRuns(Range range,
                       const std::function<void(Range, const TextAttributes&)>& fn) const;
    AttributedString substring(Range range) const;

    // --- Changing the text ---
    void append(const AttributedString& other);
    void append(std::string_view utf8, const TextAttributes& attributes = {});
    // Replaces the units of `range` (clamped) with `replacement` and its
    // attributes.
    void replaceCharacters(Range range, const AttributedString& replacement);
    // The new text takes the attributes of the first replaced unit (or of the
    // unit before an empty range), as typing does.
    void replaceCharacters(Range range, std::string_view utf8);
    void insert(std::size_t index, const AttributedString& other) {
        replaceCharacters({index, 0}, other);
    }
    void deleteCharacters(Range range) { replaceCharacters(range, AttributedString()); }

    // --- Changing attributes (ranges are clamped to the text) ---
    void setAttributes(Range range, const TextAttributes& attributes);
    void addAttributes(Range range, const TextAttributes& attributes);
    void setFont(Range range, const Font& font);
    void setForegroundColor(Range range, const Color& color);
    void setBackgroundColor(Range range, const Color& color);
    void setUnderline(Range range, UnderlineStyle style);
    void setLink(Range range, std::string address);
    void removeLink(Range range);
    void setParagraphStyle(Range range, const ParagraphStyle& style);
    void setSlot(Range range, const TextSlot& slot);
    void setCustom(Range range, std::string name, std::string value);
    // Makes each run bold in the font it already has (the system font of
    // `fallbackSize` where it has none).
    void makeBold(Range range, double fallbackSize = 17);
    Range fullRange() const { return {0, text_.size()}; }

    // The paragraph style of the first unit, or the default one.
    ParagraphStyle paragraphStyle() const;

    friend bool operator==(const AttributedString&, const AttributedString&) = default;

  private:
    struct StoredRun {
        std::size_t length;
        TextAttributes attributes;
        friend bool operator==(const StoredRun&, const StoredRun&) = default;
    };

    Range clamp(Range range) const;
    // Splits runs so that `at` is a run boundary; returns the index of the
    // run that starts there (runs_.size() at the end).
    std::size_t splitAt(std::size_t at);
    void forEachRunIn(Range range, const std::function<void(TextAttributes&)>& fn);
    void coalesce();

    std::u16string text_;
    std::vector<StoredRun> runs_;
};

std::ostream& operator<<(std::ostream& os, const AttributedString& s);

}  // namespace ui
