/*
 * Shows a place on a map, either the user's own position to send or collect, or a given one to
 * look at. Each appearance puts up a waiting view, then checks permission and network, and either
 * warns and leaves or starts locating. For the user's own position, a device fix is converted to
 * map coordinates and looked up as an address; the answer places the pin, ends the wait and brings
 * up the button that sends or collects. coordinate2D and strAddr_ carry the result from these
 * callbacks to the actions. Delayed work holds the screen weakly, since it may be closed before
 * that work runs.
 */
#include "chat/screen/location/LocationServiceViewController.h"

#include <cstdio>

#include "app/MySingleton.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/Text.h"
#include "platform/location/CoordinateConversion.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Alive.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "store/messages/IMDBAction.h"
#include "ui/controls/NavigationBarStyle.h"

namespace {

// Goes out with the coordinates so that a receiver knows how to read them; it must match the
// system that didUpdateToLocation converts into.
constexpr const char* kMapCoordinateSystem = "bd09ll";
constexpr const char* kRestrictedMessage = "您没有权限访问您的定位服务，请检查您的设备设置!";
constexpr const char* kDeniedMessage = "请开启您的定位服务!";
constexpr const char* kNoNetworkMessage = "请确认您的手机是否联网!";
constexpr const char* kLocationErrorHint = "定位错误";

// %f writes six digits after the point, so 39.9 becomes "39.900000" and coordinates have one fixed
// text form.
std::string sixDecimals(double value) {
    char text[48];
    std::snprintf(text, sizeof text, "%f", value);
    return text;
}

ui::Image picture(const char* name) { return media::ImageResources::shared().imageNamed(name); }

// The screen's own blocking waiting view: a veil over the map with a spinner
// and a text.
std::shared_ptr<ui::View> makeWaitingView(const ui::Rect& bounds, const std::string& text) {
    auto veil = std::make_shared<ui::View>(bounds);
    veil->setBackgroundColor(ui::Color::rgb255(236, 236, 236));
    veil->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    auto box = std::make_shared<ui::View>(
        ui::Rect{(bounds.width() - 120) / 2, (bounds.height() - 100) / 2, 120, 100});
    box->setBackgroundColor(ui::Color::white(0, 0.7));
    box->setCornerRadius(8);
    auto spinner = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::White);
    spinner->setCenter({60, 38});
    spinner->startAnimating();
    box->addSubview(spinner);
    auto label = std::make_shared<ui::Label>(ui::Rect{0, 62, 120, 24});
    label->setText(text);
    label->setFont(ui::Font::system(14));
    label->setTextColor(ui::Color::white());
    label->setTextAlignment(ui::TextAlignment::Center);
    box->addSubview(label);
    veil->addSubview(box);
    return veil;
}

}  // namespace

LocationServiceViewController::LocationServiceViewController()
    : LocationServiceViewController(Dependencies{}) {}

LocationServiceViewController::LocationServiceViewController(Dependencies dependencies)
    : deps_(std::move(dependencies)),
      app_(deps_.app ? *deps_.app : MySingleton::instance()),
      center_(deps_.center ? *deps_.center : foundation::NotificationCenter::defaultCenter()) {
    // The defaults are functions, so the store and the network state are looked up when they are
    // needed and not when the screen is created.
    if (!deps_.store)
        deps_.store = [] { return IMDBAction::instance(); };
    if (!deps_.hasNetwork)
        deps_.hasNetwork = [this] { return app_.isHaveNetwork(); };
    setHidesBottomBarWhenPushed(true);
    setExtendsUnderTopBar(false);
}

// The manager, map and search are told to drop their delegate before this object goes. Each is
// checked first because a screen that was never shown has not created them.
LocationServiceViewController::~LocationServiceViewController() {
    if (locationManager_) {
        locationManager_->stopUpdatingLocation();
        locationManager_->clearDelegate();
    }
    if (mapView_)
        mapView_->clearDelegate();
    if (mapSearch_)
        mapSearch_->clearDelegate();
}

