#include "platform/ui/PathMeasure.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr int kCurveSteps = 16;

double distance(Point a, Point b) {
    return std::hypot(b.x - a.x, b.y - a.y);
}

// The signed sweep of an arc in the drawing direction (positive: clockwise
// on screen, the way angles grow with y downward).
double sweepOf(const Path::Element& arc) {
    double sweep = arc.endAngle - arc.startAngle;
    if (arc.clockwise) {
        while (sweep < 0)
            sweep += kTwoPi;
    } else {
        while (sweep > 0)
            sweep -= kTwoPi;
    }
    return sweep;
}

Point arcPoint(const Path::Element& arc, double angle) {
    return {arc.points[0].x + arc.radius * std::cos(angle),
            arc.points[0].y + arc.radius * std::sin(angle)};
}

Point cubic(Point p0, Point p1, Point p2, Point p3, double t) {
    const double u = 1 - t;
    const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    return {a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y};
}

}  // namespace

PathMeasure::PathMeasure(const Path& path) {
    Point current;
    Point start;
    bool hasCurrent = false;
    bool pendingStart = true;
    auto addLine = [&](Point to) {
        Piece piece;
        piece.element.verb = Path::Verb::Line;
        piece.element.points[0] = to;
        piece.from = current;
        piece.length = distance(current, to);
        piece.startsSubpath = pendingStart;
        pendingStart = false;
        length_ += piece.length;
        pieces_.push_back(piece);
        current = to;
    };
    for (const Path::Element& e : path.elements()) {
        switch (e.verb) {
        case Path::Verb::Move:
            current = start = e.points[0];
            hasCurrent = true;
            pendingStart = true;
            break;
        case Path::Verb::Line:
            if (!hasCurrent) {
                current = start = e.points[0];
                hasCurrent = true;
                break;
            }
            addLine(e.points[0]);
            break;
        case Path::Verb::Curve: {
            const Point p0 = current;
            for (int i = 1; i <= kCurveSteps; ++i)
                addLine(cubic(p0, e.points[0], e.points[1], e.points[2],
                              static_cast<double>(i) / kCurveSteps));
            break;
        }
        case Path::Verb::Arc: {
            const Point arcStart = arcPoint(e, e.startAngle);
            if (!hasCurrent) {
                current = start = arcStart;
                hasCurrent = true;
            } else if (distance(current, arcStart) > 1e-9) {
                addLine(arcStart);
            }
            Piece piece;
            piece.element = e;
            piece.from = arcStart;
            piece.length = std::fabs(sweepOf(e)) * e.radius;
            piece.startsSubpath = pendingStart;
            pendingStart = false;
            length_ += piece.length;
            pieces_.push_back(piece);
            current = arcPoint(e, e.startAngle + sweepOf(e));
            break;
        }
        case Path::Verb::Close:
            addLine(start);
            pendingStart = true;
            break;
        }
    }
}

Point PathMeasure::pointAt(double d) const {
    if (pieces_.empty())
        return {};
    d = std::clamp(d, 0.0, length_);
    for (const Piece& piece : pieces_) {
        if (d <= piece.length || &piece == &pieces_.back()) {
            const double t = piece.length > 0 ? std::min(d / piece.length, 1.0) : 1.0;
            if (piece.element.verb == Path::Verb::Arc)
                return arcPoint(piece.element,
                                piece.element.startAngle + sweepOf(piece.element) * t);
            const Point to = piece.element.points[0];
            return {piece.from.x + (to.x - piece.from.x) * t,
                    piece.from.y + (to.y - piece.from.y) * t};
        }
        d -= piece.length;
    }
    return {};
}

Path PathMeasure::trimmed(double fraction) const {
    Path out;
    double left = std::clamp(fraction, 0.0, 1.0) * length_;
    for (const Piece& piece : pieces_) {
        if (left <= 0)
            break;
        const double t = piece.length > 0 ? std::min(left / piece.length, 1.0) : 1.0;
        if (piece.element.verb == Path::Verb::Arc) {
            const Path::Element& e = piece.element;
            if (piece.startsSubpath)
                out.moveTo(piece.from);
            out.addArc(e.points[0], e.radius, e.startAngle, e.startAngle + sweepOf(e) * t,
                       e.clockwise);
        } else {
            if (piece.startsSubpath || !out.hasCurrentPoint())
                out.moveTo(piece.from);
            const Point to = piece.element.points[0];
            out.lineTo({piece.from.x + (to.x - piece.from.x) * t,
                        piece.from.y + (to.y - piece.from.y) * t});
        }
        left -= piece.length;
    }
    return out;
}

}  // namespace ui
