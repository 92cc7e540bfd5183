#include "platform/ui/Label.h"

#include <cmath>

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/TextMeasurer.h"

namespace ui {

// As on the phone, a label takes no touches: they go to the view behind it.
Label::Label() {
    setUserInteractionEnabled(false);
}

Label::Label(const Rect& frame) : View(frame) {
    setUserInteractionEnabled(false);
}

void Label::setText(std::string text) {
    if (!attributed_ && text == text_)
        return;
    text_ = std::move(text);
    attributed_.reset();
    setNeedsDisplay();
}

void Label::setAttributedText(AttributedString text) {
    text_ = text.string();
    attributed_ = std::move(text);
    setNeedsDisplay();
}

void Label::setFont(const Font& font) {
    font_ = font;
    setNeedsDisplay();
}

void Label::setTextColor(const Color& color) {
    textColor_ = color;
    setNeedsDisplay();
}

void Label::setHighlightedTextColor(const Color& color) {
    highlightedTextColor_ = color;
    setNeedsDisplay();
}

void Label::setTextAlignment(TextAlignment alignment) {
    alignment_ = alignment;
    setNeedsDisplay();
}

void Label::setLineBreakMode(LineBreakMode mode) {
    lineBreakMode_ = mode;
    setNeedsDisplay();
}

void Label::setNumberOfLines(int lines) {
    numberOfLines_ = std::max(0, lines);
    setNeedsDisplay();
}

void Label::setHighlighted(bool highlighted) {
    highlighted_ = highlighted;
    setNeedsDisplay();
}

void Label::setEnabled(bool enabled) {
    enabled_ = enabled;
    setNeedsDisplay();
}

AttributedString Label::displayText() const {
    Color color = highlighted_ && highlightedTextColor_ ? *highlightedTextColor_ : textColor_;
    ParagraphStyle style;
    style.alignment = alignment_;
    style.lineBreakMode = lineBreakMode_;
    if (!attributed_) {
        TextAttributes a;
        a.font = font_;
        a.foregroundColor = color;
        a.paragraphStyle = style;
        return AttributedString(text_, a);
    }
    AttributedString s = *attributed_;
    for (const auto& run : attributed_->runs()) {
        TextAttributes a = *run.attributes;
        bool changed = false;
        if (!a.font) {
            a.font = font_;
            changed = true;
        }
        if (!a.foregroundColor || (highlighted_ && highlightedTextColor_)) {
            a.foregroundColor = color;
            changed = true;
        }
        if (!a.paragraphStyle) {
            a.paragraphStyle = style;
            changed = true;
        }
        if (changed)
            s.setAttributes(run.range, a);
    }
    return s;
}

Rect Label::textRect(const Rect& b, int lines) const {
    AttributedString text = displayText();
    const TextMeasurer& m = TextMeasurer::current();
    TextLayout layout = m.layout(text, b.width(), lines);
    if (layout.size.height > b.height() && layout.lines.size() > 1) {
        // Only the lines that fit are shown, the last of them truncated.
        int fit = 0;
        for (const TextLine& l : layout.lines) {
            if (l.y + l.height > b.height() + 1e-9)
                break;
            ++fit;
        }
        layout = m.layout(text, b.width(), std::max(1, fit));
    }
    double h = std::min(layout.size.height,
                        std::max(b.height(), layout.lines.empty() ? 0.0 : layout.lines[0].height));
    return {b.x(), b.y() + (b.height() - h) / 2, b.width(), h};
}

Size Label::sizeThatFits(Size size) const {
    if (text_.empty())
        return {0, 0};
    double width = numberOfLines_ == 1 || size.width <= 0 ? kUnboundedWidth : size.width;
    Size s = TextMeasurer::current().size(displayText(), width, numberOfLines_);
    return {std::ceil(s.width), std::ceil(s.height)};
}

void Label::draw(GraphicsContext& context, const Rect& rect) {
    (void)rect;
    if (text_.empty())
        return;
    Rect r = textRect(bounds(), numberOfLines_);
    // The lines that fit, as textRect() found them.
    int lines = numberOfLines_;
    TextLayout layout = TextMeasurer::current().layout(displayText(), r.width(), lines);
    if (layout.size.height > r.height() + 1e-9) {
        int fit = 0;
        for (const TextLine& l : layout.lines) {
            if (l.y + l.height > r.height() + 1e-9)
                break;
            ++fit;
        }
        lines = std::max(1, fit);
    }
    context.drawText(displayText(), r, lines);
}

}  // namespace ui
