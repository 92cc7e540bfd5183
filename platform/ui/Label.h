#pragma once
// A read-only text: plain text with one font, colour and alignment, or
// attributed text; one line by default, truncated at the tail. The text is
// centred vertically in the label. Takes no touches unless enabled.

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
    AttributedString displayText() const;
    // Where the text goes within `bounds` for at most `lines` lines.
    Rect textRect(const Rect& bounds, int lines) const;

    Size sizeThatFits(Size size) const override;
    void draw(GraphicsContext& context, const Rect& rect) override;

  private:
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
};

using LabelPtr = std::shared_ptr<Label>;

}  // namespace ui
