#include "platform/ui/Geometry.h"

#include <algorithm>
#include <ostream>

namespace ui {

Rect Rect::standardized() const {
    return {minX(), minY(), std::fabs(size.width), std::fabs(size.height)};
}

bool Rect::contains(Point p) const {
    if (isEmpty())
        return false;
    return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
}

bool Rect::contains(const Rect& r) const {
    if (isEmpty() || r.isEmpty())
        return false;
    return r.minX() >= minX() && r.maxX() <= maxX() && r.minY() >= minY() && r.maxY() <= maxY();
}

bool Rect::intersects(const Rect& r) const {
    return !intersection(r).isEmpty();
}

Rect Rect::intersection(const Rect& r) const {
    double x0 = std::max(minX(), r.minX());
    double y0 = std::max(minY(), r.minY());
    double x1 = std::min(maxX(), r.maxX());
    double y1 = std::min(maxY(), r.maxY());
    if (x1 <= x0 || y1 <= y0 || isEmpty() || r.isEmpty())
        return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect Rect::unionWith(const Rect& r) const {
    if (isEmpty())
        return r.standardized();
    if (r.isEmpty())
        return standardized();
    double x0 = std::min(minX(), r.minX());
    double y0 = std::min(minY(), r.minY());
    double x1 = std::max(maxX(), r.maxX());
    double y1 = std::max(maxY(), r.maxY());
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect Rect::insetBy(double dx, double dy) const {
    Rect s = standardized();
    return {s.origin.x + dx, s.origin.y + dy, s.size.width - 2 * dx, s.size.height - 2 * dy};
}

Rect Rect::inset(const EdgeInsets& e) const {
    return {origin.x + e.left, origin.y + e.top, size.width - e.left - e.right,
            size.height - e.top - e.bottom};
}

Rect Rect::offsetBy(double dx, double dy) const {
    return {origin.x + dx, origin.y + dy, size.width, size.height};
}

Rect Rect::integral() const {
    if (isEmpty())
        return *this;
    double x0 = std::floor(minX());
    double y0 = std::floor(minY());
    double x1 = std::ceil(maxX());
    double y1 = std::ceil(maxY());
    return {x0, y0, x1 - x0, y1 - y0};
}

AffineTransform AffineTransform::rotation(double radians) {
    double s = std::sin(radians);
    double c = std::cos(radians);
    return {c, s, -s, c, 0, 0};
}

AffineTransform AffineTransform::concat(const AffineTransform& m) const {
    return {a * m.a + b * m.c, a * m.b + b * m.d,          c * m.a + d * m.c,
            c * m.b + d * m.d, tx * m.a + ty * m.c + m.tx, tx * m.b + ty * m.d + m.ty};
}

AffineTransform AffineTransform::inverted() const {
    double det = a * d - b * c;
    if (det == 0)
        return identity();
    return {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
}

Rect AffineTransform::apply(const Rect& r) const {
    Rect s = r.standardized();
    Point p[4] = {apply(Point{s.minX(), s.minY()}), apply(Point{s.maxX(), s.minY()}),
                  apply(Point{s.minX(), s.maxY()}), apply(Point{s.maxX(), s.maxY()})};
    double x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (const Point& q : p) {
        x0 = std::min(x0, q.x);
        x1 = std::max(x1, q.x);
        y0 = std::min(y0, q.y);
        y1 = std::max(y1, q.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

AffineTransform AffineTransform::interpolate(const AffineTransform& f, const AffineTransform& t,
                                             double k) {
    // Through scale, rotation and translation rather than entry by entry, so
    // that a half turn passes through the quarter turn instead of through a
    // collapsed matrix.
    struct Parts {
        double sx, sy, angle, tx, ty;
    };
    auto split = [](const AffineTransform& m) {
        double sx = std::hypot(m.a, m.b);
        double det = m.a * m.d - m.b * m.c;
        double angle = std::atan2(m.b, m.a);
        return Parts{sx, sx == 0 ? std::hypot(m.c, m.d) : det / sx, angle, m.tx, m.ty};
    };
    auto mix = [k](double x, double y) { return x + (y - x) * k; };
    Parts p = split(f);
    Parts q = split(t);
    AffineTransform r =
        scale(mix(p.sx, q.sx), mix(p.sy, q.sy)).concat(rotation(mix(p.angle, q.angle)));
    r.tx = mix(p.tx, q.tx);
    r.ty = mix(p.ty, q.ty);
    return r;
}

std::ostream& operator<<(std::ostream& os, const Point& p) {
    return os << "{" << p.x << ", " << p.y << "}";
}
std::ostream& operator<<(std::ostream& os, const Size& s) {
    return os << "{" << s.width << ", " << s.height << "}";
}
std::ostream& operator<<(std::ostream& os, const Rect& r) {
    return os << "{" << r.origin << ", " << r.size << "}";
}
std::ostream& operator<<(std::ostream& os, const EdgeInsets& e) {
    return os << "{" << e.top << ", " << e.left << ", " << e.bottom << ", " << e.right << "}";
}

}  // namespace ui
