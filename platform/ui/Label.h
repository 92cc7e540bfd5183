#pragma once
// A read-only text: plain text with one font, colour and alignment, or
// attributed text; one line by default, truncated at the tail. The text is
// centred vertically in the label. Takes no touches unless enabled.
//
// What a label works out from its text (the text as drawn, where it goes and
// in how many lines) is kept until the text, an attribute or the bounds
// change, since a cell's labels are laid out and drawn many times over.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/ui/AttributedString.h"
#include "platform/ui/View.h"

namespace ui {

class Label : public View {
  public:
    Label();
    explicit Label(const Rect& frame);

    // Setting the text replaces any attributed text.
    const std::string& text() const { return text_; }
    void setText(std::string text);
    // Null when the label shows plain text.
    const std::optional<AttributedString>& attributedText() const { return attributed_; }
    void setAttributedText(AttributedString text);

    const Font& font() const { return font_; }
    void setFont(const Font& font);
    const Color& textColor() const { return textColor_; }
    void setTextColor(const Color& color);
    const std::optional<Color>& highlightedTextColor() const { return highlightedTextColor_; }
    void setHighlightedTextColor(const Color& color);
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment);
    LineBreakMode lineBreakMode() const { return lineBreakMode_; }
    void setLineBreakMode(LineBreakMode mode);
    // 0: as many as the text needs.
    int numberOfLines() const { return numberOfLines_; }
    void setNumberOfLines(int lines);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);

    // What is drawn: the attributed text, or the plain text, with the label's
    // font, colour, alignment and line breaks wherever the text sets none.
    // Valid until the label changes.
    const AttributedString& displayText() const;
    // Where the text goes within `bounds` for at most `lines` lines.
    Rect textRect(const Rect& bounds, int lines) const;

    Size sizeThatFits(Size size) const override;
    void draw(GraphicsContext& context, const Rect& rect) override;

  protected:
    // The text as drawn, made once after each change; a kind of label adds
    // its own (detected links) to Label's.
    virtual AttributedString makeDisplayText() const;
    // Every change to what is drawn goes through here: it lets go of what
    // was worked out from the text and asks for a redraw.
    void textDidChange();
    // Another number after every textDidChange(), so a kind of label can
    // tell whether what it keeps still belongs to the text.
    std::uint64_t textVersion() const { return textVersion_; }

  private:
    // Where the text goes within one bounds for at most `lines` lines, and
    // how many of them are drawn.
    struct Placement {
        std::uint64_t version = 0;
        std::uint64_t measurer = 0;
        Rect bounds;
        int lines = 0;
        Rect rect;
        std::optional<int> drawnLines;
    };
    const Placement& placement(const Rect& bounds, int lines) const;

    std::string text_;
    std::optional<AttributedString> attributed_;
    Font font_ = Font::system(17);
    Color textColor_ = Color::black();
    std::optional<Color> highlightedTextColor_;
    TextAlignment alignment_ = TextAlignment::Left;
    LineBreakMode lineBreakMode_ = LineBreakMode::TruncateTail;
    int numberOfLines_ = 1;
    bool highlighted_ = false;
    bool enabled_ = true;

    std::uint64_t textVersion_ = 1;
    mutable std::optional<AttributedString> shown_;
    mutable std::optional<Placement> placement_;
};

using LabelPtr = std::shared_ptr<Label>;

}  // namespace ui