void LocationServiceViewController::loadView() {
    ui::ViewController::loadView();
    const ui::Rect b = view()->bounds();
    view()->setBackgroundColor(ui::Color::rgb255(236, 236, 236));
    mapView_ = std::make_shared<location::MapView>(b);
    mapView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    view()->addSubview(mapView_);
    showMyLocationBtn_ = std::make_shared<ui::Button>(ui::Rect{10, b.height() - 60, 40, 40});
    showMyLocationBtn_->setAutoresizingMask(ui::Autoresizing::FlexibleTopMargin);
    showMyLocationBtn_->setBackgroundColor(ui::Color::white(1, 0.9));
    showMyLocationBtn_->setCornerRadius(6);
    showMyLocationBtn_->setTitle("◎");
    showMyLocationBtn_->setTitleColor(ui::Color::rgb255(60, 140, 220));
    const auto alive = ui::alive(this);
    showMyLocationBtn_->addAction(ui::ControlEvent::TouchUpInside,
                                  alive.bind([](LocationServiceViewController& self, ui::Control&) {
                                      self.showMyLocation();
                                  }));
    // The button is a child of the map, so it is hidden along with the map during the wait.
    mapView_->addSubview(showMyLocationBtn_);
}

void LocationServiceViewController::viewDidLoad() {
    setTitle(foundation::localizedString("位置"));
    if (auto* nav = navigationController(); nav && nav->navigationBar())
        navstyle::setNavigationBGImage(*nav->navigationBar());
    const auto alive = ui::alive(this);
    navstyle::setLeftBarButtonItem(
        navigationItem(), "RPW_back.png", "RPW_back_press.png",
        alive.bind([](LocationServiceViewController& self) { self.backFirstPageAction(); }), 20,
        20);
    // The manager is only set up here. Updates begin in viewWillAppear, after the permission and
    // network checks, and stop whenever the screen disappears.
    locationManager_ = location::LocationManager::create();
    locationManager_->requestWhenInUseAuthorization();
    locationManager_->setDelegate(selfAs<location::LocationManagerDelegate>());
    locationManager_->setDistanceFilter(-1);
    locationManager_->setDesiredAccuracyBest();
}

void LocationServiceViewController::viewWillAppear(bool animated) {
    (void)animated;
    showWaitingView();
    const auto alive = ui::alive(this);
    // The rest waits for a later turn of the main queue, with the waiting view already in place.
    // By then the screen may be gone, in which case the bound call does nothing.
    foundation::DispatchQueue::main()->async(alive.bind([](LocationServiceViewController& self) {
        if (!self.mapView_)
            return;
        self.mapView_->setDelegate(self.selfAs<location::MapViewDelegate>());
        self.mapSearch_ = location::GeocodeSearch::create();
        self.mapSearch_->setDelegate(self.selfAs<location::GeocodeSearchDelegate>());
        // 1 means that an alert is up: no locating starts, the map stays hidden, and the alert's
        // button closes the screen.
        if (self.checkLocationAndNetwork() == 1) {
            self.removeWaitingViewHiddenMapView(true);
            return;
        }
        // A given place needs no device position. Starting updates for it would let the next fix
        // overwrite coordinate2D.
        if (!self.showOtherLocation)
            self.locationManager_->startUpdatingLocation();
        self.mapView_->setZoomLevel(kZoomLevel);
        self.showLocation();
    }));
}

void LocationServiceViewController::viewWillDisappear(bool animated) {
    (void)animated;
    // Updates stop even when another screen only covers this one; viewWillAppear starts them again
    // on return.
    if (locationManager_)
        locationManager_->stopUpdatingLocation();
}

void LocationServiceViewController::viewDidDisappear(bool animated) {
    (void)animated;
    // Still in the navigation stack and merely covered by another screen: the delegates stay, so
    // answers on their way are still received.
    if (!isMovingFromParentViewController() && navigationController())
        return;
    // Gone for good: the map and the search no longer call back.
    if (mapView_)
        mapView_->clearDelegate();
    if (mapSearch_)
        mapSearch_->clearDelegate();
}

// --- Steps ---

