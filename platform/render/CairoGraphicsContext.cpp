/*
 * Carries out ui::GraphicsContext calls on a cairo context. Plain clips and transforms go straight
 * to cairo, while rounded clips that a mask can stand for wait in roundedClips_. The fill, stroke
 * and text methods settle those clips before they build a path or paint. level_ counts saves and
 * open layers together, and with it the code knows which rounded clips cairo's own restore has
 * dropped. Cairo's error state is lasting, so input that would cause it, such as singular
 * transforms or non-finite path points, is stopped before it gets there.
 */
#include "platform/render/CairoGraphicsContext.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <cairo.h>

#include "platform/render/PangoText.h"
#include "platform/render/PangoTextMeasurer.h"
#include "platform/render/ShapeMasks.h"

namespace render {
namespace {

void setColor(cairo_t* cr, const ui::Color& c) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
}

// Adds the ellipse as a unit circle under a temporary transform. A rectangle of 4 by 2 at the
// origin is shifted by (2, 1) and scaled by (2, 1). With no width or height it adds nothing,
// because scaling by zero would put cairo in an error state.
void ellipsePath(cairo_t* cr, const ui::Rect& r) {
    const ui::Rect s = r.standardized();
    if (s.width() <= 0 || s.height() <= 0) {
        return;
    }
    cairo_save(cr);
    cairo_translate(cr, s.midX(), s.midY());
    cairo_scale(cr, s.width() / 2, s.height() / 2);
    // Without a new sub-path cairo would draw a line from the current point to the start of the
    // arc.
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    // The path outlives the restore, while the scale does not, so a stroke made afterwards has the
    // same width all round.
    cairo_restore(cr);
}

cairo_line_cap_t cairoCap(ui::LineCap cap) {
    switch (cap) {
        case ui::LineCap::Round:
            return CAIRO_LINE_CAP_ROUND;
        case ui::LineCap::Square:
            return CAIRO_LINE_CAP_SQUARE;
        case ui::LineCap::Butt:
            break;
    }
    // Butt leaves the switch to end here, so a value outside the enum also gets cairo's default
    // cap.
    return CAIRO_LINE_CAP_BUTT;
}

cairo_line_join_t cairoJoin(ui::LineJoin join) {
    switch (join) {
        case ui::LineJoin::Round:
            return CAIRO_LINE_JOIN_ROUND;
        case ui::LineJoin::Bevel:
            return CAIRO_LINE_JOIN_BEVEL;
        case ui::LineJoin::Miter:
            break;
    }
    return CAIRO_LINE_JOIN_MITER;
}

bool finitePoint(ui::Point p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// Replays the path on cairo. An element with a non-finite number ends the
// replay there: cairo would put the whole context in an error state.
void replayPath(cairo_t* cr, const ui::Path& path) {
    cairo_new_path(cr);
    for (const ui::Path::Element& e : path.elements()) {
        switch (e.verb) {
            case ui::Path::Verb::Move:
                if (!finitePoint(e.points[0])) {
                    // What was replayed before this element stays in cairo's path and is still
                    // filled or stroked by the caller.
                    return;
                }
                cairo_move_to(cr, e.points[0].x, e.points[0].y);
                break;
            case ui::Path::Verb::Line:
                if (!finitePoint(e.points[0])) {
                    return;
                }
                cairo_line_to(cr, e.points[0].x, e.points[0].y);
                break;
            case ui::Path::Verb::Curve:
                if (!finitePoint(e.points[0]) || !finitePoint(e.points[1]) ||
                    !finitePoint(e.points[2])) {
                    return;
                }
                cairo_curve_to(cr, e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y,
                               e.points[2].x, e.points[2].y);
                break;
            case ui::Path::Verb::Arc:
                if (!finitePoint(e.points[0]) || !std::isfinite(e.radius) ||
                    !std::isfinite(e.startAngle) || !std::isfinite(e.endAngle)) {
                    return;
                }
                // With y downwards, growing angles turn clockwise on screen. cairo_arc goes from
                // start to end by growing angles, cairo_arc_negative by shrinking ones, so the
                // same two angles give complementary arcs.
                if (e.clockwise) {
                    cairo_arc(cr, e.points[0].x, e.points[0].y, e.radius, e.startAngle,
                              e.endAngle);
                } else {
                    cairo_arc_negative(cr, e.points[0].x, e.points[0].y, e.radius, e.startAngle,
                                       e.endAngle);
                }
                break;
            case ui::Path::Verb::Close:
                cairo_close_path(cr);
                break;
        }
    }
}

cairo_operator_t cairoOperator(ui::BlendMode mode) {
    switch (mode) {
        case ui::BlendMode::Clear:
            return CAIRO_OPERATOR_CLEAR;
        case ui::BlendMode::Copy:
            return CAIRO_OPERATOR_SOURCE;
        // Unlike the other operators here, DEST_IN also acts outside the drawn shape: it clears
        // the rest of the clip.
        case ui::BlendMode::DestinationIn:
            return CAIRO_OPERATOR_DEST_IN;
        case ui::BlendMode::DestinationOut:
            return CAIRO_OPERATOR_DEST_OUT;
        case ui::BlendMode::Normal:
            break;
    }
    return CAIRO_OPERATOR_OVER;
}

}  // namespace

// Takes a reference of its own to cr, which the destructor gives back; the caller keeps and
// releases its own.
CairoGraphicsContext::CairoGraphicsContext(cairo_t* cr, std::shared_ptr<PangoFonts> fonts)
    : cr_(cairo_reference(cr)), fonts_(std::move(fonts)) {}

CairoGraphicsContext::~CairoGraphicsContext() {
    // Unbalanced layers are closed so nothing drawn is lost, and a clip
    // left in force holds for whoever draws on the target next.
    while (!layerAlphas_.empty()) {
        endTransparencyLayer();
    }
    settleClips();
    cairo_destroy(cr_);
}

void CairoGraphicsContext::save() {
    cairo_save(cr_);
    // Has to move in step with cairo's save stack, as appliedAt is compared with it.
    ++level_;
}

void CairoGraphicsContext::restore() {
    cairo_restore(cr_);
    leaveLevel();
}

// Brings the kept clips in line with a restore cairo has just done. A clip asked at level 1 and
// settled at level 2 outlives the return to level 1, but cairo has dropped it, so it is marked -1
// and settled again by the next drawing that needs it.
void CairoGraphicsContext::leaveLevel() {
    level_ = std::max(0, level_ - 1);
    std::erase_if(roundedClips_, [&](const RoundedClip& c) { return c.level > level_; });
    for (RoundedClip& c : roundedClips_) {
        if (c.appliedAt > level_) {
            c.appliedAt = -1;  // cairo's restore took it away
        }
    }
}

// Starts new paths on cr_ and cairo_clip() uses them up, so callers settle first and build their
// own path afterwards.
void CairoGraphicsContext::settleClips() {
    bool changed = false;
    cairo_matrix_t ctm;
    for (RoundedClip& c : roundedClips_) {
        if (c.appliedAt >= 0) {
            continue;
        }
        if (!changed) {
            // The current transform is read once, before the first change, and put back after the
            // last clip.
            cairo_get_matrix(cr_, &ctm);
            changed = true;
        }
        // The rectangle is in the user space of the clipToRect() call, which later translations or
        // scales may have left behind.
        cairo_set_matrix(cr_, &c.ctm);
        cairo_new_path(cr_);
        roundedRectPath(cr_, c.rect, c.radius);
        cairo_clip(cr_);
        c.appliedAt = level_;
    }
    if (changed) {
        cairo_set_matrix(cr_, &ctm);
    }
}

// Gives null both when no clip is waiting and when two or more are.
const CairoGraphicsContext::RoundedClip* CairoGraphicsContext::soleUnsettledClip() const {
    const RoundedClip* sole = nullptr;
    for (const RoundedClip& c : roundedClips_) {
        if (c.appliedAt < 0) {
            if (sole) {
                return nullptr;
            }
            sole = &c;
        }
    }
    return sole;
}

void CairoGraphicsContext::clipExtents(double& x1, double& y1, double& x2, double& y2) const {
    cairo_clip_extents(cr_, &x1, &y1, &x2, &y2);
    cairo_matrix_t now;
    cairo_get_matrix(cr_, &now);
    // Kept only under a scale and a shift, so each is a box on the device;
    // brought into user space where that is a box too (else the extents
    // stay larger, which is safe).
    if (now.xy != 0 || now.yx != 0 || !(now.xx > 0) || !(now.yy > 0)) {
        return;
    }
    for (const RoundedClip& c : roundedClips_) {
        if (c.appliedAt >= 0) {
            continue;
        }
        const ui::Rect r = c.rect.standardized();
        const double dx1 = c.ctm.xx * r.minX() + c.ctm.x0, dx2 = c.ctm.xx * r.maxX() + c.ctm.x0;
        const double dy1 = c.ctm.yy * r.minY() + c.ctm.y0, dy2 = c.ctm.yy * r.maxY() + c.ctm.y0;
        // From device pixels back to the present user space. A clip from x = 10 to 30 asked at
        // scale 2 lies at 20 to 60 on the device; with the transform now at scale 2 and shifted by
        // 10, that is 5 to 25.
        x1 = std::max(x1, (dx1 - now.x0) / now.xx);
        x2 = std::min(x2, (dx2 - now.x0) / now.xx);
        y1 = std::max(y1, (dy1 - now.y0) / now.yy);
        y2 = std::min(y2, (dy2 - now.y0) / now.yy);
    }
    // Clips that do not meet would leave x2 below x1; this makes the box empty rather than of
    // negative size.
    x2 = std::max(x1, x2);
    y2 = std::max(y1, y2);
}

void CairoGraphicsContext::translate(double dx, double dy) {
    cairo_translate(cr_, dx, dy);
}

void CairoGraphicsContext::concatTransform(const ui::AffineTransform& t) {
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    // A singular transform (a view scaled to zero) shows nothing; cairo
    // would put itself in an error state.
    if (std::abs(t.a * t.d - t.b * t.c) < 1e-12) {
        // Clipping to an empty rectangle hides what is drawn until the enclosing restore(). The
        // transform itself is left as it was.
        cairo_new_path(cr_);
        cairo_rectangle(cr_, 0, 0, 0, 0);
        cairo_clip(cr_);
        return;
    }
    cairo_transform(cr_, &m);
}

void CairoGraphicsContext::clipToRect(const ui::Rect& rect, double cornerRadius) {
    // Kept aside where its mask can stand for it (clips intersect in any
    // order, so a later plain clip may go to cairo first).
    if (cornerRadius > 0 && roundedRectMaskable(cr_, rect, cornerRadius)) {
        // Both the level and the transform are taken now, since either may change before the clip
        // is settled.
        RoundedClip clip{rect, cornerRadius, {}, level_, -1};
        cairo_get_matrix(cr_, &clip.ctm);
        roundedClips_.push_back(clip);
        return;
    }
    cairo_new_path(cr_);
    roundedRectPath(cr_, rect, cornerRadius);
    cairo_clip(cr_);
}

bool CairoGraphicsContext::isClippedOut(const ui::Rect& rect) const {
    // The clip's bounding box in user space: conservative under rotation.
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    clipExtents(x1, y1, x2, y2);
    // Touching edges count as outside: a rectangle ending at x = 5 is out of a clip that starts at
    // 5.
    return rect.maxX() <= x1 || rect.x() >= x2 || rect.maxY() <= y1 || rect.y() >= y2;
}

std::optional<ui::GraphicsContext::DeviceSpace> CairoGraphicsContext::deviceSpace() const {
    // Nothing is given under another blend mode, so a caller gets a device space only where
    // drawing is plain source-over.
    if (cairo_get_operator(cr_) != CAIRO_OPERATOR_OVER) {
        return std::nullopt;
    }
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    // Cairo's xx, yx, xy, yy are a, b, c, d here, the same order concatTransform() passes to
    // cairo_matrix_init().
    const ui::AffineTransform toDevice{m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    clipExtents(x1, y1, x2, y2);
    return DeviceSpace{toDevice, toDevice.apply(ui::Rect{x1, y1, x2 - x1, y2 - y1})};
}

void CairoGraphicsContext::beginTransparencyLayer(double alpha) {
    // The layer is painted back through the clip in force now.
    settleClips();
    cairo_push_group(cr_);
    // cairo_push_group() saves the state as cairo_save() does, so a layer counts as one level and
    // clips asked inside it end with it.
    ++level_;
    layerAlphas_.push_back(std::clamp(alpha, 0.0, 1.0));
}

void CairoGraphicsContext::endTransparencyLayer() {
    // An end without a beginning is ignored; cairo would take the unmatched pop as an error.
    if (layerAlphas_.empty()) {
        return;
    }
    const double alpha = layerAlphas_.back();
    layerAlphas_.pop_back();
    // Popping restores the state from before the layer, its blend mode included, and then makes
    // the group the source. The paint below therefore uses the outer blend mode, and nothing may
    // set another source in between.
    cairo_pop_group_to_source(cr_);
    leaveLevel();
    settleClips();
    cairo_paint_with_alpha(cr_, alpha);
}

void CairoGraphicsContext::setBlendMode(ui::BlendMode mode) {
    cairo_set_operator(cr_, cairoOperator(mode));
}

void CairoGraphicsContext::fillRect(const ui::Rect& rect, const ui::Color& color,
                                    double cornerRadius) {
    if (color.isClear()) {
        return;
    }
    settleClips();
    // The source is set before the mask is tried, as paintThrough() is given no colour.
    setColor(cr_, color);
    if (auto mask = roundedRectMask(cr_, rect, cornerRadius)) {
        paintThrough(cr_, *mask);
        return;
    }
    cairo_new_path(cr_);
    roundedRectPath(cr_, rect, cornerRadius);
    cairo_fill(cr_);
}

void CairoGraphicsContext::strokeRect(const ui::Rect& rect, const ui::Color& color,
                                      double lineWidth, double cornerRadius) {
    if (color.isClear() || lineWidth <= 0) {
        return;
    }
    settleClips();
    setColor(cr_, color);
    // The line width is part of the mask asked for; where there is no mask, cairo strokes the
    // outline itself.
    if (auto mask = roundedRectMask(cr_, rect, cornerRadius, lineWidth)) {
        paintThrough(cr_, *mask);
        return;
    }
    cairo_new_path(cr_);
    roundedRectPath(cr_, rect, cornerRadius);
    cairo_set_line_width(cr_, lineWidth);
    cairo_stroke(cr_);
}

void CairoGraphicsContext::fillEllipse(const ui::Rect& rect, const ui::Color& color) {
    if (color.isClear()) {
        return;
    }
    settleClips();
    cairo_new_path(cr_);
    ellipsePath(cr_, rect);
    setColor(cr_, color);
    cairo_fill(cr_);
}

void CairoGraphicsContext::strokeEllipse(const ui::Rect& rect, const ui::Color& color,
                                         double lineWidth) {
    if (color.isClear() || lineWidth <= 0) {
        return;
    }
    settleClips();
    cairo_new_path(cr_);
    ellipsePath(cr_, rect);
    setColor(cr_, color);
    cairo_set_line_width(cr_, lineWidth);
    cairo_stroke(cr_);
}

void CairoGraphicsContext::strokeLine(ui::Point from, ui::Point to, const ui::Color& color,
                                      double lineWidth, ui::LineCap cap) {
    if (color.isClear() || lineWidth <= 0) {
        return;
    }
    // Before cairo_move_to(), since settling a clip would throw the path away.
    settleClips();
    cairo_new_path(cr_);
    cairo_move_to(cr_, from.x, from.y);
    cairo_line_to(cr_, to.x, to.y);
    setColor(cr_, color);
    cairo_set_line_width(cr_, lineWidth);
    cairo_set_line_cap(cr_, cairoCap(cap));
    cairo_stroke(cr_);
    // strokeRect() and strokeEllipse() set a width but no cap, so the cap goes back to cairo's
    // default.
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
}

void CairoGraphicsContext::fillPath(const ui::Path& path, const ui::Color& color,
                                    ui::FillRule rule) {
    // A clear colour still matters where the blend mode copies or clears.
    if (path.isEmpty() || (color.isClear() && cairo_get_operator(cr_) == CAIRO_OPERATOR_OVER)) {
        return;
    }
    settleClips();
    replayPath(cr_, path);
    setColor(cr_, color);
    cairo_set_fill_rule(cr_, rule == ui::FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD
                                                           : CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr_);
    // The other fills set no rule and count on winding.
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
}

void CairoGraphicsContext::strokePath(const ui::Path& path, const ui::Color& color,
                                      const ui::StrokeStyle& style) {
    // Written as !(width > 0) so that NaN is refused as well; infinity needs its own check.
    if (path.isEmpty() || !(style.lineWidth > 0) || !std::isfinite(style.lineWidth) ||
        (color.isClear() && cairo_get_operator(cr_) == CAIRO_OPERATOR_OVER)) {
        return;
    }
    settleClips();
    replayPath(cr_, path);
    setColor(cr_, color);
    cairo_set_line_width(cr_, style.lineWidth);
    cairo_set_line_cap(cr_, cairoCap(style.cap));
    cairo_set_line_join(cr_, cairoJoin(style.join));
    // Limits below 1 or not finite fall back to 10, which is also cairo's default.
    cairo_set_miter_limit(cr_, std::isfinite(style.miterLimit) && style.miterLimit >= 1
                                   ? style.miterLimit
                                   : 10.0);
    cairo_stroke(cr_);
    // Cap, join and miter limit go back to the defaults the other strokes count on. The line width
    // need not, as each stroke method here sets its own.
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(cr_, 10.0);
}

void CairoGraphicsContext::drawText(const ui::AttributedString& text, const ui::Rect& rect,
                                    int maxLines) {
    if (text.empty() || !fonts_) {
        return;
    }
    // A rectangle without width means the text is not wrapped to one.
    const double width = rect.width() > 0 ? rect.width() : ui::kUnboundedWidth;
    // The text as it was measured, already shaped, when the measurer is
    // pango's on these fonts.
    std::shared_ptr<const PangoText> shaped;
    auto* measurer = dynamic_cast<PangoTextMeasurer*>(&ui::TextMeasurer::current());
    // Text shaped with other fonts is not used; it is then laid out afresh below.
    if (measurer && measurer->fonts() == fonts_) {
        shaped = measurer->shaped(text, width, maxLines);
    }
    // Before cairo_save(), which level_ does not count. Settled after it, the clip would be
    // dropped by cairo_restore() while appliedAt still said it was in force.
    settleClips();
    // Held while either branch draws, and while the fonts' shared pango context lays text out.
    auto lock = fonts_->lock();
    cairo_save(cr_);
    if (shaped) {
        shaped->draw(cr_, rect.x(), rect.y(), width);
    } else {
        PangoText(fonts_->context(), text, width, maxLines).draw(cr_, rect.x(), rect.y(), width);
    }
    cairo_restore(cr_);
    lock.unlock();  // before `shaped` may be let go
}

}  // namespace render
