#include "platform/location/CoordinateConversion.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/foundation/Codecs.h"

namespace location {

namespace {

constexpr double kPi = 3.14159265358979324;
constexpr double kXPi = kPi * 3000.0 / 180.0;
constexpr double kEarthA = 6378245.0;
constexpr double kEe = 0.00669342162296594323;

bool outsideChina(const Coordinate2D& c) {
    return c.longitude < 72.004 || c.longitude > 137.8347 || c.latitude < 0.8293 ||
           c.latitude > 55.8271;
}

double transformLat(double x, double y) {
    double ret = -100.0 + 2.0 * x + 3.0 * y + 0.2 * y * y + 0.1 * x * y + 0.2 * std::sqrt(std::fabs(x));
    ret += (20.0 * std::sin(6.0 * x * kPi) + 20.0 * std::sin(2.0 * x * kPi)) * 2.0 / 3.0;
    ret += (20.0 * std::sin(y * kPi) + 40.0 * std::sin(y / 3.0 * kPi)) * 2.0 / 3.0;
    ret += (160.0 * std::sin(y / 12.0 * kPi) + 320 * std::sin(y * kPi / 30.0)) * 2.0 / 3.0;
    return ret;
}

double transformLon(double x, double y) {
    double ret = 300.0 + x + 2.0 * y + 0.1 * x * x + 0.1 * x * y + 0.1 * std::sqrt(std::fabs(x));
    ret += (20.0 * std::sin(6.0 * x * kPi) + 20.0 * std::sin(2.0 * x * kPi)) * 2.0 / 3.0;
    ret += (20.0 * std::sin(x * kPi) + 40.0 * std::sin(x / 3.0 * kPi)) * 2.0 / 3.0;
    ret += (150.0 * std::sin(x / 12.0 * kPi) + 300.0 * std::sin(x / 30.0 * kPi)) * 2.0 / 3.0;
    return ret;
}

std::string encodeNumber(double value) {
    char text[64];
    const int n = std::snprintf(text, sizeof text, "%.10f", value);
    return foundation::base64Encode(std::string_view(text, n > 0 ? static_cast<std::size_t>(n) : 0));
}

bool decodeNumber(const std::string& encoded, double& value) {
    auto decoded = foundation::base64Decode(encoded);
    if (!decoded || decoded->empty() || decoded->size() > 48)
        return false;
    const char* begin = decoded->data();
    const char* end = begin + decoded->size();
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    return ec == std::errc() && ptr == end && std::isfinite(value);
}

}  // namespace

bool isValidCoordinate(const Coordinate2D& c) {
    return std::isfinite(c.latitude) && std::isfinite(c.longitude) && c.latitude >= -90 &&
           c.latitude <= 90 && c.longitude >= -180 && c.longitude <= 180;
}

Coordinate2D wgs84ToGcj02(const Coordinate2D& c) {
    if (outsideChina(c))
        return c;
    double dLat = transformLat(c.longitude - 105.0, c.latitude - 35.0);
    double dLon = transformLon(c.longitude - 105.0, c.latitude - 35.0);
    const double radLat = c.latitude / 180.0 * kPi;
    double magic = std::sin(radLat);
    magic = 1 - kEe * magic * magic;
    const double sqrtMagic = std::sqrt(magic);
    dLat = (dLat * 180.0) / ((kEarthA * (1 - kEe)) / (magic * sqrtMagic) * kPi);
    dLon = (dLon * 180.0) / (kEarthA / sqrtMagic * std::cos(radLat) * kPi);
    return {c.latitude + dLat, c.longitude + dLon};
}

Coordinate2D gcj02ToBd09(const Coordinate2D& c) {
    const double x = c.longitude;
    const double y = c.latitude;
    const double z = std::sqrt(x * x + y * y) + 0.00002 * std::sin(y * kXPi);
    const double theta = std::atan2(y, x) + 0.000003 * std::cos(x * kXPi);
    return {z * std::sin(theta) + 0.006, z * std::cos(theta) + 0.0065};
}

EncodedCoordinate coordinateConvert(const Coordinate2D& coordinate, int kind) {
    Coordinate2D out = coordinate;
    if (isValidCoordinate(coordinate)) {
        if (kind == kCoordinateFromDevice)
            out = gcj02ToBd09(wgs84ToGcj02(coordinate));
        else if (kind == kCoordinateFromOffset)
            out = gcj02ToBd09(coordinate);
    }
    return {encodeNumber(out.longitude), encodeNumber(out.latitude)};
}

Coordinate2D decodeEncodedCoordinate(const EncodedCoordinate& encoded) {
    Coordinate2D c;
    if (!decodeNumber(encoded.x, c.longitude) || !decodeNumber(encoded.y, c.latitude))
        return {};
    return c;
}

}  // namespace location