int LocationServiceViewController::checkLocationAndNetwork() {
    std::string message;
    switch (location::LocationManager::authorizationStatus()) {
        case location::AuthorizationStatus::Restricted:
            message = foundation::localizedString(kRestrictedMessage);
            break;
        case location::AuthorizationStatus::Denied:
            message = foundation::localizedString(kDeniedMessage);
            break;
        default:
            if (!deps_.hasNetwork())
                message = kNoNetworkMessage;
            break;
    }
    if (message.empty())
        return 0;
    auto alert = std::make_shared<ui::AlertView>(foundation::localizedString("Hint"), message,
                                                 selfAs<ui::AlertViewDelegate>(),
                                                 foundation::localizedString("Yes"));
    // The tag is how clickedButtonAtIndex recognises this alert and closes the screen for it.
    alert->setTag(kAlertTag);
    alert->show();
    return 1;
}

void LocationServiceViewController::clickedButtonAtIndex(ui::AlertView& alert, int index) {
    (void)index;
    // The button index does not matter: an answer to this alert in whatever form leaves the
    // screen.
    if (alert.tag() == kAlertTag)
        pop();
}

void LocationServiceViewController::showLocation() {
    // For the user's own position there is nothing to show yet; didUpdateToLocation takes over
    // when a fix arrives.
    if (!showOtherLocation)
        return;
    mapView_->setCenterCoordinate(coordinate2D, true);
    // A title of two or more UTF-16 units is used as it stands and the wait ends at once. With an
    // empty or one-unit title the address is looked up instead, and onGetReverseGeoCodeResult
    // places the pin and ends the wait.
    if (foundation::utf16Length(locStr) >= 2) {
        placePin(coordinate2D, locStr);
        removeWaitingViewHiddenMapView(false);
    } else {
        addressFromCoordinate2D(coordinate2D);
    }
}

void LocationServiceViewController::showWaitingView() {
    // A waiting view left from an earlier appearance is taken away first, so two never lie on top
    // of each other.
    if (auto old = waitingView_.lock())
        old->removeFromSuperview();
    auto veil = makeWaitingView(view()->bounds(), foundation::localizedString("请稍候..."));
    view()->addSubview(veil);
    // The view tree keeps the veil alive; this member only refers to it, so removing it from its
    // parent is enough to end it.
    waitingView_ = veil;
    if (mapView_)
        mapView_->setHidden(true);
    // No answer at all (a request that was never sent, a silent receiver):
    // the wait ends anyway and the map shows what it has.
    std::weak_ptr<ui::View> weakVeil = veil;
    const auto alive = ui::alive(this);
    foundation::DispatchQueue::main()->asyncAfter(
        std::chrono::duration_cast<foundation::Clock::Duration>(
            std::chrono::duration<double>(kWaitingTimeout)),
        [alive, weakVeil] {
            auto shown = weakVeil.lock();
            // The wait has already ended, so the timeout must not touch the map: after a failure
            // it was hidden on purpose, and showing it here would undo that.
            if (!shown || !shown->superview())
                return;
            shown->removeFromSuperview();
            if (auto self = alive.lock(); self && self->mapView_)
                self->mapView_->setHidden(false);
        });
}

// Ends the wait one second from now and leaves the map hidden or shown as asked: true after a
// failed check or a location error, false once there is a pin to see.
void LocationServiceViewController::removeWaitingViewHiddenMapView(bool hidden) {
    if (mapView_ && showMyLocationBtn_)
        mapView_->bringSubviewToFront(showMyLocationBtn_.get());
    // Only the waiting view shown now is ended, whatever shows a second later.
    std::weak_ptr<ui::View> weakVeil = waitingView_;
    const auto alive = ui::alive(this);
    foundation::DispatchQueue::main()->asyncAfter(
        std::chrono::seconds(1), [alive, weakVeil, hidden] {
            if (auto shown = weakVeil.lock())
                shown->removeFromSuperview();
            // This runs even if the veil is gone already, so the map ends in the requested state
            // whichever way the wait was ended.
            if (auto self = alive.lock(); self && self->mapView_)
                self->mapView_->setHidden(hidden);
        });
}

