#pragma once
// The full-screen map of the chat, in two modes chosen by its opener:
// view mode shows a location received in a message (a coordinate and its
// address) with a pin; send mode locates the device, turns the position into
// an address, shows both and offers a send button. Sending posts
// "sendLocationMsg" with the location dictionary as object and this screen as
// sender, so only the chat that opened it acts on it.
//
// While it waits for the first pin the map is hidden behind a waiting view of
// the screen's own. The view is held weakly by every delayed step, so a late
// removal can end only this screen's view and never another one's, and it
// ends by itself after kWaitingTimeout even when no answer ever comes.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/location/GeocodeSearch.h"
#include "platform/location/LocationManager.h"
#include "platform/location/MapView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ViewController.h"

class IMDBAction;
class MySingleton;

inline constexpr const char* kSendLocationMsgNotification = "sendLocationMsg";
inline constexpr const char* kTextCollectionSuccessNotification = "TextCollectionSuccess";

class LocationServiceViewController : public ui::ViewController,
                                      public location::LocationManagerDelegate,
                                      public location::GeocodeSearchDelegate,
                                      public location::MapViewDelegate,
                                      public ui::AlertViewDelegate {
  public:
    static constexpr int kAlertTag = 6698;
    static constexpr double kZoomLevel = 16;
    static constexpr double kReadingInterval = 30;  // seconds between geocoded readings
    static constexpr double kWaitingTimeout = 20;   // seconds
    static constexpr const char* kAnnotationViewID = "annotationViewID";

    struct Dependencies {
        std::function<std::shared_ptr<IMDBAction>()> store;  // default IMDBAction::instance
        MySingleton* app = nullptr;                           // default MySingleton::instance()
        foundation::NotificationCenter* center = nullptr;     // default the default center
        std::function<bool()> hasNetwork;                     // default app's isHaveNetwork
    };

    LocationServiceViewController();
    explicit LocationServiceViewController(Dependencies dependencies);
    ~LocationServiceViewController() override;

    // --- What the opener sets ---
    bool showOtherLocation = false;
    location::Coordinate2D coordinate2D;
    std::string locStr;
    bool selectFromMyCollectionView = false;

    // --- Life ---
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // --- Actions ---
    void sendLocation();
    void sendMyCollectionLocation();
    void showMyLocation();
    void backFirstPageAction();

    // --- Steps ---
    // 1 when an alert had to be shown, else 0.
    int checkLocationAndNetwork();
    void showLocation();
    void showWaitingView();
    void removeWaitingViewHiddenMapView(bool hidden);
    void addressFromCoordinate2D(const location::Coordinate2D& coordinate);
    static bool isValidOldLocation(const std::optional<location::Location>& oldLocation,
                                   const location::Location& newLocation);
    // The dictionary that is posted: coor, long, lat, loc.
    foundation::Json locationDictionary() const;

    // --- Callbacks ---
    void didUpdateToLocation(location::LocationManager& manager, const location::Location& newLocation,
                             const std::optional<location::Location>& oldLocation) override;
    void didFailWithError(location::LocationManager& manager,
                          const std::optional<location::LocationError>& error) override;
    void didChangeAuthorizationStatus(location::LocationManager& manager,
                                      location::AuthorizationStatus status) override;
    void onGetReverseGeoCodeResult(location::GeocodeSearch& search,
                                   const location::ReverseGeoCodeResult& result, int errorCode) override;
    std::shared_ptr<location::AnnotationView> viewForAnnotation(
        location::MapView& map, const std::shared_ptr<location::PointAnnotation>& annotation) override;
    void clickedButtonAtIndex(ui::AlertView& alert, int index) override;

    // --- For tests and the opener ---
    location::MapView* mapView() const { return mapView_.get(); }
    ui::Button* showMyLocationBtn() const { return showMyLocationBtn_.get(); }
    // The waiting view while it shows; null once it ended.
    ui::View* waitingView() const { return waitingView_.lock().get(); }
    const std::optional<location::Location>& currLocation() const { return currLocation_; }
    const std::optional<std::string>& strAddr() const { return strAddr_; }
    location::LocationManager* locationManager() const { return locationManager_.get(); }

  private:
    template <class T>
    std::shared_ptr<T> selfAs() {
        return std::shared_ptr<T>(shared_from_this(), static_cast<T*>(this));
    }
    void placePin(const location::Coordinate2D& at, const std::string& title);
    void makeRightButton();
    void pop();

    Dependencies deps_;
    MySingleton& app_;
    foundation::NotificationCenter& center_;
    std::shared_ptr<location::LocationManager> locationManager_;
    std::shared_ptr<location::MapView> mapView_;
    std::shared_ptr<ui::Button> showMyLocationBtn_;
    std::shared_ptr<location::GeocodeSearch> mapSearch_;
    std::optional<location::Location> currLocation_;
    std::optional<std::string> strAddr_;
    std::weak_ptr<ui::View> waitingView_;
};
