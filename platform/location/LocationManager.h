#pragma once
// The device's position. A LocationManager delivers readings and errors to
// its delegate on the main queue while it is updating; where the readings
// come from is the process's LocationSource: a configured position on this
// machine (no receiver here), scripted readings and errors in tests.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Timer.h"
#include "platform/location/Coordinate.h"

namespace location {

// The system's authorization of location use, with the phone's numbers.
enum class AuthorizationStatus {
    NotDetermined = 0,
    Restricted = 1,
    Denied = 2,
    AuthorizedAlways = 3,
    AuthorizedWhenInUse = 4,
};

struct Location {
    Coordinate2D coordinate;
    // When the reading was taken, on the current clock.
    foundation::Clock::TimePoint timestamp{};
};

struct LocationError {
    int code = 0;
    std::string message;
};

class LocationManager;

class LocationManagerDelegate {
  public:
    virtual ~LocationManagerDelegate() = default;
    // `oldLocation` is the manager's previous reading, if any.
    virtual void didUpdateToLocation(LocationManager& manager, const Location& newLocation,
                                     const std::optional<Location>& oldLocation) = 0;
    virtual void didFailWithError(LocationManager& manager, const std::optional<LocationError>& error) {
        (void)manager;
        (void)error;
    }
    virtual void didChangeAuthorizationStatus(LocationManager& manager, AuthorizationStatus status) {
        (void)manager;
        (void)status;
    }
};

// Where readings come from. Main thread only.
class LocationSource {
  public:
    virtual ~LocationSource() = default;

    virtual AuthorizationStatus authorizationStatus() const = 0;
    virtual void requestWhenInUseAuthorization() {}
    // A manager starts or stops wanting readings.
    virtual void startUpdating(const std::shared_ptr<LocationManager>& manager) = 0;
    virtual void stopUpdating(LocationManager& manager) = 0;

    // The process's source; a configured one (see ConfiguredLocationSource)
    // until someone installs another.
    static std::shared_ptr<LocationSource> shared();
    // Null puts the default back.
    static void setShared(std::shared_ptr<LocationSource> source);
};

class LocationManager : public std::enable_shared_from_this<LocationManager> {
  public:
    static std::shared_ptr<LocationManager> create();
    ~LocationManager();

    void setDelegate(std::weak_ptr<LocationManagerDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<LocationManagerDelegate> delegate() const { return delegate_.lock(); }
    void clearDelegate() { delegate_.reset(); }
    // Metres; negative: none.
    void setDistanceFilter(double metres) { distanceFilter_ = metres; }
    double distanceFilter() const { return distanceFilter_; }
    void setDesiredAccuracyBest() {}

    static AuthorizationStatus authorizationStatus();
    void requestWhenInUseAuthorization();

    void startUpdatingLocation();
    void stopUpdatingLocation();
    bool isUpdating() const { return updating_; }
    std::optional<Location> location() const { return last_; }

    // --- What the source calls ---
    void deliver(const Location& reading);
    void fail(const std::optional<LocationError>& error);
    void authorizationChanged(AuthorizationStatus status);

  private:
    LocationManager() = default;
    std::weak_ptr<LocationManagerDelegate> delegate_;
    std::optional<Location> last_;
    double distanceFilter_ = -1;
    bool updating_ = false;
};

// A fixed position, reported on start and then every `interval` while a
// manager updates. The desktop run reads it from the setting APP_LOCATION
// ("latitude,longitude"); without it, the operator's office in Beijing.
class ConfiguredLocationSource : public LocationSource {
  public:
    explicit ConfiguredLocationSource(Coordinate2D position,
                                      foundation::Clock::Duration interval = std::chrono::seconds(10),
                                      AuthorizationStatus status = AuthorizationStatus::AuthorizedWhenInUse);
    // The position of APP_LOCATION, when set and valid.
    static std::optional<Coordinate2D> positionFromEnvironment();

    AuthorizationStatus authorizationStatus() const override { return status_; }
    void startUpdating(const std::shared_ptr<LocationManager>& manager) override;
    void stopUpdating(LocationManager& manager) override;
    Coordinate2D position() const { return position_; }

  private:
    struct Active {
        std::weak_ptr<LocationManager> manager;
        std::shared_ptr<foundation::Timer> timer;
    };
    Coordinate2D position_;
    foundation::Clock::Duration interval_;
    AuthorizationStatus status_;
    std::vector<Active> active_;
};

// Tests: readings, errors and authorization changes as the test says.
class ScriptedLocationSource : public LocationSource {
  public:
    AuthorizationStatus authorizationStatus() const override { return status_; }
    void requestWhenInUseAuthorization() override { ++authorizationRequests_; }
    void startUpdating(const std::shared_ptr<LocationManager>& manager) override;
    void stopUpdating(LocationManager& manager) override;

    void setAuthorizationStatus(AuthorizationStatus status);
    // To every updating manager, at once (the caller is the main thread).
    void deliver(Coordinate2D coordinate);
    void deliver(const Location& reading);
    void fail(std::optional<LocationError> error);

    int updatingCount() const;
    int startCount() const { return starts_; }
    int authorizationRequests() const { return authorizationRequests_; }

  private:
    std::vector<std::shared_ptr<LocationManager>> updating() const;
    AuthorizationStatus status_ = AuthorizationStatus::AuthorizedWhenInUse;
    std::vector<std::weak_ptr<LocationManager>> managers_;
    int starts_ = 0;
    int authorizationRequests_ = 0;
};

}  // namespace location
