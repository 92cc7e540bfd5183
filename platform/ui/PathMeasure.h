#pragma once
// Walking a path by length: its total length, the point at a distance along
// it, and the part of it up to a fraction of its length (the stroke end of a
// shape that draws itself). Lines and arcs are measured exactly; a curve is
// taken as a chain of short lines.

#include <vector>

#include "platform/ui/Geometry.h"
#include "platform/ui/Path.h"

namespace ui {

class PathMeasure {
  public:
    explicit PathMeasure(const Path& path);

    double length() const { return length_; }
    // The point at `distance` from the start, clamped to the path; the
    // origin for an empty path.
    Point pointAt(double distance) const;
    // The path cut after `fraction` (0..1) of its length.
    Path trimmed(double fraction) const;

  private:
    struct Piece {
        Path::Element element;  // Line (from `from`) or Arc
        Point from;
        double length = 0;
        bool startsSubpath = false;
    };
    std::vector<Piece> pieces_;
    double length_ = 0;
};

}  // namespace ui
