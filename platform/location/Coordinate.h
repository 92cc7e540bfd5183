#pragma once
// A position as latitude and longitude in degrees.

namespace location {

struct Coordinate2D {
    double latitude = 0;
    double longitude = 0;

    bool operator==(const Coordinate2D&) const = default;
};

// Both parts finite and inside their ranges.
bool isValidCoordinate(const Coordinate2D& c);

}  // namespace location
