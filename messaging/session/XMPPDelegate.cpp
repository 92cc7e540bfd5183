#include "messaging/session/XMPPDelegate.h"

#include <filesystem>

#include "app/DebugTrace.h"
#include "app/MySingleton.h"
#include "messaging/body/Authority.h"
#include "messaging/session/AppEngineServices.h"
#include "platform/xmpp/Jid.h"
#include "store/messages/IMDBAction.h"

namespace messaging {

using foundation::Json;
using foundation::Status;
using xmpp::Element;
using xmpp::StreamState;

namespace {

constexpr const char* kMucUserNs = "http://jabber.org/protocol/muc#user";
constexpr const char* kRosterFileName = "XMPPRoster.json";
constexpr const char* kNoTlsTitle = "提示";
constexpr const char* kNoTlsText =
    "服务器没有提供加密连接,账号和密码未发送,暂时无法登录消息服务器。请联系管理员。";
constexpr const char* kNoTlsButton = "确定";
constexpr const char* kCertificateText =
    "服务器的证书无法验证,账号和密码未发送,暂时无法登录消息服务器。请联系管理员。";

std::mutex& sharedMutex() {
    static std::mutex mutex;
    return mutex;
}

std::optional<XMPPDelegate::Dependencies>& sharedDependencies() {
    static std::optional<XMPPDelegate::Dependencies> dependencies;
    return dependencies;
}

}  // namespace

// ---- Creation ----

std::shared_ptr<XMPPDelegate> XMPPDelegate::instance() {
    static std::shared_ptr<XMPPDelegate> shared = [] {
        std::lock_guard lock(sharedMutex());
        auto& configured = sharedDependencies();
        Dependencies dependencies = configured ? *configured : Dependencies{};
        if (!dependencies.services)
            dependencies.services = std::make_shared<AppEngineServices>(MySingleton::instance());
        auto engine = create(std::move(dependencies));
        // The application core and the store reach the engine as a neighbour.
        MySingleton::instance().setMessagingEngine(engine);
        return engine;
    }();
    return shared;
}

void XMPPDelegate::configureShared(Dependencies dependencies) {
    std::lock_guard lock(sharedMutex());
    sharedDependencies() = std::move(dependencies);
}

std::shared_ptr<XMPPDelegate> XMPPDelegate::create(Dependencies dependencies) {
    auto engine = std::shared_ptr<XMPPDelegate>(new XMPPDelegate(std::move(dependencies)));
    engine->extensions_->attachEngine(engine);
    return engine;
}

XMPPDelegate::XMPPDelegate(Dependencies dependencies)
    : services_(std::move(dependencies.services)),
      storeProvider_(std::move(dependencies.store)),
      soundPlayer_(std::move(dependencies.soundPlayer)),
      localNotifications_(std::move(dependencies.localNotifications)),
      extensions_(std::move(dependencies.extensions)),
      center_(dependencies.notificationCenter ? dependencies.notificationCenter
                                              : &foundation::NotificationCenter::defaultCenter()),
      queue_(foundation::DispatchQueue::serial(kQueueLabel)),
      storageHasRoom_(std::move(dependencies.storageHasRoom)),
      stream_(std::make_unique<xmpp::Stream>(queue_)) {
    if (!storeProvider_)
        storeProvider_ = [] { return IMDBAction::instance(); };
    if (!soundPlayer_)
        soundPlayer_ = std::make_shared<SilentSoundPlayer>();
    if (!localNotifications_)
        localNotifications_ = std::make_shared<NoLocalNotificationCenter>();
    if (!extensions_)
        extensions_ = std::make_shared<EngineExtensions>();
}

XMPPDelegate::~XMPPDelegate() {
    {
        std::lock_guard lock(sessionMutex_);
        cancelReconnect();
        if (storageProbe_)
            storageProbe_->cancel();
    }
    stopBatching();
    stream_.reset();
}

std::shared_ptr<IMDBAction> XMPPDelegate::store() const {
    return storeProvider_();
}

std::string XMPPDelegate::conferenceHost() const {
    const auto settings = services_->connectionSettings();
    return settings.conferenceHost.empty() ? "conference." + services_->getIMServer()
                                           : settings.conferenceHost;
}

std::string XMPPDelegate::ownBareJid() const {
    std::lock_guard lock(sessionMutex_);
    return ownBareJid_;
}

void XMPPDelegate::postNotificationName(const std::string& name, Json object, Json userInfo) {
    center_->postOnMain(
        foundation::Notification{name, this, std::move(object), std::move(userInfo)});
}

// ---- Set-up and connection ----

void XMPPDelegate::xmppInit() {
    setupStream();
    connect();
}

void XMPPDelegate::setupStream() {
    std::call_once(setupOnce_, [this] {
        const std::weak_ptr<XMPPDelegate> weak = weak_from_this();
        stream_->setStateHandler([weak](StreamState state, const Status& why) {
            auto self = weak.lock();
            if (!self)
                return;
            self->onStreamState(state, why);
            if (self->exiting_) {
                std::lock_guard lock(self->exitMutex_);
                self->exitCondition_.notify_all();
            }
        });
        stream_->setMessageHandler([weak](const Element& message) {
            if (auto self = weak.lock())
                self->didReceiveMessage(message);
        });
        stream_->setPresenceHandler([weak](const Element& presence) {
            if (auto self = weak.lock())
                self->onPresence(presence);
        });
        stream_->setIqHandler([weak](const Element& iq) {
            auto self = weak.lock();
            return self && self->onIq(iq);
        });
        stream_->setPingTimeoutHandler([weak] {
            if (auto self = weak.lock())
                self->onPingTimeout();
        });
    });
}

bool XMPPDelegate::connect() {
    std::lock_guard lock(sessionMutex_);
    // Messages would come only to be refused again: the server keeps them
    // until the store has room (the probe connects then).
    if (waitingForStorage_) {
        if (stream_->isDisconnected())
            status_ = kXmppStatusDisconnected;
        return false;
    }
    switch (stream_->state()) {
        case StreamState::Connected:
            status_ = kXmppStatusConnected;
            return true;
        case StreamState::Connecting:
            // Still signing in: online only once authentication succeeds.
            status_ = kXmppStatusConnecting;
            return true;
        case StreamState::Disconnecting:
            connectWhenClosed_ = true;
            status_ = kXmppStatusConnecting;
            return true;
        case StreamState::Disconnected:
            break;
    }

    const std::string account = services_->getIMAccount();
    const std::string host = services_->getIMServer();
    const auto password = services_->getIMPassword();
    if (!password || password->empty())
        return false;
    const auto settings = services_->connectionSettings();

    xmpp::StreamConfig config;
    config.host = settings.host.empty() ? host : settings.host;
    config.port = settings.port;
    config.domain = host;
    config.user = account;
    config.password = *password;
    config.resource = services_->getIMResourceName();
    config.caFile = settings.caFile;
    config.requireTls = settings.requireTls;
    config.pingInterval = kPingInterval;
    config.pingTimeout = kPingTimeout;
    config.tcpKeepAlive = kKeepAlive;
    config.streamManagement = settings.streamManagement;

    xmppPassword_ = *password;
    // The roster is the signing-in account's: kept in its own folder, never
    // in the one of whoever was signed in when the engine was set up.
    roster_.load(std::filesystem::path(services_->userDataFolder()) / kRosterFileName);
    if (auto jid = xmpp::Jid::make(account, host); jid.isOk())
        ownBareJid_ = jid->bareString();
    // Set before the stream can answer, so its outcome always lands after it.
    status_ = kXmppStatusConnecting;
    const Status started = stream_->connect(std::move(config));
    if (!started) {
        debugTrace("xmpp connect refused: %s", started.message().c_str());
        status_ = kXmppStatusDisconnected;
        return false;
    }
    return true;
}

void XMPPDelegate::disconnectXMPP() {
    {
        // Asked for: nothing is restored until the next connect.
        std::lock_guard lock(sessionMutex_);
        reconnecting_ = false;
        reconnectAttempts_ = 0;
        connectWhenClosed_ = false;
        cancelReconnect();
        // A wait for room in the store goes on: a session opened meanwhile
        // (the list's connecting timer ends in a disconnect, and a connect
        // follows) would only be handed the waiting messages to refuse
        // again. The probe connects once there is room.
    }
    closeStream();
}

void XMPPDelegate::finishForExit() {
    exiting_ = true;
    // What arrived and waits on the engine queue stays the server's (it was
    // not acknowledged and comes again at the next sign-in): the exit does
    // not wait behind a burst being stored.
    stream_->stopTakingStanzas();
    {
        std::lock_guard lock(sessionMutex_);
        if (storageProbe_) {
            storageProbe_->cancel();
            storageProbe_.reset();
        }
    }
    disconnectXMPP();
    // The close is awaited (the stream ends it within its own time-out),
    // then every job it queued; stanzas among them are passed over. After
    // that no work of the engine runs. A stream or a job that never
    // ends is the exit watchdog's to deal with.
    {
        std::unique_lock lock(exitMutex_);
        exitCondition_.wait(lock, [this] { return stream_->isDisconnected(); });
    }
    queue_->sync([] {});
}

void XMPPDelegate::closeStream() {
    goOffline();
    stream_->disconnect();
    if (stream_->isDisconnected())
        status_ = kXmppStatusDisconnected;
}

bool XMPPDelegate::isXmppDisconnect() const {
    return stream_->isDisconnected();
}

void XMPPDelegate::goOnline() {
    (void)stream_->send(Element("presence"));
}

void XMPPDelegate::goOffline() {
    (void)stream_->send(Element("presence").setAttr("type", "unavailable"));
}

// ---- Stream callbacks (engine queue) ----

void XMPPDelegate::onStreamState(StreamState state, const Status& why) {
    if (state == StreamState::Connected) {
        didAuthenticate();
    } else if (state == StreamState::Disconnected) {
        didDisconnect(why);
    }
}

void XMPPDelegate::didAuthenticate() {
    {
        std::lock_guard lock(sessionMutex_);
        reconnecting_ = false;
        reconnectAttempts_ = 0;
        cancelReconnect();
    }
    // Without a store nothing this session brings could be kept: it ends
    // before the presence that asks the server for what waits.
    if (!store()) {
        leaveMessagesWithServer();
        return;
    }
    // What kept the session from signing in has ended: its alert goes.
    const bool toldWhy = noTlsTold_.exchange(false);
    if (certificateTold_.exchange(false) || toldWhy)
        services_->dismissSessionAlerts();
    resetToneState();
    // The whole roster comes in one result, read with a bound of its own.
    (void)stream_->sendAwaitingLargeResult(roster_.fetchRequest(), XMPPRoster::kMaxFetchBytes);
    gotoQueryAllMessageStatus();
    goOnline();
    extensions_->didAuthenticate();
    status_ = kXmppStatusConnected;
    postNotificationName("ListXMPPStatus", "1");
}

void XMPPDelegate::didDisconnect(const Status& why) {
    bool connectAgain = false;
    {
        std::lock_guard lock(sessionMutex_);
        // The end of a stream the user already left: a sign-in begun since
        // (a log-off and the next account's log-in) owns the stream now, and
        // closing it here would end that sign-in before it could finish.
        if (!stream_->isDisconnected() && !connectWhenClosed_) {
            debugTrace("xmpp: an earlier stream's end, after a new sign-in began");
            return;
        }
        connectAgain = std::exchange(connectWhenClosed_, false);
        // A refused password does not get better by trying again; a loss,
        // a refused connection or a server error may.
        const bool unexpected = !why.isOk() && why.code() != xmpp::kStreamAuthFailed &&
                                why.code() != xmpp::kStreamInvalidConfig;
        if (unexpected && !connectAgain) {
            reconnecting_ = true;
            if (!reconnectTimer_)
                scheduleReconnect(reconnectAttempts_ == 0 ? kFirstReconnectDelay
                                                          : kReconnectInterval);
        }
    }
    debugTrace("xmpp disconnected: %s", why.message().c_str());
    status_ = kXmppStatusDisconnected;
    closeStream();
    postNotificationName("ListXMPPStatus", "0");
    // Nothing was sent; the user learns why the app stays offline, once
    // until a sign-in succeeds (the reconnections keep trying meanwhile).
    if (why.code() == xmpp::kStreamTlsNotOffered && !noTlsTold_.exchange(true)) {
        services_->showSessionAlert(kNoTlsTitle, services_->localizedString(kNoTlsText),
                                    kNoTlsButton);
    }
    if (why.code() == xmpp::kStreamCertificateRefused && !certificateTold_.exchange(true)) {
        services_->showSessionAlert(kNoTlsTitle, services_->localizedString(kCertificateText),
                                    kNoTlsButton);
    }
    // The stored credential does not get better by retrying: the user signs
    // in again, which stores fresh ones.
    if (why.code() == xmpp::kStreamAuthFailed)
        services_->messagingCredentialRefused();
    if (connectAgain)
        connect();
}

void XMPPDelegate::onPingTimeout() {
    // The server stopped answering: close and connect again at once.
    {
        std::lock_guard lock(sessionMutex_);
        connectWhenClosed_ = true;
        status_ = kXmppStatusConnecting;
    }
    stream_->disconnect();
}

void XMPPDelegate::scheduleReconnect(std::chrono::seconds delay) {
    auto timer = foundation::DispatchTimer::create(queue_);
    timer->setEventHandler([weak = weak_from_this()] {
        if (auto self = weak.lock())
            self->reconnectNow();
    });
    timer->schedule(delay, foundation::Clock::Duration::zero());
    timer->resume();
    reconnectTimer_ = std::move(timer);
}

void XMPPDelegate::cancelReconnect() {
    if (reconnectTimer_) {
        reconnectTimer_->cancel();
        reconnectTimer_.reset();
    }
}

void XMPPDelegate::reconnectNow() {
    {
        std::lock_guard lock(sessionMutex_);
        reconnectTimer_.reset();
        if (!reconnecting_)
            return;
        ++reconnectAttempts_;
        // The next attempt is due whatever this one brings; a sign-in cancels it.
        scheduleReconnect(kReconnectInterval);
    }
    connect();
}

void XMPPDelegate::onPresence(const Element& presence) {
    const std::string_view type = presence.attr("type");
    if (type == "subscribe") {
        subscriptionRequest(std::string(presence.attr("from")));
        return;
    }
    if (const auto* x = presence.child("x", kMucUserNs)) {
        if (const auto* status = x->child("status"); status && status->attr("code") == "201") {
            extensions_->ConfigurationRoom(std::string(presence.attr("from")),
                                           std::string(presence.attr("to")));
        }
    }
}

void XMPPDelegate::subscriptionRequest(const std::string& from) {
    auto jid = xmpp::Jid::parse(from);
    if (!jid.isOk())
        return;
    const std::string bare = jid->bareString();
    if (authority::mayAcceptSubscription(bare, services_->getIMServer(), roster_.isKnown(bare))) {
        (void)stream_->send(Element("presence").setAttr("to", bare).setAttr("type", "subscribed"));
        return;
    }
    // An unknown requester waits: the user is told once, in the app's
    // words, and the server gets no answer (the request stays pending).
    if (!roster_.noteRequestTold(bare))
        return;
    // The user's own name for the contact, else the directory's for a
    // colleague of our own server; anyone else is shown by address.
    std::string name = roster_.displayName(bare);
    if (name == bare && authority::isColleagueAddress(bare, services_->getIMServer())) {
        const std::string known = services_->getNameByMobile(jid->node());
        if (!known.empty() && known != jid->node())
            name = known;
    }
    auto fill = [](std::string format, std::initializer_list<std::string> values) {
        std::size_t from = 0;
        for (const auto& value : values) {
            const auto at = format.find("%@", from);
            if (at == std::string::npos)
                break;
            format.replace(at, 2, value);
            from = at + value.size();  // a value is never read as a format
        }
        return format;
    };
    const std::string text =
        name == bare ? fill(services_->localizedString("Buddy request from %@"), {name})
                     : fill(services_->localizedString("Buddy request from %@ <%@>"), {name, bare});
    const std::string button = services_->localizedString("OK");
    if (!services_->isApplicationActive()) {
        localNotifications_->presentLocalNotificationNow(
            LocalNotification{button, text, "", Json::object()});
    } else {
        foundation::DispatchQueue::main()->async([services = services_, name, text, button] {
            services->showAlert(name, text, button);
        });
    }
}

bool XMPPDelegate::onIq(const Element& iq) {
    std::optional<Element> reply;
    if (roster_.handleIq(iq, ownBareJid(), reply)) {
        if (reply)
            (void)stream_->send(std::move(*reply));
        return reply.has_value();
    }
    if (iq.attr("type") != "result")
        return false;
    // The room handshake's answers come from the room asked, on our
    // conference host, from its own address; a peer's result with the same
    // id is nobody's answer.
    if (!authority::isRoomItself(iq.attr("from"), conferenceHost()))
        return false;
    const std::string_view id = iq.attr("id");
    const std::string from(xmpp::nodeOf(iq.attr("from")));
    const std::string to(xmpp::nodeOf(iq.attr("to")));
    if (id == kGetRoomConfigurationId) {
        extensions_->submitConfigurationInfo(from, to);
    } else if (id == kSubmitRoomConfigurationId) {
        postNotificationName("createRoomComplete", Json::array({from, to}));
    }
    return false;
}

}  // namespace messaging