void LocationServiceViewController::addressFromCoordinate2D(const location::Coordinate2D& coordinate) {
    // The search exists only after viewWillAppear's queued step has run; a request before that is
    // dropped.
    if (!mapSearch_)
        return;
    mapSearch_->reverseGeoCode({coordinate});
}

// Tells whether a new fix is worth another address lookup: yes for the first one, then only when
// more than 30 seconds lie between the two. With the last lookup at 0 s, a fix at 30 s is refused
// and one at 31 s accepted.
bool LocationServiceViewController::isValidOldLocation(const std::optional<location::Location>& oldLocation,
                                                       const location::Location& newLocation) {
    if (!oldLocation)
        return true;
    return oldLocation->timestamp + std::chrono::seconds(30) < newLocation.timestamp;
}

// Coordinates travel as text. The address is empty until a lookup has succeeded, so the key is
// present either way.
foundation::Json LocationServiceViewController::locationDictionary() const {
    return foundation::Json{{"coor", kMapCoordinateSystem},
                            {"long", sixDecimals(coordinate2D.longitude)},
                            {"lat", sixDecimals(coordinate2D.latitude)},
                            {"loc", strAddr_.value_or("")}};
}

void LocationServiceViewController::placePin(const location::Coordinate2D& at, const std::string& title) {
    // Whatever was on the map goes first, so it shows one pin at a time however many lookups are
    // answered.
    mapView_->removeAnnotations(mapView_->annotations());
    mapView_->removeOverlays(mapView_->overlays());
    auto pin = std::make_shared<location::PointAnnotation>();
    pin->coordinate = at;
    pin->title = title;
    mapView_->addAnnotation(pin);
}

// --- Actions ---

void LocationServiceViewController::sendLocation() {
    // The notification is posted before the pop, while the screen is still in place to be named as
    // the sender.
    center_.post(kSendLocationMsgNotification, locationDictionary(), nullptr, this);
    pop();
}

void LocationServiceViewController::sendMyCollectionLocation() {
    // The stored record and the notification are filled from this one dictionary, so both carry
    // the same coordinates and address.
    const foundation::Json dic = locationDictionary();
    if (auto db = deps_.store()) {
        const std::string empty;
        db->insertMessageCollectInfoAndMode(
            empty, empty, app_.getUserMobile(), empty, empty, std::string("0"),
            app_.xmppCurrentTime(foundation::Date::now()), std::string("7"), std::string("1"), empty,
            dic["coor"].get<std::string>(), dic["long"].get<std::string>(),
            dic["lat"].get<std::string>(), dic["loc"].get<std::string>(), empty, empty, empty);
    }
    center_.post(kTextCollectionSuccessNotification, dic, nullptr, this);
    pop();
}

// Returns the map to the position already known and looks its address up again; it does not ask
// the device for a new fix. For a given place, coordinate2D is that place.
void LocationServiceViewController::showMyLocation() {
    addressFromCoordinate2D(coordinate2D);
    if (mapView_)
        mapView_->setCenterCoordinate(coordinate2D, true);
}

void LocationServiceViewController::backFirstPageAction() {
    if (auto shown = waitingView_.lock())
        shown->removeFromSuperview();
    pop();
}

void LocationServiceViewController::pop() {
    if (auto* nav = navigationController())
        nav->popViewController(true);
}

void LocationServiceViewController::makeRightButton() {
    // Each successful lookup calls this, so the button made for the first one is kept.
    if (navigationItem().rightBarButtonItem())
        return;
    const auto alive = ui::alive(this);
    if (selectFromMyCollectionView) {
        navigationItem().setRightBarButtonItem(std::make_shared<ui::BarButtonItem>(
            foundation::localizedString("收藏"), ui::BarButtonItem::Style::Bordered,
            alive.bind([](LocationServiceViewController& self, ui::BarButtonItem&) {
                self.sendMyCollectionLocation();
            })));
        // The flag is used up once the collect button exists; the check above keeps later lookups
        // from putting a send button in its place.
        selectFromMyCollectionView = false;
        return;
    }
    auto send = std::make_shared<ui::Button>(ui::Rect{0, 0, 45, 30});
    send->setTitle("发送");
    send->setTitleColor(ui::Color::white());
    send->addAction(
        ui::ControlEvent::TouchUpInside,
        alive.bind([](LocationServiceViewController& self, ui::Control&) { self.sendLocation(); }));
    navigationItem().setRightBarButtonItem(std::make_shared<ui::BarButtonItem>(send));
}

