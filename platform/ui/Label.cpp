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
    textDidChange();
}

void Label::setAttributedText(AttributedString text) {
    text_ = text.string();
    attributed_ = std::move(text);
    textDidChange();
}

void Label::setFont(const Font& font) {
    font_ = font;
    textDidChange();
}

void Label::setTextColor(const Color& color) {
    textColor_ = color;
    textDidChange();
}

void Label::setHighlightedTextColor(const Color& color) {
    highlightedTextColor_ = color;
    textDidChange();
}

void Label::setTextAlignment(TextAlignment alignment) {
    alignment_ = alignment;
    textDidChange();
}

void Label::setLineBreakMode(LineBreakMode mode) {
    lineBreakMode_ = mode;
    textDidChange();
}

void Label::setNumberOfLines(int lines) {
    numberOfLines_ = std::max(0, lines);
    textDidChange();
}

void Label::setHighlighted(bool highlighted) {
    highlighted_ = highlighted;
    textDidChange();
}

void Label::setEnabled(bool enabled) {
    enabled_ = enabled;
    setNeedsDisplay();
}

void Label::textDidChange() {
    ++textVersion_;
    shown_.reset();
    placement_.reset();
    setNeedsDisplay();
}

const AttributedString& Label::displayText() const {
    if (!shown_)
        shown_ = makeDisplayText();
    return *shown_;
}

AttributedString Label::makeDisplayText() const {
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
    return placement(b, lines).rect;
}

const Label::Placement& Label::placement(const Rect& b, int lines) const {
    const std::uint64_t measurer = TextMeasurer::generation();
    if (placement_ && placement_->version == textVersion_ && placement_->measurer == measurer &&
        placement_->bounds == b && placement_->lines == lines)
        return *placement_;
    const AttributedString& text = displayText();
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
    placement_ = Placement{textVersion_, measurer, b, lines,
                           Rect{b.x(), b.y() + (b.height() - h) / 2, b.width(), h}, std::nullopt};
    return *placement_;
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
    const Placement& placed = placement(bounds(), numberOfLines_);
    if (!placed.drawnLines) {
        // The lines that fit, as textRect() found them.
        int lines = numberOfLines_;
        const TextLayout layout =
            TextMeasurer::current().layout(displayText(), placed.rect.width(), lines);
        if (layout.size.height > placed.rect.height() + 1e-9) {
            int fit = 0;
            for (const TextLine& l : layout.lines) {
                if (l.y + l.height > placed.rect.height() + 1e-9)
                    break;
                ++fit;
            }
            lines = std::max(1, fit);
        }
        placement_->drawnLines = lines;
    }
    context.drawText(displayText(), placed.rect, *placed.drawnLines);
}

}  // namespace ui
