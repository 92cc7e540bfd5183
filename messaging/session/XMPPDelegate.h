#pragma once
// XMPPDelegate: the process-wide messaging engine. It owns the XMPP session
// with the messaging server (the stream, its roster, the session status the
// screens read, reconnection), the serial queue on which every stream
// callback and therefore all reception runs, the waiting list of sent
// messages, and the routine that posts every screen notification on the main
// queue. Its other duties are themes of their own (see XMPPDelegateCategory):
// Method (status and conversation keys), Send, Wait, Receive and Tone.
//
// Session status (isXmppStatus): 0 just created, 1 not started (set by the
// application core at launch), 7 connecting, 3 online, 5 failed or offline.
// Only a signed-in stream is online: a connect that finds the stream still
// signing in leaves 7 until authentication succeeds.
//
// Reconnection: after an unexpected loss the engine connects again after 2 s
// and then every 20 s until it is online; a refused password or a
// disconnectXMPP ends that. Keep-alive: XEP-0199 pings every 60 s (10 s
// time-out; a lost ping closes the stream and connects again at once) and TCP
// keep-alive after 120 s idle. All of it runs on foundation::Clock.
//
// A store that cannot keep a message (none open, a full disk, a file that
// cannot be written or is damaged): a received message whose row could not
// be written is not acknowledged (neither the stream's count nor the
// receipt), so the server keeps it; the same holds for every message that
// comes while there is no store, and a session that signs in without one
// ends before it asks for what waits. The session then ends, the user is
// told once, and no connect is made until there is a store that can write
// (looked at every 30 s); the next session brings what the server kept.
//
// Threads: stream, roster and ping callbacks and the reconnect timer run on
// xmppQueue(); connect, disconnect, send and the status may be called from
// any thread; screen notifications leave only through postNotificationName,
// asynchronously on the main queue.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/neighbours/MessagingEngine.h"
#include "messaging/platform/LocalNotificationCenter.h"
#include "messaging/platform/SoundPlayer.h"
#include "messaging/reception/XMPPDelegateReceive.h"
#include "messaging/reception/XMPPDelegateTone.h"
#include "messaging/session/EngineExtensions.h"
#include "messaging/session/EngineServices.h"
#include "messaging/session/XMPPDelegateMethod.h"
#include "messaging/session/XMPPDelegateSend.h"
#include "messaging/session/XMPPDelegateWait.h"
#include "messaging/session/XMPPRoster.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Timer.h"
#include "platform/xmpp/Stream.h"

class IMDBAction;

