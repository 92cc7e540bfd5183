// What keeps the messaging side healthy while the main tab bar is up (the
// 30 s sweep of unsent messages, the 15 s reconnect check), the reactions to
// the network and to leaving and re-entering the foreground, the gesture
// lock, and the background directory download's progress.

#include "account/AccountServices.h"
#include "app/MySingleton.h"
#include "app/Reachability.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Alive.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Application.h"
#include "shell/AppDelegate.h"
#include "store/messages/IMDBAction.h"

using foundation::Json;

namespace {

// The explicit cast is needed because a duration counted in double does not convert to a
// whole-tick clock duration by itself. Fractions such as 0.2 s survive down to the clock's tick.
foundation::Clock::Duration seconds(double s) {
    return std::chrono::duration_cast<foundation::Clock::Duration>(
        std::chrono::duration<double>(s));
}

// Each tick adds 1/120, so the ceiling of 0.8 is reached after 96 ticks, 19.2 s from the start.
// The bar then waits there for the download to report its end.
constexpr double kProgressTick = 0.2;
constexpr double kProgressStep = 1.0 / 120;
constexpr double kProgressCeiling = 0.8;
constexpr double kRevealSeconds = 1.0;
constexpr double kLockDismissNoticeDelay = 0.5;

}  // namespace

// ===== Timers =====

void AppDelegate::startAppTimer() {
    // One pair at a time, however often the tab bar loads.
    stopAppTimer();
    // The timers hold a weak reference, locked at each tick, so a tick that comes after this
    // object is gone does nothing.
    auto weak = ui::alive(this);
    CMSTimer_ = foundation::Timer::scheduled(seconds(kUnsentCheckSeconds), true,
                                             [weak](foundation::Timer&) {
                                                 if (auto self = weak.lock())
                                                     self->handleMessageStatusIs0();
                                             });
    CXCTimer_ = foundation::Timer::scheduled(seconds(kReconnectCheckSeconds), true,
                                             [weak](foundation::Timer&) {
                                                 if (auto self = weak.lock())
                                                     self->handleXMPPIsConnect();
                                             });
}

// Accepts timers that were never made or are already stopped, which lets startAppTimer call it
// first every time.
void AppDelegate::stopAppTimer() {
    if (CMSTimer_ && CMSTimer_->isValid())
        CMSTimer_->invalidate();
    if (CXCTimer_ && CXCTimer_->isValid())
        CXCTimer_->invalidate();
}

bool AppDelegate::areAppTimersRunning() const {
    return CMSTimer_ && CMSTimer_->isValid() && CXCTimer_ && CXCTimer_->isValid();
}

// Finds stored messages still marked "0" that the engine no longer has in its waiting list, and
// moves them to status 4. The store is read on a worker queue; each status change goes back to the
// main queue.
void AppDelegate::handleMessageStatusIs0() {
    auto& defaults = app().userDefaults();
    // A missing key does not stop the sweep; only a user name that is present and empty does.
    if (defaults.contains(kUserNameKey) && defaults.string(kUserNameKey).empty())
        return;
    // Provider and engine are taken here and captured by value, so the worker never touches this
    // object.
    auto provider = deps_.store;
    auto engine = app().messagingEngine();
    if (!engine)
        return;
    foundation::DispatchQueue::global()->async([provider, engine] {
        auto db = provider();
        if (!db)
            return;
        for (const auto& row : db->getAllUnsendMessages()) {
            if (row.mMessageStatus.value_or("") != "0")
                continue;
            // A row without an ID cannot be matched to the engine's list, and one still in that
            // list may yet be sent, so both are left alone.
            const std::string id = row.mMessageID.value_or("");
            if (id.empty() || engine->ishaveMessageIDInWaitingSendArray(id))
                continue;
            foundation::DispatchQueue::main()->async(
                [engine, id] { engine->changeImStatus(4, id); });
        }
    });
}

// Acts on a fully disconnected engine only. One that is still connecting is left to finish, or
// each tick would start it afresh.
void AppDelegate::handleXMPPIsConnect() {
    auto engine = app().messagingEngine();
    if (!engine || engine->isXmppStatus() != kXmppStatusDisconnected)
        return;
    connectEngine(*engine);
}

