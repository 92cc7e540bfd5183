#include "platform/foundation/Date.h"

#include <cmath>
#include <mutex>

#include "platform/foundation/IcuSupport.h"

namespace foundation {

Date Date::fromWallTime(Clock::WallTime wall) {
    const auto ns = wall.time_since_epoch().count();
    // Split first so that a nanosecond count near 2^63 keeps its milliseconds exact.
    const auto wholeMs = ns / 1'000'000;
    const auto restNs = ns % 1'000'000;
    return Date(static_cast<double>(wholeMs) + static_cast<double>(restNs) / 1e6);
}

Date Date::now() {
    return fromWallTime(Clock::current().wallNow());
}

std::int64_t Date::millisecondsSince1970() const {
    return static_cast<std::int64_t>(std::floor(ms_));
}

Clock::WallTime Date::wallTime() const {
    const double whole = std::floor(ms_);
    const auto ns = static_cast<std::int64_t>(whole) * 1'000'000 +
                    static_cast<std::int64_t>(std::llround((ms_ - whole) * 1e6));
    return Clock::WallTime(Clock::Duration(ns));
}

namespace {

std::shared_ptr<const TimeZone::Impl> makeImpl(std::unique_ptr<icu::TimeZone> zone) {
    auto impl = std::make_shared<TimeZone::Impl>();
    icu::UnicodeString id;
    zone->getID(id);
    impl->identifier = icu_support::toStdString(id);
    impl->zone = std::move(zone);
    return impl;
}

struct LocalZoneState {
    std::mutex mutex;
    std::optional<TimeZone> override;
};

LocalZoneState& localState() {
    static LocalZoneState state;
    return state;
}

}  // namespace

TimeZone TimeZone::china() {
    static const TimeZone zone(makeImpl(std::unique_ptr<icu::TimeZone>(
        icu::TimeZone::createTimeZone(icu::UnicodeString(u"GMT+08:00")))));
    return zone;
}

TimeZone TimeZone::utc() {
    static const TimeZone zone(makeImpl(
        std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(icu::UnicodeString(u"UTC")))));
    return zone;
}

TimeZone TimeZone::local() {
    {
        auto& state = localState();
        std::lock_guard lock(state.mutex);
        if (state.override) {
            return *state.override;
        }
    }
    // ICU reads TZ or /etc/localtime once; the phone likewise keeps its zone
    // for the life of the process unless told otherwise.
    static const TimeZone host(
        makeImpl(std::unique_ptr<icu::TimeZone>(icu::TimeZone::createDefault())));
    return host;
}

Result<TimeZone> TimeZone::named(std::string_view identifier) {
    if (identifier.empty() || identifier.size() > 64) {
        return Status::error("unknown time zone");
    }
    std::unique_ptr<icu::TimeZone> zone(
        icu::TimeZone::createTimeZone(icu_support::toUnicode(identifier)));
    icu::UnicodeString id;
    if (zone == nullptr || icu_support::toStdString(zone->getID(id)) == UCAL_UNKNOWN_ZONE_ID) {
        return Status::error("unknown time zone: " + std::string(identifier));
    }
    return TimeZone(makeImpl(std::move(zone)));
}

void TimeZone::setLocal(TimeZone zone) {
    auto& state = localState();
    std::lock_guard lock(state.mutex);
    state.override = std::move(zone);
}

void TimeZone::resetLocal() {
    auto& state = localState();
    std::lock_guard lock(state.mutex);
    state.override.reset();
}

const std::string& TimeZone::identifier() const {
    return impl_->identifier;
}

int TimeZone::secondsFromGMT(Date at) const {
    int32_t raw = 0;
    int32_t dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    impl_->zone->getOffset(at.exactMillisecondsSince1970(), false, raw, dst, status);
    return U_SUCCESS(status) ? (raw + dst) / 1000 : 0;
}

ScopedLocalTimeZone::ScopedLocalTimeZone(TimeZone zone) {
    auto& state = localState();
    std::lock_guard lock(state.mutex);
    previous_ = state.override;
    state.override = std::move(zone);
}

ScopedLocalTimeZone::ScopedLocalTimeZone(std::string_view identifier)
    : ScopedLocalTimeZone(TimeZone::named(identifier).value()) {}

ScopedLocalTimeZone::~ScopedLocalTimeZone() {
    auto& state = localState();
    std::lock_guard lock(state.mutex);
    state.override = std::move(previous_);
}

}  // namespace foundation