// --- Callbacks ---

void LocationServiceViewController::didUpdateToLocation(location::LocationManager& manager,
                                                        const location::Location& newLocation,
                                                        const std::optional<location::Location>& oldLocation) {
    (void)manager;
    (void)oldLocation;
    // The device's coordinates use another system than the map. They are converted and then
    // decoded, and the result is what the map, the address lookup and the sent dictionary all use.
    coordinate2D = location::decodeEncodedCoordinate(
        location::coordinateConvert(newLocation.coordinate, location::kCoordinateFromDevice));
    // Only the first fix moves the map by itself; later ones would pull it away from wherever the
    // user has scrolled.
    if (!currLocation_ && mapView_)
        mapView_->setCenterCoordinate(coordinate2D, true);
    // The comparison uses currLocation_, the last fix that was looked up, and not the previous fix
    // passed in. With fixes one second apart, neighbours would never be 30 seconds apart and the
    // address would never be refreshed. coordinate2D has been updated above in any case.
    if (!isValidOldLocation(currLocation_, newLocation))
        return;
    addressFromCoordinate2D(coordinate2D);
    currLocation_ = newLocation;
}

void LocationServiceViewController::didFailWithError(location::LocationManager& manager,
                                                     const std::optional<location::LocationError>& error) {
    // One error ends the attempt: updates stop, the wait ends with the map hidden, and the hint is
    // shown only if there is an error to speak of and prompts to show it.
    manager.stopUpdatingLocation();
    removeWaitingViewHiddenMapView(true);
    if (error) {
        if (auto prompts = app_.userPrompts())
            prompts->showHint(kLocationErrorHint);
    }
}

void LocationServiceViewController::didChangeAuthorizationStatus(location::LocationManager& manager,
                                                                 location::AuthorizationStatus status) {
    // Asks again as long as the user has not decided; a decision either way needs no action here.
    if (status == location::AuthorizationStatus::NotDetermined)
        manager.requestWhenInUseAuthorization();
}

void LocationServiceViewController::onGetReverseGeoCodeResult(location::GeocodeSearch& search,
                                                               const location::ReverseGeoCodeResult& result,
                                                               int errorCode) {
    (void)search;
    if (!mapView_)
        return;
    // Without an address the place still gets a pin, untitled and at the last known coordinate.
    // The button to send or collect appears only after a successful lookup, and never for a given
    // place.
    if (errorCode != location::kGeocodeNoError) {
        placePin(coordinate2D, "");
    } else {
        strAddr_ = result.address;
        placePin(result.location, result.address);
        if (!showOtherLocation)
            makeRightButton();
    }
    // Success and failure both end the wait here, with the map shown.
    removeWaitingViewHiddenMapView(false);
}

std::shared_ptr<location::AnnotationView> LocationServiceViewController::viewForAnnotation(
    location::MapView& map, const std::shared_ptr<location::PointAnnotation>& annotation) {
    auto view = map.dequeueReusableAnnotationView(kAnnotationViewID);
    // Colour, drop, picture and selection are set only on a newly made view, while the lines below
    // the branch run for a reused one too.
    if (!view) {
        auto pin = std::make_shared<location::PinAnnotationView>(annotation, kAnnotationViewID);
        pin->setPinColor(location::PinAnnotationView::PinColor::Red);
        pin->setAnimatesDrop(true);
        pin->setImage(picture("located.png"));
        pin->setSelected(true, true);
        view = pin;
    }
    // Moves the picture up by half its height so that its bottom edge, not its middle, marks the
    // coordinate: 40 points high gives an offset of -20.
    view->setCenterOffset({0, -view->frame().height() / 2});
    // A reused view still belongs to its former pin until it is given the new one.
    view->setAnnotation(annotation);
    view->setCanShowCallout(true);
    return view;
}
