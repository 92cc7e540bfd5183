#include "platform/ui/Path.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ui {

void Path::moveTo(Point p) {
    Element e;
    e.verb = Verb::Move;
    e.points[0] = p;
    elements_.push_back(e);
    current_ = subpathStart_ = p;
    hasCurrent_ = true;
}

void Path::lineTo(Point p) {
    if (!hasCurrent_) {
        moveTo(p);
        return;
    }
    Element e;
    e.verb = Verb::Line;
    e.points[0] = p;
    elements_.push_back(e);
    current_ = p;
}

void Path::addArc(Point center, double radius, double startAngle, double endAngle,
                  bool clockwise) {
    radius = std::max(0.0, radius);
    Element e;
    e.verb = Verb::Arc;
    e.points[0] = center;
    e.radius = radius;
    e.startAngle = startAngle;
    e.endAngle = endAngle;
    e.clockwise = clockwise;
    const Point start{center.x + radius * std::cos(startAngle),
                      center.y + radius * std::sin(startAngle)};
    if (!hasCurrent_) {
        subpathStart_ = start;
    }
    elements_.push_back(e);
    current_ = {center.x + radius * std::cos(endAngle), center.y + radius * std::sin(endAngle)};
    hasCurrent_ = true;
}

void Path::curveTo(Point control1, Point control2, Point end) {
    if (!hasCurrent_) {
        moveTo(control1);
    }
    Element e;
    e.verb = Verb::Curve;
    e.points[0] = control1;
    e.points[1] = control2;
    e.points[2] = end;
    elements_.push_back(e);
    current_ = end;
}

void Path::close() {
    if (!hasCurrent_) {
        return;
    }
    Element e;
    e.verb = Verb::Close;
    elements_.push_back(e);
    current_ = subpathStart_;
}

void Path::addRect(const Rect& rect) {
    const Rect r = rect.standardized();
    moveTo({r.minX(), r.minY()});
    lineTo({r.maxX(), r.minY()});
    lineTo({r.maxX(), r.maxY()});
    lineTo({r.minX(), r.maxY()});
    close();
}

void Path::addEllipse(const Rect& rect) {
    // Four cubic quarters: the same outline whatever the aspect ratio.
    const Rect r = rect.standardized();
    const double k = 0.5522847498307936;  // 4/3 * (sqrt(2) - 1)
    const double rx = r.width() / 2, ry = r.height() / 2;
    const double cx = r.midX(), cy = r.midY();
    moveTo({cx + rx, cy});
    curveTo({cx + rx, cy + k * ry}, {cx + k * rx, cy + ry}, {cx, cy + ry});
    curveTo({cx - k * rx, cy + ry}, {cx - rx, cy + k * ry}, {cx - rx, cy});
    curveTo({cx - rx, cy - k * ry}, {cx - k * rx, cy - ry}, {cx, cy - ry});
    curveTo({cx + k * rx, cy - ry}, {cx + rx, cy - k * ry}, {cx + rx, cy});
    close();
}

Rect Path::bounds() const {
    bool any = false;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    auto add = [&](Point p) {
        if (!any) {
            x0 = x1 = p.x;
            y0 = y1 = p.y;
            any = true;
            return;
        }
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    };
    for (const Element& e : elements_) {
        switch (e.verb) {
            case Verb::Move:
            case Verb::Line:
                add(e.points[0]);
                break;
            case Verb::Curve:
                add(e.points[0]);
                add(e.points[1]);
                add(e.points[2]);
                break;
            case Verb::Arc:
                // The whole circle: cheap and never too small.
                add(e.points[0] + Point{-e.radius, -e.radius});
                add(e.points[0] + Point{e.radius, e.radius});
                break;
            case Verb::Close:
                break;
        }
    }
    return any ? Rect{x0, y0, x1 - x0, y1 - y0} : Rect{};
}

bool operator==(const Path::Element& a, const Path::Element& b) {
    return a.verb == b.verb && a.points[0] == b.points[0] && a.points[1] == b.points[1] &&
           a.points[2] == b.points[2] && a.radius == b.radius && a.startAngle == b.startAngle &&
           a.endAngle == b.endAngle && a.clockwise == b.clockwise;
}

bool operator==(const Path& a, const Path& b) {
    return a.elements_ == b.elements_;
}

}  // namespace ui
