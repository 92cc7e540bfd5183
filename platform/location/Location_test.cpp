// The location port, the coordinate conversion, the place-table geocoder and
// the map view's projection, annotations and picture.

#include <gtest/gtest.h>

#include <cmath>

#include "platform/location/CoordinateConversion.h"
#include "platform/location/GeocodeSearch.h"
#include "platform/location/LocationManager.h"
#include "platform/location/MapView.h"
#include "platform/render/PangoTextMeasurer.h"
#include "platform/render/testing/Snapshot.h"
#include "platform/ui/testing/UiTestEnvironment.h"

namespace location {
namespace {

// Keeps what it hears in order of arrival, so the tests can check by the counts that something did
// not arrive. hadOld runs parallel to readings: entry i tells whether reading i came with a
// previous one.
class Recorder : public LocationManagerDelegate, public GeocodeSearchDelegate {
  public:
    void didUpdateToLocation(LocationManager&, const Location& newLocation,
                             const std::optional<Location>& old) override {
        readings.push_back(newLocation);
        hadOld.push_back(old.has_value());
    }
    void didFailWithError(LocationManager&, const std::optional<LocationError>& error) override {
        errors.push_back(error);
    }
    void onGetReverseGeoCodeResult(GeocodeSearch&, const ReverseGeoCodeResult& result, int code) override {
        answers.emplace_back(result, code);
    }
    std::vector<Location> readings;
    std::vector<bool> hadOld;
    std::vector<std::optional<LocationError>> errors;
    std::vector<std::pair<ReverseGeoCodeResult, int>> answers;
};

TEST(CoordinateConversion, DeviceReadingInBeijingMovesIntoTheMapSystemAndDecodes) {
    // A receiver's reading in Beijing lies some 700 m off in the map's
    // system: the national offset (about 39.9101, 116.4037) plus the map's own.
    const auto encoded = coordinateConvert({39.908722, 116.397499}, kCoordinateFromDevice);
    const Coordinate2D map = decodeEncodedCoordinate(encoded);
    EXPECT_NEAR(map.latitude, 39.9164, 0.0005);
    EXPECT_NEAR(map.longitude, 116.4101, 0.0005);
    // The expected point lies about 540 m from the table's Tiananmen entry, inside the default
    // radius of 1000 m, and about 1.3 km from the Palace Museum entry.
    EXPECT_EQ(PlaceTableGeocoder::addressFor(map), "北京市东城区天安门广场");
    EXPECT_GT(distanceMetres(map, {39.908722, 116.397499}), 300);
}

TEST(CoordinateConversion, OutsideChinaOnlyTheMapOffsetApplies) {
    const Coordinate2D paris{48.8566, 2.3522};
    const Coordinate2D map = decodeEncodedCoordinate(coordinateConvert(paris, kCoordinateFromDevice));
    // Only an upper bound is checked: the map system's own shift still moves the point, so it need
    // not come back unchanged.
    EXPECT_LT(distanceMetres(map, paris), 1200);
}

TEST(CoordinateConversion, BrokenPairsDecodeToZero) {
    for (const EncodedCoordinate& bad : std::vector<EncodedCoordinate>{
             {"", ""}, {"!!", "MQ=="}, {"bm90IGEgbnVtYmVy", "MQ=="}, {"MQ==", "MS4yeA=="}}) {
        // Both fields are compared, so a pair with one unusable half must not let the other half
        // through.
        EXPECT_EQ(decodeEncodedCoordinate(bad), (Coordinate2D{})) << bad.x << " " << bad.y;
    }
}

TEST(PlaceTableGeocoder, NamesKnownPlacesAndWritesOutTheRest) {
    // About 15 m from the table's entry, so the name is used.
    EXPECT_EQ(PlaceTableGeocoder::addressFor({39.9152, 116.4041}), "北京市东城区天安门广场");
    // The nearest entry is about 1.7 km away, beyond the default radius, so the numbers are
    // written out with the six decimals of %f.
    EXPECT_EQ(PlaceTableGeocoder::addressFor({39.9, 116.4}), "39.900000, 116.400000");
    EXPECT_EQ(PlaceTableGeocoder::addressFor({-33.8568, 151.2153}), "-33.856800, 151.215300");
}

TEST(GeocodeSearch, AnswersOnTheMainQueueAndNotAfterTheSearchWent) {
    ui::testing::UiTestEnvironment env;
    auto recorder = std::make_shared<Recorder>();
    auto search = GeocodeSearch::create();
    search->setDelegate(recorder);
    ASSERT_TRUE(search->reverseGeoCode({{31.2451, 121.4963}}));
    // Nothing may arrive before the main queue runs, even though the table geocoder already has
    // its text.
    EXPECT_TRUE(recorder->answers.empty());
    env.runMain();
    ASSERT_EQ(recorder->answers.size(), 1u);
    EXPECT_EQ(recorder->answers[0].second, kGeocodeNoError);
    // Two entries are in range here, this one a few metres away and the tower across the river at
    // about 960 m, so the check also shows that the nearest wins.
    EXPECT_EQ(recorder->answers[0].first.address, "上海市黄浦区中山东一路外滩");

    // NaN is refused at the call itself, so no answer is queued for it.
    EXPECT_FALSE(search->reverseGeoCode({{NAN, 1}}));
    ASSERT_TRUE(search->reverseGeoCode({{10, 10}}));
    // The request was accepted and its answer is waiting, but the search is released before the
    // queue runs. The callback can no longer lock its weak pointer, and the count stays at 1.
    search.reset();
    env.runMain();
    EXPECT_EQ(recorder->answers.size(), 1u);
}

TEST(LocationManager, ConfiguredSourceReportsOnStartAndOnItsIntervalUntilStopped) {
    ui::testing::UiTestEnvironment env;
    // Installed before the start, because the manager looks up the shared source at that moment.
    LocationSource::setShared(std::make_shared<ConfiguredLocationSource>(
        Coordinate2D{31.2, 121.5}, std::chrono::seconds(10)));
    auto recorder = std::make_shared<Recorder>();
    auto manager = LocationManager::create();
    manager->setDelegate(recorder);
    manager->startUpdatingLocation();
    env.runMain();
    ASSERT_EQ(recorder->readings.size(), 1u);
    EXPECT_EQ(recorder->readings[0].coordinate, (Coordinate2D{31.2, 121.5}));
    EXPECT_FALSE(recorder->hadOld[0]);
    // One full interval, so exactly one timed reading joins the one from the start, and it now has
    // a predecessor.
    env.advance(10);
    ASSERT_EQ(recorder->readings.size(), 2u);
    EXPECT_TRUE(recorder->hadOld[1]);
    EXPECT_EQ(recorder->readings[1].timestamp - recorder->readings[0].timestamp,
              std::chrono::seconds(10));
    manager->stopUpdatingLocation();
    // Three more intervals pass; a timer left running would have raised the count.
    env.advance(30);
    EXPECT_EQ(recorder->readings.size(), 2u);
    // The slot belongs to the whole process, so it is emptied to keep this source out of later
    // tests.
    LocationSource::setShared(nullptr);
}

TEST(LocationManager, ScriptedReadingsAndErrorsReachOnlyUpdatingManagers) {
    ui::testing::UiTestEnvironment env;
    auto source = std::make_shared<ScriptedLocationSource>();
    LocationSource::setShared(source);
    auto recorder = std::make_shared<Recorder>();
    auto manager = LocationManager::create();
    manager->setDelegate(recorder);
    // The manager is not registered with the source yet, so this reading has nobody to go to. The
    // scripted source calls managers directly, which is why the test never runs the main queue.
    source->deliver(Coordinate2D{1, 2});
    EXPECT_TRUE(recorder->readings.empty());
    manager->startUpdatingLocation();
    source->deliver(Coordinate2D{1, 2});
    source->fail(LocationError{1, "denied"});
    // An absent error still counts as a failure and reaches the delegate as an empty optional.
    source->fail(std::nullopt);
    EXPECT_EQ(recorder->readings.size(), 1u);
    ASSERT_EQ(recorder->errors.size(), 2u);
    EXPECT_EQ(recorder->errors[0]->message, "denied");
    EXPECT_FALSE(recorder->errors[1].has_value());
    source->setAuthorizationStatus(AuthorizationStatus::Denied);
    // Recorder does not override the status callback, so the change is checked through the static
    // query, which asks the shared source.
    EXPECT_EQ(LocationManager::authorizationStatus(), AuthorizationStatus::Denied);
    manager->stopUpdatingLocation();
    EXPECT_EQ(source->updatingCount(), 0);
    LocationSource::setShared(nullptr);
}

TEST(MapView, ProjectsAroundTheCentreAndPlacesPinsWithTheirOffset) {
    ui::testing::UiTestEnvironment env;
    auto map = std::make_shared<MapView>(ui::Rect{0, 0, 320, 480});
    map->setZoomLevel(16);
    map->setCenterCoordinate({39.915, 116.404});
    // The centre coordinate must fall in the middle of the 320 by 480 view, at (160, 240).
    const ui::Point centre = map->pointForCoordinate({39.915, 116.404});
    EXPECT_NEAR(centre.x, 160, 1e-6);
    EXPECT_NEAR(centre.y, 240, 1e-6);
    // North is up, east is right; the round trip holds.
    EXPECT_LT(map->pointForCoordinate({39.916, 116.404}).y, 240);
    EXPECT_GT(map->pointForCoordinate({39.915, 116.405}).x, 160);
    // Starts from a point away from the centre, so both directions of the projection have to agree
    // on scale and on sign.
    const Coordinate2D back = map->coordinateForPoint({10, 30});
    const ui::Point again = map->pointForCoordinate(back);
    EXPECT_NEAR(again.x, 10, 1e-6);
    EXPECT_NEAR(again.y, 30, 1e-6);

    auto pin = std::make_shared<PointAnnotation>();
    pin->coordinate = {39.915, 116.404};
    pin->title = "天安门";
    map->addAnnotation(pin);
    auto* view = map->viewForAnnotation(pin.get());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->center(), (ui::Point{160, 240}));
    // Moving the view's centre up by half its height h puts it at 240 - h/2, so the lower edge
    // comes to rest on the coordinate at 240.
    view->setCenterOffset({0, -view->frame().height() / 2});
    map->setCenterCoordinate({39.915, 116.404});
    EXPECT_EQ(view->frame().maxY(), 240);