// The common way to reconnect for the timer, the return to the foreground and a regained network.
// The status is read again after xmppInit, because the call alone does not prove that a session
// started.
void AppDelegate::connectEngine(MessagingEngine& engine) {
    engine.xmppInit();
    // The list shows "connecting" only for a session that did start: an
    // engine waiting for a store that can keep messages stays disconnected.
    if (engine.isXmppStatus() != kXmppStatusDisconnected)
        center().post("xmppStatusConnecttingNotice");
}

// ===== Background and foreground =====

void AppDelegate::applicationDidEnterBackground() {
    if (auto signIn = app().signIn())
        signIn->updateLockTime();
    center().post(ui::kApplicationDidEnterBackgroundNotification);
}

void AppDelegate::applicationWillEnterForeground() {
    if (isSignedIn())
        loginCheckisAllowUpdate();
    if (auto signIn = app().signIn(); signIn && signIn->isDisplayGestureLockView())
        displayGestureLockWithOperationType(kLockOnForeground);
    // The resync runs later on the main queue, and only if both conditions hold at the moment of
    // return; they are not tested again when the delay ends.
    if (app().isSynEnter() && app().getUserDBIsInit() == "YES")
        onMainAfter(kDirectoryResyncDelaySeconds,
                    [](AppDelegate& self) { self.runDirectoryResync(); });
    if (auto engine = app().messagingEngine(); engine && engine->isXmppDisconnect())
        connectEngine(*engine);
}

void AppDelegate::runDirectoryResync() {
    auto contacts = app().contactsStore();
    if (!contacts)
        return;
    // Duplicates go first, on the calling thread, so the searches queued below read the tables
    // after the clean-up.
    contacts->deleteRepeatLogFromVeskoUserManageFlag("0");
    contacts->deleteRepeatLogFromVeskoUserManageFlag("1");
    contacts->deleteRepeatLogFroContactInfoTable();
    // The worker gets a plain pointer to the services, which must therefore outlive the queued
    // work. The mobile number is read before the hop and travels as a copy.
    MySingleton* services = &app();
    const std::string mobile = app().getUserMobile();
    foundation::DispatchQueue::global()->async([services, contacts, mobile] {
        const auto phoneBook = contacts->searchVeskoUserManageFlag("0", "0");
        const auto directory = contacts->searchVeskoUserManageFlag("1", "0");
        Json records = Json::array();
        for (auto& record : contacts->enterInfoFromContactInfoTableMobile(mobile))
            records.push_back(std::move(record));
        // A search that returns nothing is passed on as an empty list, so the synchronisation is
        // called either way.
        services->synEnterListDbLocal(phoneBook.value_or(std::vector<std::string>{}),
                                      directory.value_or(std::vector<std::string>{}));
        services->synEnterAppInfoArray(records);
    });
}

// ===== Network =====

void AppDelegate::reachabilityChanged() {
    auto reach = hostReach_;
    if (!reach)
        return;
    auto weak = ui::alive(this);
    // The status is queried on a worker so that a slow answer does not hold up the main queue. The
    // result returns to the main queue, where this object is locked again because it may have gone
    // meanwhile.
    foundation::DispatchQueue::global()->async([weak, reach] {
        const NetworkStatus status = reach->currentReachabilityStatus();
        foundation::DispatchQueue::main()->async([weak, status] {
            auto self = weak.lock();
            if (!self)
                return;
            auto& defaults = self->app().userDefaults();
            auto engine = self->app().messagingEngine();
            if (status == NetworkStatus::NotReachable) {
                if (engine)
                    engine->disconnectXMPP();
                self->center().post("interphoneMemberChange");
                self->center().post("interPhoneEvent", Json{{"opt", "nonet"},
                                                            {"JID", "nonet"},
                                                            {"MODE", "nonet"},
                                                            {"confno", "nonet"}});
                // Both keys are reset on a loss because a regained link writes only its own: after
                // a loss, a return over Wi-Fi leaves WIFI at "YES" and 3G at "NO".
                defaults.set("WIFI", "NO");
                defaults.set("3G", "NO");
                return;
            }
            defaults.set(status == NetworkStatus::ReachableViaWiFi ? "WIFI" : "3G", "YES");
            // Further reports while the engine is connecting or connected do not start it again.
            if (engine && engine->isXmppStatus() == kXmppStatusDisconnected)
                self->connectEngine(*engine);
        });
    });
}

// ===== Gesture lock =====

