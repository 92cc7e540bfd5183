#pragma once
// The map package's coordinate conversion. Readings from the device are in
// the satellite system (WGS-84); the map draws in its own system ("bd09ll"),
// which the published arithmetic reaches through the national offset system
// (GCJ-02). A conversion gives an encoded pair, which decoding turns back
// into latitude and longitude in the map's system.

#include <string>

#include "platform/location/Coordinate.h"

namespace location {

// Kinds of source coordinate the conversion accepts.
inline constexpr int kCoordinateFromDevice = 0;  // WGS-84, as the device reports
inline constexpr int kCoordinateFromOffset = 1;  // GCJ-02

// The encoded pair: both numbers as base64 text.
struct EncodedCoordinate {
    std::string x;  // longitude
    std::string y;  // latitude
};

// Converts `coordinate` of source kind `kind` into the map's system, encoded.
// An unknown kind or an invalid coordinate is passed through unchanged.
EncodedCoordinate coordinateConvert(const Coordinate2D& coordinate, int kind);
// The decoded pair; {0, 0} when the pair does not decode.
Coordinate2D decodeEncodedCoordinate(const EncodedCoordinate& encoded);

// The steps on their own (outside China the offset is not applied).
Coordinate2D wgs84ToGcj02(const Coordinate2D& c);
Coordinate2D gcj02ToBd09(const Coordinate2D& c);

}  // namespace location