    // Removed views wait for reuse under their identifier.
    map->removeAnnotations(map->annotations());
    EXPECT_TRUE(map->annotations().empty());
    // The same view object comes back, not a new one, and taking it empties the store, so the
    // second request finds nothing.
    EXPECT_EQ(map->dequeueReusableAnnotationView("pin").get(), view);
    EXPECT_EQ(map->dequeueReusableAnnotationView("pin"), nullptr);
    // A level beyond the range is cut to the maximum instead of being refused.
    map->setZoomLevel(40);
    EXPECT_EQ(map->zoomLevel(), MapView::kMaxZoom);
}

TEST(MapView, SelectedPinShowsItsTitleInACallout) {
    ui::testing::UiTestEnvironment env;
    // Installed before the callout exists, since its title needs a text measurer; the scope keeps
    // the font to this test.
    ui::ScopedTextMeasurer font(render::PangoTextMeasurer::create().value());
    auto map = std::make_shared<MapView>(ui::Rect{0, 0, 320, 320});
    map->setCenterCoordinate({39.915119, 116.403963});
    auto pin = std::make_shared<PointAnnotation>();
    pin->coordinate = {39.915119, 116.403963};
    pin->title = "北京市东城区天安门广场";
    map->addAnnotation(pin);
    auto* view = map->viewForAnnotation(pin.get());
    view->setCanShowCallout(true);
    // Permission to show a callout does not create one; selecting the pin does.
    EXPECT_EQ(view->calloutView(), nullptr);
    view->setSelected(true);
    ASSERT_NE(view->calloutView(), nullptr);
    // The map is centred on the pin's coordinate, which therefore projects to (160, 160), and the
    // offset sets the pin's lower edge there for the picture.
    view->setCenterOffset({0, -view->frame().height() / 2});
    map->layoutSubviews();
    auto status = render::testing::matchesSnapshot(
        *map, std::filesystem::path(APP_TEST_DATA_DIR) / "snapshots" / "map_view_pin.png", 2);
    EXPECT_TRUE(status) << status.message();
}

}  // namespace
}  // namespace location
