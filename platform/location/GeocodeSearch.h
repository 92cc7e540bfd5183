#pragma once
// The map package's geocode search, reverse direction only: a coordinate in
// the map's system to an address text. The answer comes later, on the main
// queue, to the search's delegate: error code 0 with the result, any other
// code for a failure. What answers is the process's ReverseGeocoder: on this
// machine a table of named places (within a kilometre of a place its name,
// else the coordinate written out), so a request is always answered.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/location/Coordinate.h"

namespace location {

inline constexpr int kGeocodeNoError = 0;
inline constexpr int kGeocodeNotFound = 4;

struct ReverseGeoCodeOption {
    Coordinate2D reverseGeoPoint;
};

struct ReverseGeoCodeResult {
    Coordinate2D location;
    std::string address;
};

class ReverseGeocoder {
  public:
    using Answer = std::function<void(const ReverseGeoCodeResult& result, int errorCode)>;
    virtual ~ReverseGeocoder() = default;
    // False when the request could not be sent; `answer` is then never called.
    virtual bool reverse(const Coordinate2D& coordinate, Answer answer) = 0;

    static std::shared_ptr<ReverseGeocoder> shared();
    // Null puts the table of places back.
    static void setShared(std::shared_ptr<ReverseGeocoder> geocoder);
};

// The stand-in: a small table of named places; answers on the main queue.
class PlaceTableGeocoder : public ReverseGeocoder {
  public:
    struct Place {
        Coordinate2D coordinate;
        std::string name;
    };
    static const std::vector<Place>& places();
    // The place name within `radiusMetres`, else the coordinate as
    // "latitude, longitude" with six decimals.
    static std::string addressFor(const Coordinate2D& c, double radiusMetres = 1000);

    bool reverse(const Coordinate2D& coordinate, Answer answer) override;
};

class GeocodeSearch;

class GeocodeSearchDelegate {
  public:
    virtual ~GeocodeSearchDelegate() = default;
    virtual void onGetReverseGeoCodeResult(GeocodeSearch& search, const ReverseGeoCodeResult& result,
                                           int errorCode) = 0;
};

class GeocodeSearch : public std::enable_shared_from_this<GeocodeSearch> {
  public:
    static std::shared_ptr<GeocodeSearch> create();

    void setDelegate(std::weak_ptr<GeocodeSearchDelegate> delegate) { delegate_ = std::move(delegate); }
    void clearDelegate() { delegate_.reset(); }
    // Whether the request was sent. An invalid coordinate is not sent.
    bool reverseGeoCode(const ReverseGeoCodeOption& option);

  private:
    GeocodeSearch() = default;
    std::weak_ptr<GeocodeSearchDelegate> delegate_;
};

// Distance on the sphere, in metres.
double distanceMetres(const Coordinate2D& a, const Coordinate2D& b);

}  // namespace location