AppDelegate::PatternState AppDelegate::storedPatternState() {
    auto signIn = app().signIn();
    if (!signIn)
        return PatternState::None;
    // Only a pattern that reads back and is not empty counts as Stored; the steps below tell
    // nothing stored from something unreadable.
    if (auto pattern = signIn->getMobileNumberPrivatePassWord(); pattern && !pattern->empty())
        return PatternState::Stored;
    // Something stored that does not read back is a pattern nobody can draw:
    // it locks rather than inviting anyone to set a new one.
    if (auto services = account::AccountServices::of(app()))
        return services->gestureLock().isStoredPatternUnreadable() ? PatternState::Unreadable
                                                                   : PatternState::None;
    // Without the account services the raw setting is examined. A value there means Unreadable
    // rather than Stored, since the attempt to read the pattern above has already failed.
    const std::string mobile = app().getUserMobile();
    if (!mobile.empty() &&
        !app().userDefaults().string(std::string(account::kPrivatePasswordKey) + mobile).empty())
        return PatternState::Unreadable;
    return PatternState::None;
}

// True also before the main tab bar has become the window's root, as while the start-up lock or
// pattern set-up fills the window, even if isLocked_ is false.
bool AppDelegate::isGestureLockPending() const {
    return isLocked_ || !window_ || window_->rootViewController() != mainTabBar_.get();
}

// Shows the lock or set-up screen that a situation calls for and keeps the situation in
// gestureLockOperationType_. The completion methods read it to know whether to load the tab bar or
// dismiss a presented screen.
void AppDelegate::displayGestureLockWithOperationType(int type) {
    switch (type) {
        case kLockReset:
            gestureLockOperationType_ = kLockReset;
            return;
        case kLockAtStart: {
            gestureLockOperationType_ = kLockAtStart;
            std::shared_ptr<ui::ViewController> screen;
            // Only None leads to the set-up screen, and that path leaves isLocked_ as it was.
            // Stored and Unreadable both lock.
            if (storedPatternState() == PatternState::None) {
                screen = screens().makeGestureLockSet(*this, false);
            } else {
                isLocked_ = true;
                screen = screens().makeGestureLock(*this, false);
            }
            window_->setRootViewController(screen);
            animationDidStart();
            if (auto* view = screen->view()) {
                // The lock is revealed from the top. It takes a stroke while
                // it slides in, as the phone's layer transition does: one
                // started as soon as it shows (before the reveal's end has
                // run, late on a loaded machine) would otherwise go nowhere.
                const ui::Rect frame = view->frame();
                // Starts one full height above its place: a view 667 high at y 0 begins at -667
                // and slides down to 0.
                view->setFrame(frame.offsetBy(0, -frame.height()));
                auto weak = ui::alive(this);
                ui::Animator::Options reveal;
                reveal.allowUserInteraction = true;
                ui::Animator::animate(
                    kRevealSeconds, reveal, [view, frame] { view->setFrame(frame); },
                    [weak](bool) {
                        if (auto self = weak.lock())
                            self->animationDidStop();
                    });
            } else {
                // Without a view there is nothing to animate, so the end is reported at once and
                // each animationDidStart still gets its stop.
                animationDidStop();
            }
            if (isSignedIn())
                loginCheckisAllowUpdate();
            return;
        }
        case kLockOnForeground: {
            // Any operation under way blocks a second one, so returning again while the lock shows
            // does not stack another screen.
            if (gestureLockOperationType_ != kLockIdle)
                return;
            gestureLockOperationType_ = kLockOnForeground;
            auto signIn = app().signIn();
            if (!signIn || signIn->getGestureLockStatus() != "YES" ||
                signIn->getGestureLockDisplaymode() != "Auto" ||
                storedPatternState() == PatternState::None)
                return;
            isLocked_ = true;
            auto screen = screens().makeGestureLock(*this, true);
            // The top screen is looked up when the queued step runs, not now, so the lock lands
            // above whatever is on top by then. isLocked_ is already true in between.
            onMain([screen](AppDelegate& self) {
                if (auto* top = self.topViewController())
                    top->presentViewController(screen, false);
            });
            return;
        }
        case kLockSetFromSettings: {
            gestureLockOperationType_ = kLockSetFromSettings;
            auto screen = screens().makeGestureLockSet(*this, true);
            onMain([screen](AppDelegate& self) {
                if (auto* top = self.topViewController())
                    top->presentViewController(screen, false);
            });
            return;
        }
        default:
            return;
    }
}

