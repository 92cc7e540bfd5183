#pragma once
// Telling the user about a new message: a short sound in the foreground, a
// local notification in the background (never for one-to-one chats), and a
// local notification for every notice of the system account.
//
// Sounds do not pile up: at most one per quiet second; right after sign-in
// the first message sounds whatever its conversation, then one-to-one
// sounds wait five ticks of a one-second timer, and after a room sync room
// sounds wait five ticks too.

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "messaging/session/XMPPDelegateCategory.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Json.h"

namespace foundation {
class Timer;
}

namespace messaging {

class XMPPDelegateTone : public XMPPDelegateCategory<XMPPDelegateTone> {
  public:
    static constexpr const char* kReceiveSound = "sms-received1.caf";
    static constexpr int kToneTicks = 5;

    struct ToneState {
        bool onlyTone = true;       // isXmppOnlyTone
        bool chatTone = false;      // isXmppChatTone
        bool groupChatTone = true;  // isXmppGroupChatTone
        long long chatToneCount = 0;
        long long groupChatToneCount = 0;
        bool ticking = false;
    };

    ~XMPPDelegateTone();

    // The one entry of the receivers for a new message; `active` is the
    // stanza's activity mark ("1" lets a sound play).
    void newMessageAlertAction(const std::string& action, const std::string& body,
                               const std::string& mode, const std::string& jid,
                               const std::string& active, const std::string& time);
    void isPlaySoundWhenAppStateActiveByJid(const std::string& jid, const std::string& mode);
    void playReceiveMessageSound();
    // Vibrates while the application is active, once for shakes less than a
    // second apart.
    void shakeDeviceForShakeMsg();
    // One tick of the tone timer.
    void handleXmppTone();
    // Room sounds off; the room sync calls it.
    void setXmppGroupChatToneBoolIsNo();
    // Back to the state after sign-in (the timer of an earlier sign-in stops).
    void resetToneState();
    ToneState toneState() const;
    // Whether the tick timer is on the clock: only while a tick has something
    // to count (`ticking` stays true while it waits for a room sync).
    bool isToneTimerArmed() const;

    // A notice of the system account, presented whatever the state. `body` is
    // a text, or a dictionary for tag 110029.
    void alertNew900MessageNotice(const std::string& action, const foundation::Json& body, int tag);
    // Whether a background message of a non-chat conversation is notified.
    bool passesNotificationTest(const std::string& jid);

  private:
    void startToneTimer();
    void stopToneTimer();                                       // mutex_ held
    void armToneTimer(foundation::Clock::TimePoint firstTick);  // mutex_ held
    void disarmToneTimer();                                     // mutex_ held

    mutable std::mutex mutex_;
    ToneState state_;                                            // guarded by mutex_
    std::shared_ptr<foundation::Timer> toneTimer_;               // guarded by mutex_
    // When the ticks started: their grid, kept while the timer is off the clock.
    std::optional<foundation::Clock::TimePoint> tickOrigin_;     // guarded by mutex_
    std::optional<foundation::Clock::TimePoint> lastPlayDate_;   // guarded by mutex_
    std::optional<foundation::Clock::TimePoint> lastShakeDate_;  // guarded by mutex_
};

}  // namespace messaging
