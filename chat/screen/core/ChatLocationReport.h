#pragma once
// Reporting the phone's position to a service account: the first time the
// user opens the one-to-one chat of such an account, an alert asks whether
// the account may have the position. "允许" starts reporting; the answer is remembered
// per conversation in "GeoPublicAccount.plist", so the question comes once
// and an allowed account gets reports again whenever its chat is open.
//
// A service account is one of the operator's accounts on our own server
// (messaging::authority::isServiceAccountChat: users sign up with their
// numbers, so no user can take such a name). A room is never one, whatever
// it is called: a user may name a room anything, and a report said in a
// room would reach every member and come back into the room's history.
//
// A report is a location body with "|||subtype=1" sent to the account alone
// (mode "chat"): it is neither stored nor shown, and no time-out waits for it. Each
// report takes one reading (start updating, first reading, stop); every 30
// seconds while the chat is on its navigation stack when repeating. The timer
// is held while the app is in the background and a report that fell due
// meanwhile goes out on return.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "chat/screen/core/ChatConversation.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Timer.h"
#include "platform/location/LocationManager.h"
#include "platform/ui/AlertView.h"

class MySingleton;

namespace chatcore {

class ChatEngine;

class ChatLocationReport : public location::LocationManagerDelegate,
                           public ui::AlertViewDelegate,
                           public std::enable_shared_from_this<ChatLocationReport> {
  public:
    static constexpr int kReportOnceTag = 3001;
    static constexpr int kReportRepeatTag = 3002;
    static constexpr auto kReportInterval = std::chrono::seconds(30);
    // Preferences of startReportGeoLocation.
    static constexpr int kReportOnce = 1;
    static constexpr int kReportRepeat = 2;

    struct Parts {
        const ChatConversation* conversation = nullptr;
        std::shared_ptr<ChatEngine> engine;
        MySingleton* app = nullptr;
        // Whether the chat screen is still on its navigation stack.
        std::function<bool()> onStack;
    };

    static std::shared_ptr<ChatLocationReport> create(Parts parts);
    ~ChatLocationReport() override;

    // Whether the conversation is the one-to-one chat of a service account.
    static bool isServiceAccount(const ChatConversation& conversation);

    // When the chat opens: a service account not yet asked gets the question
    // (the alert, shown; null when none); one already allowed gets reports
    // again. Other chats and every room: nothing, whatever answer is stored.
    std::shared_ptr<ui::AlertView> offerLocationSharing(const std::string& accountName);
    // The answer to the question (tag 3001 or 3002): remembered, and button 1
    // starts reporting once or every 30 s.
    void answerLocationSharing(int tag, int buttonIndex);

    void startReportGeoLocation(const std::string& jid, int pref);
    void reportGeoLocationRepeat();
    void reportGeoLocation(const std::string& jid, const location::Coordinate2D& coordinate);
    static bool checkLocationAuthorization();
    // Button index of the stored answer; nothing when the user was not asked.
    std::optional<int> queryGeoPrefs(const std::string& jid) const;
    void setGeoPrefs(const std::string& jid, int pref);
    bool wasPrompted(const std::string& jid) const;

    void onDidEnterBackground();
    void onDidBecomeActive();
    // The chat is left: no more reports.
    void stop();

    bool isRepeating() const { return locReportTimer_ && locReportTimer_->isValid(); }
    foundation::Timer* locReportTimer() const { return locReportTimer_.get(); }
    location::LocationManager* locationManager() const { return locationManager_.get(); }

    // --- Location manager ---
    void didUpdateToLocation(location::LocationManager& manager, const location::Location& newLocation,
                             const std::optional<location::Location>& oldLocation) override;
    void didChangeAuthorizationStatus(location::LocationManager& manager,
                                      location::AuthorizationStatus status) override;
    // --- Alert ---
    void didDismissWithButtonIndex(ui::AlertView& alert, int index) override;

  private:
    explicit ChatLocationReport(Parts parts) : parts_(std::move(parts)) {}
    location::LocationManager& manager();
    void requestOneReading();

    Parts parts_;
    std::shared_ptr<location::LocationManager> locationManager_;
    std::shared_ptr<foundation::Timer> locReportTimer_;
    std::optional<foundation::Clock::TimePoint> nextReportDate_;
};

}  // namespace chatcore
