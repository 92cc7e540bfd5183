/*
 * Connects location managers to the process-wide source of readings. Starting or stopping a
 * manager registers it with or removes it from the source that LocationSource::shared() returns;
 * the source calls back into the manager, which passes the event to its weakly held delegate. One
 * source repeats a fixed position on a timer, the other forwards what it is told to send. Both
 * hold their managers weakly and clear out entries of vanished managers at the next stop. The
 * mutex guards only the slot of the shared source, not the managers or sources themselves.
 */
#include "platform/location/LocationManager.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <mutex>
#include <string_view>

#include "platform/foundation/DispatchQueue.h"

namespace location {

namespace {

// Tiananmen Square, Beijing: where the desktop run stands without a setting.
constexpr Coordinate2D kDefaultPosition{39.908722, 116.397499};

std::mutex& sharedMutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<LocationSource>& sharedSlot() {
    static std::shared_ptr<LocationSource> source;
    return source;
}

// The whole text must be one number once the outer spaces are gone: " 116.4 " gives 116.4, while
// "39.9x" stops before the end and an empty text fails in from_chars, so both give nothing.
std::optional<double> parseNumber(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    double value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

}  // namespace

// --- LocationSource ---

std::shared_ptr<LocationSource> LocationSource::shared() {
    std::lock_guard lock(sharedMutex());
    auto& slot = sharedSlot();
    if (!slot) {
        // The environment is read only when the slot is empty, so a later change of the setting
        // has no effect until the slot is cleared.
        slot = std::make_shared<ConfiguredLocationSource>(
            ConfiguredLocationSource::positionFromEnvironment().value_or(kDefaultPosition));
    }
    return slot;
}

void LocationSource::setShared(std::shared_ptr<LocationSource> source) {
    std::lock_guard lock(sharedMutex());
    sharedSlot() = std::move(source);
}

// --- LocationManager ---

std::shared_ptr<LocationManager> LocationManager::create() {
    return std::shared_ptr<LocationManager>(new LocationManager());
}

LocationManager::~LocationManager() = default;

AuthorizationStatus LocationManager::authorizationStatus() {
    return LocationSource::shared()->authorizationStatus();
}

void LocationManager::requestWhenInUseAuthorization() {
    LocationSource::shared()->requestWhenInUseAuthorization();
}

void LocationManager::startUpdatingLocation() {
    if (updating_)
        return;
    // Set before the source is called, because deliver() drops readings while the flag is false
    // and a source may report from inside startUpdating().
    updating_ = true;
    LocationSource::shared()->startUpdating(shared_from_this());
}

void LocationManager::stopUpdatingLocation() {
    if (!updating_)
        return;
    // From here on deliver() and fail() ignore what still arrives, such as a first report already
    // waiting on the main queue.
    updating_ = false;
    LocationSource::shared()->stopUpdating(*this);
}

void LocationManager::deliver(const Location& reading) {
    if (!updating_)
        return;
    // Copied before last_ is overwritten, since the delegate gets both readings; location()
    // already returns the new one during the callback.
    const std::optional<Location> old = last_;
    last_ = reading;
    if (auto d = delegate_.lock())
        d->didUpdateToLocation(*this, reading, old);
}

void LocationManager::fail(const std::optional<LocationError>& error) {
    if (!updating_)
        return;
    if (auto d = delegate_.lock())
        d->didFailWithError(*this, error);
}

void LocationManager::authorizationChanged(AuthorizationStatus status) {
    if (auto d = delegate_.lock())
        d->didChangeAuthorizationStatus(*this, status);
}

// --- ConfiguredLocationSource ---

ConfiguredLocationSource::ConfiguredLocationSource(Coordinate2D position,
                                                   foundation::Clock::Duration interval,
                                                   AuthorizationStatus status)
    : position_(position), interval_(interval), status_(status) {}

std::optional<Coordinate2D> ConfiguredLocationSource::positionFromEnvironment() {
    const char* value = std::getenv("APP_LOCATION");
    if (!value)
        return std::nullopt;
    const std::string_view text(value);
    // Splits at the first comma, latitude in front: "31.2,121.5" gives 31.2 and 121.5. A second
    // comma ends up in the longitude text and makes its parse fail.
    const auto comma = text.find(',');
    if (comma == std::string_view::npos || text.size() > 64)
        return std::nullopt;
    const auto lat = parseNumber(text.substr(0, comma));
    const auto lon = parseNumber(text.substr(comma + 1));
    if (!lat || !lon)
        return std::nullopt;
    const Coordinate2D c{*lat, *lon};
    if (!isValidCoordinate(c))
        return std::nullopt;
    return c;
}

void ConfiguredLocationSource::startUpdating(const std::shared_ptr<LocationManager>& manager) {
    // The report holds a weak manager and a copy of the position, not the source, so queued or
    // timed reports neither prolong the manager's life nor depend on the source's. Each report
    // takes its own timestamp when it runs.
    std::weak_ptr<LocationManager> weak = manager;
    const Coordinate2D position = position_;
    auto report = [weak, position] {
        if (auto m = weak.lock())
            m->deliver({position, foundation::Clock::current().now()});
    };
    // The first reading comes soon after the start, as a receiver's would.
    foundation::DispatchQueue::main()->async(report);
    auto timer = foundation::Timer::scheduled(interval_, true, [report](foundation::Timer&) { report(); });
    active_.push_back({weak, timer});
}

void ConfiguredLocationSource::stopUpdating(LocationManager& manager) {
    std::erase_if(active_, [&](const Active& a) {
        // Entries whose manager no longer exists are removed along with the one being stopped. The
        // timer is invalidated here because erasing the entry alone need not end its schedule.
        auto m = a.manager.lock();
        if (m && m.get() != &manager)
            return false;
        a.timer->invalidate();
        return true;
    });
}

// --- ScriptedLocationSource ---

void ScriptedLocationSource::startUpdating(const std::shared_ptr<LocationManager>& manager) {
    ++starts_;
    managers_.push_back(manager);
}

void ScriptedLocationSource::stopUpdating(LocationManager& manager) {
    std::erase_if(managers_, [&](const std::weak_ptr<LocationManager>& w) {
        auto m = w.lock();
        return !m || m.get() == &manager;
    });
}

std::vector<std::shared_ptr<LocationManager>> ScriptedLocationSource::updating() const {
    // The senders loop over this list of strong pointers, so a delegate that starts or stops a
    // manager during a callback does not disturb the iteration over managers_. A manager stopped
    // midway is still visited, but its own flag drops the reading or error.
    std::vector<std::shared_ptr<LocationManager>> out;
    for (const auto& w : managers_)
        if (auto m = w.lock())
            out.push_back(m);
    return out;
}

int ScriptedLocationSource::updatingCount() const { return static_cast<int>(updating().size()); }

void ScriptedLocationSource::setAuthorizationStatus(AuthorizationStatus status) {
    // Stored before the managers are told, so a delegate that asks for the status in its callback
    // gets the new one.
    status_ = status;
    for (const auto& m : updating())
        m->authorizationChanged(status);
}

void ScriptedLocationSource::deliver(Coordinate2D coordinate) {
    deliver(Location{coordinate, foundation::Clock::current().now()});
}

void ScriptedLocationSource::deliver(const Location& reading) {
    for (const auto& m : updating())
        m->deliver(reading);
}

void ScriptedLocationSource::fail(std::optional<LocationError> error) {
    for (const auto& m : updating())
        m->fail(error);
}

}  // namespace location