void AppDelegate::GestureLockComplete() {
    isLocked_ = false;
    // The type must be read before it is reset below, as it decides how the screen goes away. At
    // start the lock is the window's root and is replaced by the tab bar; on a return it was
    // presented and is dismissed.
    if (gestureLockOperationType_ == kLockAtStart) {
        loadMainTabbarView();
    } else if (gestureLockOperationType_ == kLockOnForeground) {
        // The root screen has no presenter, so this check keeps a completion with nothing
        // presented from dismissing anything.
        if (auto* top = topViewController(); top && top->presentingViewController())
            top->dismissViewController(false);
    }
    // Back to idle, or the next return to the foreground would be refused by the check in
    // displayGestureLockWithOperationType.
    gestureLockOperationType_ = kLockIdle;
    if (getSelectedIndex() == 0)
        onMainAfter(kLockDismissNoticeDelay,
                    [](AppDelegate& self) { self.center().post("EntermainTabBarGesViewDismiss"); });
    // Comes last, when isLocked_ is cleared and the tab bar has been loaded or uncovered.
    openPendingTarget();
}

// Cancelling changes nothing: isLocked_ and the operation type stay, so the app remains locked.
void AppDelegate::GestureLockCancel() {}

// Mirrors GestureLockComplete for the set-up screen, but leaves isLocked_ alone because showing
// that screen never sets it.
void AppDelegate::GestureLockSetComplete() {
    if (gestureLockOperationType_ == kLockAtStart) {
        loadMainTabbarView();
    } else if (gestureLockOperationType_ == kLockSetFromSettings) {
        if (auto* top = topViewController(); top && top->presentingViewController())
            top->dismissViewController(false);
    }
    gestureLockOperationType_ = kLockIdle;
    if (getSelectedIndex() == 0)
        onMainAfter(kLockDismissNoticeDelay,
                    [](AppDelegate& self) { self.center().post("EntermainTabBarGesViewDismiss"); });
    openPendingTarget();
}

void AppDelegate::GestureLockSetCancel() {
    gestureLockOperationType_ = kLockIdle;
}

// ===== Directory download progress =====

void AppDelegate::JsonContactInfoBackSynStart() {
    isContactLoading_ = true;
    // A second start while a download is shown stops the old timer first; addTimer only overwrites
    // the pointer and relies on this.
    if (progressTimer_)
        progressTimer_->invalidate();
    addTimer();
}

void AppDelegate::JsonContactInfoBackSynSuccess() {
    isContactLoading_ = false;
    if (progressTimer_)
        progressTimer_->invalidate();
    appWaitingEnd();
}

void AppDelegate::JsonContactInfoBackSynError() {
    JsonContactInfoBackSynSuccess();
}

// Ends the progress as a success does, then removes a waiting view found by its tag under the root
// screen before the alert is shown.
void AppDelegate::JsonContactInfoBackSynReadFileError() {
    JsonContactInfoBackSynSuccess();
    if (auto* root = window_ ? window_->rootViewController() : nullptr) {
        if (auto* waiting = root->view()->viewWithTag(kWaitingViewTag))
            waiting->removeFromSuperview();
    }
    AlertRequest alert;
    alert.title = foundation::localizedString("提示");
    alert.message = foundation::localizedString("数据有误,请联系管理员!!!");
    alert.cancelButton = foundation::localizedString("确定");
    app().userPrompts()->showAlert(alert, {});
}

void AppDelegate::addTimer() {
    currentProgressPercent_ = 0;
    auto weak = ui::alive(this);
    progressTimer_ =
        foundation::Timer::scheduled(seconds(kProgressTick), true, [weak](foundation::Timer&) {
            if (auto self = weak.lock())
                self->timeGoing();
        });
}

void AppDelegate::timeGoing() {
    currentProgressPercent_ += kProgressStep;
    // 96 ticks of 1/120 do not sum to exactly 0.8 in binary: allow for it.
    if (currentProgressPercent_ >= kProgressCeiling - 1e-9) {
        // Stopping here and assigning the ceiling leaves exactly 0.8, without the rounding error
        // of the summed steps.
        if (progressTimer_)
            progressTimer_->invalidate();
        currentProgressPercent_ = kProgressCeiling;
    }
}
