/*
 * Sends the device's position to a service account while its chat is open, once the user has
 * allowed it. offerLocationSharing() either asks or acts on the answer kept in GlobalCache; a new
 * answer comes back through didDismissWithButtonIndex() and can start the reports. A repeating
 * timer then requests one reading per tick, and didUpdateToLocation() converts the reading and has
 * it sent. Going to the background suspends the timer, becoming active resumes it, and stop() ends
 * the series.
 */
#include "chat/screen/core/ChatLocationReport.h"

#include <cstdio>

#include "app/GlobalCache.h"
#include "app/MySingleton.h"
#include "chat/screen/core/ChatEngine.h"
#include "messaging/body/Authority.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/Uuid.h"
#include "platform/location/CoordinateConversion.h"
#include "platform/ui/Alive.h"

namespace chatcore {

namespace {

using foundation::Json;

constexpr const char* kPromptedKey = "promptedUser";
// The button index of the answer, so an allowed account is reported to again.
constexpr const char* kPrefKey = "pref";

// Gives an empty object when nothing is stored or the stored value is not an object, so callers
// can look up keys without checking first.
Json answersOf(const std::string& jid) {
    auto stored = GlobalCache::getCached<Json>(jid, GlobalCache::kGeoPublicAccount);
    return stored && stored->is_object() ? *stored : Json::object();
}

// %f writes six decimals, so 116.5 becomes "116.500000".
std::string coordinateText(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", value);
    return text;
}

}  // namespace

// The object passes weak_from_this() to the alert and the location manager as their delegate,
// which works only while a shared_ptr owns it.
std::shared_ptr<ChatLocationReport> ChatLocationReport::create(Parts parts) {
    return std::shared_ptr<ChatLocationReport>(new ChatLocationReport(std::move(parts)));
}

ChatLocationReport::~ChatLocationReport() {
    if (locReportTimer_)
        locReportTimer_->invalidate();
    if (locationManager_) {
        // The delegate is cleared before stopping, so no reading is delivered here during
        // teardown.
        locationManager_->clearDelegate();
        locationManager_->stopUpdatingLocation();
    }
}

bool ChatLocationReport::isServiceAccount(const ChatConversation& conversation) {
    return messaging::authority::isServiceAccountChat(conversation.mode, conversation.jid);
}

// Only the text "YES" counts. A boolean true or a missing key reads as not asked yet.
bool ChatLocationReport::wasPrompted(const std::string& jid) const {
    const Json answers = answersOf(jid);
    auto found = answers.find(kPromptedKey);
    return found != answers.end() && found->is_string() && found->get<std::string>() == "YES";
}

// Gives the index of the button pressed, 1 for allowing. nullopt means no integer is stored, which
// differs from a stored refusal.
std::optional<int> ChatLocationReport::queryGeoPrefs(const std::string& jid) const {
    const Json answers = answersOf(jid);
    auto found = answers.find(kPrefKey);
    if (found == answers.end() || !found->is_number_integer())
        return std::nullopt;
    return found->get<int>();
}

void ChatLocationReport::setGeoPrefs(const std::string& jid, int pref) {
    // Changes one key inside the cached object, so the prompted mark beside it survives. The file
    // is written afterwards and so carries the change.
    GlobalCache::updateObject(jid, GlobalCache::kGeoPublicAccount, [pref](std::any& object) {
        Json answers = GlobalCache::objectAs<Json>(object).value_or(Json::object());
        if (!answers.is_object())
            answers = Json::object();
        answers[kPrefKey] = pref;
        object = answers;
    });
    GlobalCache::writeToLocalForCategory(GlobalCache::kGeoPublicAccount);
}

// Returns the alert only when the question is put now. Null means another kind of chat or a
// question already answered.
std::shared_ptr<ui::AlertView> ChatLocationReport::offerLocationSharing(const std::string& accountName) {
    const std::string& jid = parts_.conversation->jid;
    if (!isServiceAccount(*parts_.conversation))
        return nullptr;
    // The answers of earlier runs are in the category's file.
    if (!wasPrompted(jid))
        GlobalCache::cacheObjectFromLocalToCategory(GlobalCache::kGeoPublicAccount);
    // Checked again because the load above may just have brought the answer in. A stored 1 resumes
    // the reports without an alert; any other answer starts nothing.
    if (wasPrompted(jid)) {
        if (queryGeoPrefs(jid) == 1)
            startReportGeoLocation(jid, kReportRepeat);
        return nullptr;
    }
    const std::string name = accountName.empty() ? jid : accountName;
    auto alert = std::make_shared<ui::AlertView>(
        "“" + name + "”" + foundation::localizedString("想使用您的当前位置"),
        foundation::localizedString("允许后，此对话打开期间每30秒向其发送一次您的位置，不会显示在对话中。"),
        weak_from_this(), foundation::localizedString("不允许"),
        std::vector<std::string>{foundation::localizedString("允许")});
    // The tag comes back with the answer and chooses between a single report and repeated ones.
    alert->setTag(kReportRepeatTag);
    alert->show();
    return alert;
}

void ChatLocationReport::didDismissWithButtonIndex(ui::AlertView& alert, int index) {
    answerLocationSharing(alert.tag(), index);
}

// Any answer, a refusal included, marks the account as asked, so the question is not repeated.
// Index 1 stores "YES" and 1 and starts reporting; index 0 stores "YES" and 0 and starts nothing.
void ChatLocationReport::answerLocationSharing(int tag, int buttonIndex) {
    if (tag != kReportOnceTag && tag != kReportRepeatTag)
        return;
    const std::string& jid = parts_.conversation->jid;
    GlobalCache::updateObject(jid, GlobalCache::kGeoPublicAccount, [](std::any& object) {
        Json answers = GlobalCache::objectAs<Json>(object).value_or(Json::object());
        if (!answers.is_object())
            answers = Json::object();
        answers[kPromptedKey] = "YES";
        object = answers;
    });
    GlobalCache::writeToLocalForCategory(GlobalCache::kGeoPublicAccount);
    setGeoPrefs(jid, buttonIndex);
    if (buttonIndex == 1)
        startReportGeoLocation(jid, tag == kReportOnceTag ? kReportOnce : kReportRepeat);
}

// A status not yet determined passes, since manager() asks for the permission when it is first
// used.
bool ChatLocationReport::checkLocationAuthorization() {
    const auto status = location::LocationManager::authorizationStatus();
    return status != location::AuthorizationStatus::Restricted && status != location::AuthorizationStatus::Denied;
}

location::LocationManager& ChatLocationReport::manager() {
    if (!locationManager_) {
        locationManager_ = location::LocationManager::create();
        locationManager_->requestWhenInUseAuthorization();
        locationManager_->setDistanceFilter(-1);
        locationManager_->setDesiredAccuracyBest();
    }
    return *locationManager_;
}

void ChatLocationReport::requestOneReading() {
    auto& m = manager();
    // Set for each request because the last reading cleared it, and before the start so that the
    // reading has a receiver.
    m.setDelegate(weak_from_this());
    m.startUpdatingLocation();
}

void ChatLocationReport::startReportGeoLocation(const std::string& jid, int pref) {
    (void)jid;  // reports always go to the conversation's peer
    // A stored answer starts nothing outside a service account's chat.
    if (!isServiceAccount(*parts_.conversation) || !checkLocationAuthorization())
        return;
    if (pref == kReportRepeat) {
        // A second start replaces the running timer; otherwise both would tick and report side by
        // side.
        if (locReportTimer_)
            locReportTimer_->invalidate();
        // The callback holds only a weak reference, so a scheduled timer does not keep this object
        // alive.
        auto weak = ui::alive(this);
        locReportTimer_ = foundation::Timer::scheduled(kReportInterval, true, [weak](foundation::Timer&) {
            if (auto self = weak.lock())
                self->reportGeoLocationRepeat();
        });
        // Makes the first request at once instead of one interval later.
        locReportTimer_->fire();
    } else if (pref == kReportOnce) {
        requestOneReading();
    }
}

void ChatLocationReport::reportGeoLocationRepeat() {
    // Each tick checks whether the chat is still on the stack and ends the series if it is not.
    // Without an onStack function the reports go on.
    if (parts_.onStack && !parts_.onStack()) {
        stop();
        return;
    }
    requestOneReading();
}

void ChatLocationReport::didUpdateToLocation(location::LocationManager& manager,
                                             const location::Location& newLocation,
                                             const std::optional<location::Location>& oldLocation) {
    (void)oldLocation;
    // One report per start: readings still in flight are not wanted.
    manager.clearDelegate();
    // The converted point has to match the "bd09ll" label that reportGeoLocation() puts on it, so
    // the two must change together.
    const location::Coordinate2D coordinate = location::decodeEncodedCoordinate(
        location::coordinateConvert(newLocation.coordinate, location::kCoordinateFromDevice));
    reportGeoLocation(parts_.conversation->jid, coordinate);
    manager.stopUpdatingLocation();
}

void ChatLocationReport::didChangeAuthorizationStatus(location::LocationManager& manager,
                                                      location::AuthorizationStatus status) {
    if (status == location::AuthorizationStatus::NotDetermined)
        manager.requestWhenInUseAuthorization();
}

void ChatLocationReport::reportGeoLocation(const std::string& jid, const location::Coordinate2D& coordinate) {
    (void)jid;
    if (!parts_.app || !parts_.engine || !isServiceAccount(*parts_.conversation))
        return;
    const Json report = {{"coor", "bd09ll"},
                         {"long", coordinateText(coordinate.longitude)},
                         {"lat", coordinateText(coordinate.latitude)},
                         {"loc", ""},
                         {"subtype", "1"}};
    const auto body = parts_.app->locationMsgStrFromDic(report);
    if (!body || body->empty())
        return;
    // To the account alone, never into a room.
    parts_.engine->sendMessageTo(parts_.conversation->jid, *body, foundation::newUuidString(),
                                 "chat");
}

// Moves the timer far ahead instead of invalidating it, so its schedule can be restored: a report
// due at 12:00:30 gets that same date back on return.
void ChatLocationReport::onDidEnterBackground() {
    if (!isRepeating())
        return;
    nextReportDate_ = locReportTimer_->fireDate();
    // The distant future: far enough that no run of the app reaches it.
    locReportTimer_->setFireDate(foundation::Clock::current().now() + std::chrono::hours(24 * 365 * 100));
}

void ChatLocationReport::onDidBecomeActive() {
    // Without a saved date there is no pause to undo, and the running schedule is left alone.
    if (!isRepeating() || !nextReportDate_)
        return;
    locReportTimer_->setFireDate(*nextReportDate_);
    // Cleared so that a later activation cannot put an old date back.
    nextReportDate_.reset();
}

// Drops the timer but keeps the location manager, which a later start uses again.
void ChatLocationReport::stop() {
    if (locReportTimer_) {
        locReportTimer_->invalidate();
        locReportTimer_.reset();
    }
    if (locationManager_) {
        locationManager_->clearDelegate();
        locationManager_->stopUpdatingLocation();
    }
}

}  // namespace chatcore