namespace messaging {

inline constexpr int kXmppStatusCreated = 0;

class XMPPDelegate final : public MessagingEngine,
                           public XMPPDelegateMethod,
                           public XMPPDelegateSend,
                           public XMPPDelegateWait,
                           public XMPPDelegateReceive,
                           public XMPPDelegateTone,
                           public std::enable_shared_from_this<XMPPDelegate> {
  public:
    static constexpr const char* kQueueLabel = "com.kovara.XMPPDelegate.Queue";
    static constexpr auto kFirstReconnectDelay = std::chrono::seconds(2);
    static constexpr auto kReconnectInterval = std::chrono::seconds(20);
    static constexpr auto kPingInterval = std::chrono::seconds(60);
    static constexpr auto kPingTimeout = std::chrono::seconds(10);
    static constexpr auto kKeepAlive = std::chrono::seconds(120);
    static constexpr auto kStorageProbeInterval = std::chrono::seconds(30);
    // A store another program keeps locked is looked at more often: such a
    // lock (a database browser, a backup) usually ends within a minute.
    static constexpr auto kBusyStoreProbeInterval = std::chrono::seconds(5);
    // Free bytes the store's folder needs before messages are taken in again.
    static constexpr std::uintmax_t kStorageHeadroom = 1024 * 1024;

    // Ids of the room-configuration handshake's IQs, which the room operations send.
    static constexpr const char* kGetRoomConfigurationId = "ios-get-Configuration-room-kovara-VTX";
    static constexpr const char* kSubmitRoomConfigurationId =
        "ios-submit-Configuration-room-kovara-VTX";

    using StoreProvider = std::function<std::shared_ptr<IMDBAction>()>;

    struct Dependencies {
        std::shared_ptr<EngineServices> services;
        // The signed-in user's message store; default IMDBAction::instance.
        StoreProvider store;
        std::shared_ptr<SoundPlayer> soundPlayer;                     // default: silent
        std::shared_ptr<LocalNotificationCenter> localNotifications;  // default: none
        std::shared_ptr<EngineExtensions> extensions;                 // default: nothing more
        // Where screen notifications go; default: the default center.
        foundation::NotificationCenter* notificationCenter = nullptr;
        // Whether the store has room to write again after a failed write;
        // default: kStorageHeadroom free in the store's folder.
        std::function<bool()> storageHasRoom;
    };

    // The process's engine, made once from the dependencies configured with
    // configureShared (by default: the services singleton and its neighbours).
    static std::shared_ptr<XMPPDelegate> instance();
    // Before the first instance(): what the process's engine is made with.
    static void configureShared(Dependencies dependencies);

    // An engine of its own (tests, tools).
    static std::shared_ptr<XMPPDelegate> create(Dependencies dependencies);
    ~XMPPDelegate() override;
    XMPPDelegate(const XMPPDelegate&) = delete;
    XMPPDelegate& operator=(const XMPPDelegate&) = delete;

    // --- Session ---
    // setupStream, then connect. Called at start-up and whenever a caller
    // finds the session down.
    void xmppInit() override;
    // Sets the stream's handlers and loads the roster once; later calls do nothing.
    void setupStream();
    // True when the stream is connecting or live, false when nothing started
    // (no password: the status does not change; refused: status 5).
    bool connect();
    // Signs off and closes the stream; no reconnection follows until the
    // next connect.
    void disconnectXMPP() override;
    void finishForExit() override;
    bool isXmppDisconnect() const override;
    void goOnline();
    void goOffline();
    int isXmppStatus() const override { return status_.load(); }
    void setIsXmppStatus(int status) override { status_.store(status); }

    // --- A store that cannot write (engine queue) ---
    // A receiver could not write a message's row, or found no store: nothing
    // of it is acknowledged, and the session waits for a store that can
    // write (see above); after a sign-out the session only ends.
    void messageNotStored();
    // A received row was written: a later failure is told again.
    void messageStored();
    // What a receiver does with the result of its write to `store` (0:
    // written). That store's own count of failed writes, read before the
    // call (storeFailuresOf), tells a row the store could not write, which
    // is left to the server (messageNotStored), from one refused for what
    // it said, which is dropped as handled: a malformed notice never holds
    // the session. True when the row was written. The count is read from
    // the store written to, not from the one the engine would be given now:
    // a write that finds the file damaged has that store replaced at the
    // next ask, and its successor has failed nothing yet.
    bool rowKept(IMDBAction& store, int result, std::uint64_t storeFailuresBefore);
    static std::uint64_t storeFailuresOf(IMDBAction& store);
    // Counts messageNotStored calls: a caller compares it around a receiver
    // to learn whether that message was kept.
    std::uint64_t storageFailures() const { return storageFailures_.load(); }
    // A receiver set a message aside until the phone knows what it belongs
    // to (a question room's words before the question's first notice): it is
    // neither kept nor answered, and its id stays unrecorded, so the copy the
    // room's history brings later is judged again. Counted like
    // storageFailures, for a caller to compare around a receiver.
    void messageSetAside() { ++setAside_; }
    std::uint64_t messagesSetAside() const { return setAside_.load(); }
    // The session waits for the store to have room.
    bool isWaitingForStorage() const;
    // Whether a received message may be handed to the store: there is one,
    // its file is still at its path, and while the session waits for
    // storage it can keep messages now (a lock another program holds is
    // not waited out again for each message the connection still brings).
    bool storeTakesMessages() const;

    // Posts the notification asynchronously on the main queue.
    void postNotificationName(const std::string& name, foundation::Json object = nullptr,
                              foundation::Json userInfo = nullptr);

    // --- What the application core asks (MessagingEngine) ---
    void changeImStatus(int status, const std::string& messageId) override {
        XMPPDelegateMethod::changeImStatus(status, messageId);
    }
    bool ishaveMessageIDInWaitingSendArray(const std::string& messageId) const override {
        return XMPPDelegateWait::ishaveMessageIDInWaitingSendArray(messageId);
    }
    std::optional<std::string> JIDByMode(const std::string& mode, const std::string& roomJid,
                                         const std::string& phoneJid) const override {
        return XMPPDelegateMethod::JIDByMode(mode, roomJid, phoneJid);
    }
    std::string getDescStringByIMStatus(const std::string& status, const std::string& mode,
                                        const std::string& from) const override {
        return XMPPDelegateMethod::getDescStringByIMStatus(status, mode, from);
    }
    void alertNew900MessageNotice(const std::string& action, const std::string& body,
                                  int tag) override {
        XMPPDelegateTone::alertNew900MessageNotice(action, foundation::Json(body), tag);
    }
    using XMPPDelegateTone::alertNew900MessageNotice;

    // --- Parts ---
    xmpp::Stream& xmppStream() { return *stream_; }
    const foundation::QueuePtr& xmppQueue() const { return queue_; }
    XMPPRoster& xmppRoster() { return roster_; }
    EngineServices& services() const { return *services_; }
    EngineExtensions& extensions() const { return *extensions_; }
    SoundPlayer& soundPlayer() const { return *soundPlayer_; }
    LocalNotificationCenter& localNotifications() const { return *localNotifications_; }
    // The signed-in user's store, or null while there is none.
    std::shared_ptr<IMDBAction> store() const;
    // The conference host of the current configuration.
    std::string conferenceHost() const;
    // The bare JID of the signed-in account.
    std::string ownBareJid() const;

  private:
    explicit XMPPDelegate(Dependencies dependencies);

    void onStreamState(xmpp::StreamState state, const foundation::Status& why);
    void didAuthenticate();
    void didDisconnect(const foundation::Status& why);
    void onPresence(const xmpp::Element& presence);
    bool onIq(const xmpp::Element& iq);
    void onPingTimeout();
    // Signs off and closes, keeping a reconnection that is due.
    void closeStream();
    void subscriptionRequest(const std::string& from);

    void scheduleReconnect(std::chrono::seconds delay);  // sessionMutex_ held
    void cancelReconnect();                              // sessionMutex_ held
    void reconnectNow();
    // Why the store cannot keep messages, as the user is told of it.
    enum class StorageTrouble { kSignedOut, kNoRoom, kDamaged, kBusy, kUnusable };
    StorageTrouble storageTrouble() const;
    void tellStorageTrouble(StorageTrouble trouble);
    // Holds this connection's acknowledgements, ends the session and waits.
    // `foundDamaged`: the write that failed found its store's file damaged
    // (its provider may already have replaced it with a sound one).
    void leaveMessagesWithServer(bool foundDamaged = false);
    void probeStorage();
    bool storageHasRoom() const;
    // A store that is open, sound, writable and has room.
    bool storeCanKeepMessages() const;

    std::shared_ptr<EngineServices> services_;
    StoreProvider storeProvider_;
    std::shared_ptr<SoundPlayer> soundPlayer_;
    std::shared_ptr<LocalNotificationCenter> localNotifications_;
    std::shared_ptr<EngineExtensions> extensions_;
    foundation::NotificationCenter* center_;

    foundation::QueuePtr queue_;
    std::atomic<int> status_{kXmppStatusCreated};
    XMPPRoster roster_;
    std::once_flag setupOnce_;

    mutable std::mutex sessionMutex_;
    std::string xmppPassword_;  // guarded by sessionMutex_
    std::string ownBareJid_;    // guarded by sessionMutex_
    // An unexpected loss asks for reconnection until the next sign-in.
    bool reconnecting_ = false;                                  // guarded by sessionMutex_
    int reconnectAttempts_ = 0;                                  // guarded by sessionMutex_
    std::shared_ptr<foundation::DispatchTimer> reconnectTimer_;  // guarded by sessionMutex_
    // A connect that found the stream closing: connect once it has closed.
    bool connectWhenClosed_ = false;  // guarded by sessionMutex_
    // Messages wait on the server until the store has room.
    bool waitingForStorage_ = false;                           // guarded by sessionMutex_
    std::shared_ptr<foundation::DispatchTimer> storageProbe_;  // guarded by sessionMutex_
    std::function<bool()> storageHasRoom_;
    std::atomic<std::uint64_t> storageFailures_{0};
    std::atomic<std::uint64_t> setAside_{0};
    // The user was told the store cannot keep messages; reset once a row is written.
    std::atomic<bool> storageFullTold_{false};
    // What the user was told is another program's lock on the store; its
    // alert is taken away once the store writes again.
    std::atomic<bool> busyTold_{false};
    // The user was told the server offers no TLS, or that its certificate
    // does not verify; the alert is taken down and these reset at the next
    // sign-in.
    std::atomic<bool> noTlsTold_{false};
    std::atomic<bool> certificateTold_{false};
    // Set as the app ends: the stream's close is awaited (finishForExit).
    std::atomic<bool> exiting_{false};
    std::mutex exitMutex_;
    std::condition_variable exitCondition_;

    // Last: destroyed first, so no stream callback outlives the members above.
    std::unique_ptr<xmpp::Stream> stream_;
};

template <class Theme>
XMPPDelegate& XMPPDelegateCategory<Theme>::self() {
    return static_cast<XMPPDelegate&>(static_cast<Theme&>(*this));
}

template <class Theme>
const XMPPDelegate& XMPPDelegateCategory<Theme>::self() const {
    return static_cast<const XMPPDelegate&>(static_cast<const Theme&>(*this));
}

}  // namespace messaging
