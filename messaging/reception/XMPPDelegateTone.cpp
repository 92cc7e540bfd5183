/*
 * Decides whether an incoming message makes a sound, a vibration or a local notification, and
 * builds the payload for system notices. A message arriving while the app is inactive goes through
 * the push setting and the room test; one arriving while it is active goes through tone flags that
 * a one-second timer switches on. The flags, timer and last-play dates are shared under one mutex.
 * The arm, disarm and stop helpers expect the caller to hold it, while the sound and store calls
 * are made after it is released.
 */
#include "messaging/reception/XMPPDelegateTone.h"

#include "app/IdRules.h"
#include "messaging/body/MessageKinds.h"
#include "messaging/session/XMPPDelegate.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Timer.h"
#include "store/messages/IMDBAction.h"

namespace messaging {

using foundation::Json;

namespace {

constexpr auto kQuietSecond = std::chrono::seconds(1);
constexpr foundation::Clock::Duration kToneTick = std::chrono::seconds(1);
constexpr const char* kLocalMessageType = "LOCALMESSAGE";

// Every value as text, into dictionaries and arrays: numbers as their text,
// null as the empty text.
Json textValues(const Json& value) {
    // Containers recurse, so nested values are converted too: {"n":5,"ok":true,"x":[null]} becomes
    // {"n":"5","ok":"1","x":[""]}.
    if (value.is_object()) {
        Json result = Json::object();
        for (const auto& [key, item] : value.items())
            result[key] = textValues(item);
        return result;
    }
    if (value.is_array()) {
        Json result = Json::array();
        for (const auto& item : value)
            result.push_back(textValues(item));
        return result;
    }
    // Strings must return before the dump at the end, which would wrap them in quotes.
    if (value.is_string())
        return value;
    if (value.is_null())
        return "";
    // Booleans also need their own branch, since dump would give "true" or "false" instead of "1"
    // or "0".
    if (value.is_boolean())
        return value.get<bool>() ? "1" : "0";
    return value.dump();
}

}  // namespace

XMPPDelegateTone::~XMPPDelegateTone() {
    std::lock_guard lock(mutex_);
    stopToneTimer();
}

XMPPDelegateTone::ToneState XMPPDelegateTone::toneState() const {
    std::lock_guard lock(mutex_);
    return state_;
}

// The last play and shake dates are left alone, so the one-second quiet rule carries across a
// reset.
void XMPPDelegateTone::resetToneState() {
    std::lock_guard lock(mutex_);
    stopToneTimer();
    state_ = ToneState{};
}

void XMPPDelegateTone::newMessageAlertAction(const std::string& action, const std::string& body,
                                             const std::string& mode, const std::string& jid,
                                             const std::string& active, const std::string&) {
    auto& engine = self();
    if (!engine.services().isApplicationActive()) {
        // One-to-one messages get no local notification from the engine.
        if (mode == kinds::kModeChat)
            return;
        const auto store = engine.store();
        // Without a store the push setting counts as "yes"; with a store but no value for this jid
        // it is empty, and the message stays silent.
        const std::string push = store ? store->getAttPushByJid(jid).value_or("") : "yes";
        if (push != "yes" || !passesNotificationTest(jid))
            return;
        engine.localNotifications().presentLocalNotificationNow(
            LocalNotification{action, body, "", Json{{"type", kLocalMessageType}, {"name", jid}}});
        return;
    }
    if (active == "1")
        isPlaySoundWhenAppStateActiveByJid(jid, mode);
}

// An empty jid passes. Otherwise the room id alone may settle the answer, and the store's owned
// rooms are consulted only when it does not and the jid has the work-room prefix.
bool XMPPDelegateTone::passesNotificationTest(const std::string& jid) {
    if (jid.empty())
        return true;
    auto& engine = self();
    const std::string role = engine.services().getUserRoleType();
    const bool roleZero = role == "0";
    const std::string own = engine.services().getUserMobile();
    if (const auto byId = ids::ownRoomByItsId(ids::RoomId::parse(jid), own, role))
        return *byId;
    if (!jid.starts_with(kWorkRoomFamilyPreStr))
        return false;
    const auto store = engine.store();
    const bool owned = store && store->getMyOwnerRoomJID(own).count(jid) > 0;
    // Role "0" is notified only for rooms it owns, other roles only for rooms they don't own. With
    // no store nothing counts as owned, so role "0" gets false and the rest get true.
    return roleZero ? owned : !owned;
}

void XMPPDelegateTone::isPlaySoundWhenAppStateActiveByJid(const std::string& jid,
                                                          const std::string& mode) {
    auto& engine = self();
    bool first = false;
    bool chatTone = false;
    bool groupChatTone = false;
    {
        std::lock_guard lock(mutex_);
        // Reading and clearing the flag in one step under the lock lets only one caller take the
        // first-sound path. The scope ends before the calls below because they lock the mutex
        // themselves.
        first = std::exchange(state_.onlyTone, false);
        chatTone = state_.chatTone;
        groupChatTone = state_.groupChatTone;
    }
    if (first) {
        // Right after sign-in one sound, whatever the conversation.
        playReceiveMessageSound();
        startToneTimer();
        return;
    }
    const bool eligible =
        (chatTone && mode == kinds::kModeChat) || (groupChatTone && mode == kinds::kModeRoom);
    if (!eligible)
        return;
    const auto store = engine.store();
    // A missing store allows the sound, but a store without a tone setting for this jid does not.
    if (!store || store->getAttToneByJid(jid).value_or("") == "yes")
        playReceiveMessageSound();
}

void XMPPDelegateTone::playReceiveMessageSound() {
    {
        std::lock_guard lock(mutex_);
        const auto now = foundation::Clock::current().now();
        // Every request moves the date: a stream of messages sounds once.
        const bool quiet = !lastPlayDate_ || *lastPlayDate_ < now - kQuietSecond;
        lastPlayDate_ = now;
        if (!quiet)
            return;
    }
    self().soundPlayer().playSystemSound(kReceiveSound);
}

void XMPPDelegateTone::shakeDeviceForShakeMsg() {
    if (!self().services().isApplicationActive())
        return;
    {
        std::lock_guard lock(mutex_);
        const auto now = foundation::Clock::current().now();
        // Shakes keep their own date, so a recent message sound doesn't suppress a vibration.
        const bool quiet = !lastShakeDate_ || *lastShakeDate_ < now - kQuietSecond;
        lastShakeDate_ = now;
        if (!quiet)
            return;
    }
    self().soundPlayer().vibrate();
}

// The tick counts the first five seconds after the first sound (for chat
// sounds) and five seconds after a room sync (for room sounds). Once both
// are back on a tick changes nothing, so the timer is taken off the clock
// until a room sync gives it work again; the ticks keep their one-second
// grid from the first sound, so they fall where they always would have.
void XMPPDelegateTone::startToneTimer() {
    std::lock_guard lock(mutex_);
    stopToneTimer();
    state_.ticking = true;
    tickOrigin_ = foundation::Clock::current().now();
    armToneTimer(*tickOrigin_ + kToneTick);
}

// Call with the mutex held and no timer set, because the old pointer is overwritten without being
// invalidated. The callback holds only a weak pointer, so a pending timer doesn't keep the engine
// alive.
void XMPPDelegateTone::armToneTimer(foundation::Clock::TimePoint firstTick) {
    std::weak_ptr<XMPPDelegate> weak = self().weak_from_this();
    toneTimer_ = foundation::Timer::scheduled(
        kToneTick, true,
        [weak](foundation::Timer&) {
            if (auto engine = weak.lock())
                engine->handleXmppTone();
        },
        self().xmppQueue());
    toneTimer_->setFireDate(firstTick);
}

// Leaves the ticking flag and the grid origin in place, which is what lets a later room sync arm
// the timer again. stopToneTimer clears both and ends that possibility until the next start.
void XMPPDelegateTone::disarmToneTimer() {
    if (toneTimer_) {
        toneTimer_->invalidate();
        toneTimer_.reset();
    }
}

void XMPPDelegateTone::stopToneTimer() {
    disarmToneTimer();
    tickOrigin_.reset();
    state_.ticking = false;
}

void XMPPDelegateTone::handleXmppTone() {
    std::lock_guard lock(mutex_);
    // The equality holds on a single tick, so later ticks keep counting without setting the flag
    // again.
    if (++state_.chatToneCount == kToneTicks)
        state_.chatTone = true;
    // The room count advances only while room sounds are off, whereas the chat count advances on
    // each tick.
    if (!state_.groupChatTone && ++state_.groupChatToneCount == kToneTicks) {
        state_.groupChatTone = true;
        stopToneTimer();
        return;
    }
    if (state_.chatTone && state_.groupChatTone)
        disarmToneTimer();  // still ticking, with nothing to count until a room sync
}

void XMPPDelegateTone::setXmppGroupChatToneBoolIsNo() {
    std::lock_guard lock(mutex_);
    state_.groupChatTone = false;
    // Nothing to arm if counting was never started or was stopped, or if a timer is already
    // running and will pick up the cleared flag.
    if (!state_.ticking || toneTimer_ || !tickOrigin_)
        return;
    // Back on the clock at the next tick of the grid.
    const auto now = foundation::Clock::current().now();
    const auto since = now - *tickOrigin_;
    // Whole ticks elapsed plus one gives a time strictly ahead. With an origin at 10.0 s and now
    // at 13.4 s, three ticks have passed and the next falls at 14.0 s; at exactly 13.0 s it is
    // also 14.0 s.
    armToneTimer(*tickOrigin_ + (since / kToneTick + 1) * kToneTick);
}

bool XMPPDelegateTone::isToneTimerArmed() const {
    std::lock_guard lock(mutex_);
    return toneTimer_ != nullptr;
}

void XMPPDelegateTone::alertNew900MessageNotice(const std::string& action, const Json& body,
                                                int tag) {
    // A body that isn't a string yields empty text, so the tags that show the text directly then
    // present an empty alert.
    const std::string text = body.is_string() ? body.get<std::string>() : std::string();
    const std::string now = foundation::formatDate(foundation::Date::now(), "yyyy-MM-dd HH:mm:ss");
    Json info{{"type", kLocalMessageType},
              {"name", std::string(kinds::kSystemAccount)},
              {"alertViewTag", std::to_string(tag)}};
    std::string alertBody;
    switch (tag) {
        case 110023:
        case 110027:
        case 110028: {
            alertBody = tag == 110023   ? "有新榜发布啦，赶快来揭榜啦"
                        : tag == 110027 ? "您的八卦有一条新的评论！"
                                        : "您的回答有一条新的评论！";
            info["date"] = now;
            info["text"] = alertBody;
            info["otherMessage"] = body;
            break;
        }
        case 110024: {
            // The alert takes what follows the last "###" and otherMessage what precedes the
            // first, so "a###b###c" gives "c" and "a", and the middle is dropped. Without a
            // separator both hold the whole text.
            const auto last = text.rfind("###");
            const auto first = text.find("###");
            alertBody = last == std::string::npos ? text : text.substr(last + 3);
            info["date"] = now;
            info["text"] = alertBody;
            info["otherMessage"] = first == std::string::npos ? text : text.substr(0, first);
            break;
        }
        case 110029: {
            Json copy = body.is_object() ? textValues(body) : Json::object();
            // These keys are written after the body is copied, so fields of the same name in the
            // body can't replace them. The otherMessage entry keeps the body with its original
            // value types.
            copy["type"] = kLocalMessageType;
            copy["name"] = std::string(kinds::kSystemAccount);
            copy["alertViewTag"] = std::to_string(tag);
            copy["date"] = now;
            copy["otherMessage"] = body;
            // The alert stays empty when the body has no "text" field or when that field is an
            // object or array.
            if (auto it = copy.find("text"); it != copy.end() && it->is_string())
                alertBody = it->get<std::string>();
            info = std::move(copy);
            break;
        }
        case 110030:
            alertBody = text;
            info["date"] = now;
            info["text"] = text;
            info["otherMessage"] = "";
            break;
        default:
            alertBody = text;
            info["text"] = text;
            info["otherMessage"] = "";
            break;
    }
    self().localNotifications().presentLocalNotificationNow(
        LocalNotification{action, alertBody, "", std::move(info)});
}

}  // namespace messaging
