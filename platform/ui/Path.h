#pragma once
// An outline to fill or stroke: sub-paths of straight lines, circular arcs
// and cubic curves, each optionally closed. Coordinates are points in the
// user space of the context that draws it (y downwards), so an arc that runs
// clockwise on screen goes from a smaller angle to a larger one.

#include <vector>

#include "platform/ui/Geometry.h"

namespace ui {

class Path {
  public:
    enum class Verb { Move, Line, Arc, Curve, Close };

    struct Element {
        Verb verb = Verb::Move;
        // Move, Line: points[0]. Curve: two controls, then the end point.
        // Arc: points[0] is the centre.
        Point points[3];
        double radius = 0;
        double startAngle = 0;  // radians, from the +x axis towards +y
        double endAngle = 0;
        bool clockwise = true;
    };

    void moveTo(Point p);
    // Without a current point it starts a sub-path at `p`, as moveTo would.
    void lineTo(Point p);
    // A circular arc; from the current point a straight line joins its start.
    void addArc(Point center, double radius, double startAngle, double endAngle,
                bool clockwise = true);
    void curveTo(Point control1, Point control2, Point end);
    // Joins the current point back to the sub-path's start.
    void close();

    // Whole shapes, each its own closed sub-path.
    void addRect(const Rect& rect);
    void addEllipse(const Rect& rect);

    bool isEmpty() const { return elements_.empty(); }
    const std::vector<Element>& elements() const { return elements_; }
    bool hasCurrentPoint() const { return hasCurrent_; }
    Point currentPoint() const { return current_; }
    // The rectangle around every point and arc the path visits (curves by
    // their control points); empty for an empty path.
    Rect bounds() const;

    friend bool operator==(const Path& a, const Path& b);

  private:
    std::vector<Element> elements_;
    Point current_;
    Point subpathStart_;
    bool hasCurrent_ = false;
};

bool operator==(const Path::Element& a, const Path::Element& b);

}  // namespace ui
