/*
 * Finds the nearest entry of a fixed place table for a coordinate and hands its name to a delegate
 * later, on the main queue. GeocodeSearch::reverseGeoCode refuses invalid coordinates, then passes
 * the request to the process-wide ReverseGeocoder; the table geocoder works out the text at once
 * and posts only the callback. The shared geocoder is made on first use and sits behind a mutex,
 * which is released before a request runs.
 */
#include "platform/location/GeocodeSearch.h"

#include <cmath>
#include <cstdio>
#include <mutex>

#include "platform/foundation/DispatchQueue.h"

namespace location {

namespace {

std::mutex& sharedMutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<ReverseGeocoder>& sharedSlot() {
    static std::shared_ptr<ReverseGeocoder> geocoder;
    return geocoder;
}

}  // namespace

double distanceMetres(const Coordinate2D& a, const Coordinate2D& b) {
    constexpr double kRadius = 6371000.0;
    constexpr double kRad = 3.14159265358979324 / 180.0;
    const double dLat = (b.latitude - a.latitude) * kRad;
    const double dLon = (b.longitude - a.longitude) * kRad;
    const double h = std::sin(dLat / 2) * std::sin(dLat / 2) +
                     std::cos(a.latitude * kRad) * std::cos(b.latitude * kRad) *
                         std::sin(dLon / 2) * std::sin(dLon / 2);
    // Rounding can lift the root slightly above 1 for nearly opposite points, and asin would then
    // give NaN.
    return 2 * kRadius * std::asin(std::min(1.0, std::sqrt(h)));
}

std::shared_ptr<ReverseGeocoder> ReverseGeocoder::shared() {
    std::lock_guard lock(sharedMutex());
    auto& slot = sharedSlot();
    if (!slot)
        slot = std::make_shared<PlaceTableGeocoder>();
    return slot;
}

void ReverseGeocoder::setShared(std::shared_ptr<ReverseGeocoder> geocoder) {
    std::lock_guard lock(sharedMutex());
    sharedSlot() = std::move(geocoder);
}

const std::vector<PlaceTableGeocoder::Place>& PlaceTableGeocoder::places() {
    // In the map's system, as the map's readings arrive.
    static const std::vector<Place> table = {
        {{39.915119, 116.403963}, "北京市东城区天安门广场"},
        {{39.922705, 116.397827}, "北京市东城区景山前街4号故宫博物院"},
        {{39.998450, 116.326960}, "北京市海淀区颐和园路5号北京大学"},
        {{31.245105, 121.496278}, "上海市黄浦区中山东一路外滩"},
        {{31.245414, 121.506379}, "上海市浦东新区世纪大道1号东方明珠"},
        {{22.543099, 114.057868}, "广东省深圳市福田区深南大道"},
        {{23.135336, 113.270770}, "广东省广州市越秀区中山五路"},
        {{30.259244, 120.219375}, "浙江省杭州市西湖区西湖"},
    };
    return table;
}

std::string PlaceTableGeocoder::addressFor(const Coordinate2D& c, double radiusMetres) {
    const Place* nearest = nullptr;
    // The radius doubles as the starting best, so a place exactly on it still counts, and on a tie
    // the later entry wins.
    double best = radiusMetres;
    for (const Place& place : places()) {
        const double d = distanceMetres(c, place.coordinate);
        if (d <= best) {
            best = d;
            nearest = &place;
        }
    }
    if (nearest)
        return nearest->name;
    char text[64];
    std::snprintf(text, sizeof text, "%f, %f", c.latitude, c.longitude);
    return text;
}

bool PlaceTableGeocoder::reverse(const Coordinate2D& coordinate, Answer answer) {
    ReverseGeoCodeResult result{coordinate, addressFor(coordinate)};
    foundation::DispatchQueue::main()->async(
        [answer = std::move(answer), result] { answer(result, kGeocodeNoError); });
    return true;
}

std::shared_ptr<GeocodeSearch> GeocodeSearch::create() {
    // The constructor is private, so make_shared cannot reach it; shared ownership is what gives
    // weak_from_this() something to refer to.
    return std::shared_ptr<GeocodeSearch>(new GeocodeSearch());
}

bool GeocodeSearch::reverseGeoCode(const ReverseGeoCodeOption& option) {
    if (!isValidCoordinate(option.reverseGeoPoint))
        return false;
    // Held weakly, so a pending request does not keep the search alive and its answer is dropped
    // once the search is gone. The delegate is looked up when the answer arrives, so one set after
    // the request still hears it.
    std::weak_ptr<GeocodeSearch> weak = weak_from_this();
    return ReverseGeocoder::shared()->reverse(
        option.reverseGeoPoint, [weak](const ReverseGeoCodeResult& result, int errorCode) {
            auto self = weak.lock();
            if (!self)
                return;
            if (auto d = self->delegate_.lock())
                d->onGetReverseGeoCodeResult(*self, result, errorCode);
        });
}

}  // namespace location
