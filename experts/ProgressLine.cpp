/*
 * Draws a round progress value by painting filled shapes over one another, so the order in draw()
 * is what makes the ring. The setters store a value and ask for a redraw; draw() then reads the
 * stored values together. The label text comes from labelText(), which also decides whether there
 * is a label at all.
 */
#include "experts/ProgressLine.h"

#include <cmath>
#include <cstdio>
#include <numbers>

#include "platform/ui/AttributedString.h"
#include "platform/ui/Font.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Path.h"

namespace experts {

namespace {
constexpr double kDefaultWidth = 5;
constexpr double kLabelHeight = 24;
constexpr double kLabelInset = 5;
}  // namespace

ProgressLine::ProgressLine(const ui::Rect& frame) : ui::View(frame) {
    setBackgroundColor(ui::Color::clear());
    setUserInteractionEnabled(false);
}

void ProgressLine::setPercent(double percent) {
    // NaN and infinity become 0. Finite values outside 0 to 1 are kept and give an empty ring
    // without a label.
    percent_ = std::isfinite(percent) ? percent : 0;
    setNeedsDisplay();
}

void ProgressLine::setWidth(double width) {
    width_ = width;
    setNeedsDisplay();
}

void ProgressLine::setArcBackColor(const ui::Color& color) {
    arcBackColor_ = color;
    setNeedsDisplay();
}

void ProgressLine::setArcUnfinishColor(const ui::Color& color) {
    arcUnfinishColor_ = color;
    setNeedsDisplay();
}

void ProgressLine::setArcFinishColor(const ui::Color& color) {
    arcFinishColor_ = color;
    setNeedsDisplay();
}

void ProgressLine::setCenterColor(const ui::Color& color) {
    centerColor_ = color;
    setNeedsDisplay();
}

std::string ProgressLine::labelText() const {
    if (percent_ == 1)
        return "100%";
    if (percent_ < 0 || percent_ > 1)
        return "";
    char text[16];
    // The longest result is "100.00%", for values just under 1, and fits the 16 bytes.
    std::snprintf(text, sizeof text, "%0.2f%%", percent_ * 100);
    return text;
}

void ProgressLine::draw(ui::GraphicsContext& context, const ui::Rect&) {
    const ui::Rect b = bounds();
    const double r = b.width() / 2;
    if (r <= 0)
        return;
    const ui::Point centre = b.center();
    auto disc = [&](double radius, const ui::Color& color) {
        // A ring width of at least half the view's width leaves no centre disc.
        if (radius > 0)
            context.fillEllipse({centre.x - radius, centre.y - radius, radius * 2, radius * 2}, color);
    };
    disc(r, arcBackColor_);
    if (percent_ == 1) {
        disc(r, arcFinishColor_);
    } else if (percent_ > 0 && percent_ < 1) {
        // Angles start at three o'clock, so a quarter turn back begins at the top; at 0.25 the
        // wedge ends at angle 0.
        const double start = -std::numbers::pi / 2;
        ui::Path wedge;
        wedge.moveTo(centre);
        wedge.addArc(centre, r, start, start + 2 * std::numbers::pi * percent_);
        wedge.close();
        context.fillPath(wedge, arcUnfinishColor_);
    }
    // Width 0 stands for 5: a view 100 wide gets a centre disc of radius 45.
    disc(r - (width_ == 0 ? kDefaultWidth : width_), centerColor_);

    const std::string label = labelText();
    if (label.empty())
        return;
    ui::TextAttributes attributes;
    attributes.font = ui::Font::boldSystem(24);
    attributes.foregroundColor = percent_ == 1 ? arcFinishColor_ : arcUnfinishColor_;
    ui::ParagraphStyle style;
    style.alignment = ui::TextAlignment::Center;
    attributes.paragraphStyle = style;
    context.drawText(ui::AttributedString(label, attributes),
                     {b.x() + kLabelInset, centre.y - kLabelHeight / 2, b.width() - kLabelInset * 2,
                      kLabelHeight},
                     1);
}

}  // namespace experts
