#include "platform/xmpp/Stream.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <mutex>
#include <thread>
#include <utility>

#include "platform/xmpp/StreamCore.h"

namespace xmpp {

namespace {

using foundation::Status;

// Stanzas queued back to back leave in one write (one TLS record, one read
// for the server) up to this size, a TLS record's payload.
constexpr std::size_t kMaxCoalescedWrite = 16 * 1024;
// While the engine queue still holds received stanzas, what their handlers
// send (receipts) waits for the I/O thread's next wake, at most this many
// stanzas: a burst then leaves in a few writes rather than one per stanza.
constexpr int kMaxDeferredSends = 32;
// Results awaited with a bound of their own, per connection.
constexpr std::size_t kMaxLargeResults = 8;

}  // namespace

const char* toString(StreamState state) {
    switch (state) {
        case StreamState::Disconnected:
            return "disconnected";
        case StreamState::Connecting:
            return "connecting";
        case StreamState::Connected:
            return "connected";
        case StreamState::Disconnecting:
            return "disconnecting";
    }
    return "unknown";
}

Stream::Core::Core(foundation::QueuePtr q) : queue(std::move(q)) {
    handlers = std::make_shared<Handlers>();
    wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

Stream::Core::~Core() {
    if (wakeFd >= 0)
        ::close(wakeFd);
}

void Stream::Core::post(std::function<void()> work) {
    bool wakeNow;
    {
        std::lock_guard lock(mutex);
        if (stopping)
            return;
        wakeNow = inbox.empty() || std::exchange(wakeOwed, false);
        inbox.push_back({std::move(work), 0, {}});
    }
    if (wakeNow)
        wake();
}

void Stream::Core::wake() const {
    const std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(wakeFd, &one, sizeof one);
}

void Stream::Core::stanzaHandled() {
    if (stanzasQueued.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    bool owed;
    {
        std::lock_guard lock(mutex);
        owed = std::exchange(wakeOwed, false);
        deferredSends = 0;
    }
    if (owed)
        wake();
}

void Stream::Core::deliverState(StreamState s, Status why) {
    deliver([s, why = std::move(why)](const Handlers& h) {
        if (h.state)
            h.state(s, why);
    });
}

Status Stream::Core::send(const Element& stanza) {
    if (!isStanzaName(stanza.name()))
        return Status(kStreamInvalidStanza, "not a stanza: <" + stanza.name() + ">");
    // Serialised here, on the caller's thread, and written as it stands: this
    // keeps attribute order and our own escaping, and spares the I/O thread.
    std::string xml = stanza.toString();
    // Sent while handling a received stanza with more of them queued
    // behind it: the I/O thread is woken once they are handled (or
    // enough sends have gathered), not for each.
    const bool mayDefer = handlingFor == this && stanzasQueued.load(std::memory_order_acquire) > 1;
    bool wakeNow;
    {
        std::lock_guard lock(mutex);
        if (state != StreamState::Connected)
            return Status(kStreamNotConnected, "the stream is not connected");
        const std::uint64_t gen = generation;
        const bool wasEmpty = inbox.empty();
        if (!wasEmpty && !inbox.back().work && inbox.back().gen == gen &&
            inbox.back().xml.size() + xml.size() <= kMaxCoalescedWrite) {
            inbox.back().xml += xml;
        } else {
            inbox.push_back({nullptr, gen, std::move(xml)});
        }
        if (mayDefer && ++deferredSends < kMaxDeferredSends) {
            wakeOwed = wakeOwed || wasEmpty;
            wakeNow = false;
        } else {
            wakeNow = wasEmpty || wakeOwed;
            wakeOwed = false;
            deferredSends = 0;
        }
    }
    if (wakeNow)
        wake();
    return Status::ok();
}

Status Stream::Core::sendAwaitingLargeResult(const Element& iq, std::size_t resultBytes) {
    const std::string id(iq.attr("id"));
    if (iq.name() != "iq" || id.empty())
        return Status(kStreamInvalidStanza, "not an IQ with an id");
    {
        std::lock_guard lock(mutex);
        // Set before the IQ can leave, so its result always finds it.
        if (largeResults.size() >= kMaxLargeResults)
            largeResults.pop_front();
        largeResults.emplace_back(id, resultBytes);
    }
    Status sent = send(iq);
    if (!sent)
        forgetLargeResult(id);
    return sent;
}

std::size_t Stream::Core::largeResultBound(std::string_view id, bool forget) {
    std::lock_guard lock(mutex);
    for (auto it = largeResults.begin(); it != largeResults.end(); ++it) {
        if (it->first == id) {
            const std::size_t bound = it->second;
            if (forget)
                largeResults.erase(it);
            return bound;
        }
    }
    return 0;
}

void Stream::Core::answerUnhandledIq(const Element& iq) {
    const std::string_view type = iq.attr("type");
    if (type != "get" && type != "set")
        return;
    Element reply("iq");
    reply.setAttr("type", "error");
    if (iq.hasAttr("id"))
        reply.setAttr("id", std::string(iq.attr("id")));
    if (iq.hasAttr("from"))
        reply.setAttr("to", std::string(iq.attr("from")));
    reply.addChild(Element("error")
                       .setAttr("type", "cancel")
                       .addChild(Element("service-unavailable", std::string(kStanzaErrorNs))));
    send(reply);
}

void Stream::Core::finish(std::uint64_t gen, Status why) {
    {
        std::lock_guard lock(mutex);
        if (gen != generation || state == StreamState::Disconnected)
            return;
        state = StreamState::Disconnected;
        boundJid.clear();
        secured = false;
        managed = false;
        liveCounter.reset();
        largeResults.clear();
    }
    stopPing();
    deliverState(StreamState::Disconnected, std::move(why));
}

thread_local Stream::Core* Stream::Core::ioCore = nullptr;
thread_local const Stream::Core* Stream::Core::handlingFor = nullptr;

// ---- Stream --------------------------------------------------------------------------

Stream::Stream(foundation::QueuePtr engineQueue)
    : core_(std::make_shared<Core>(std::move(engineQueue))) {
    core_->io = std::thread([core = core_.get()] { core->run(); });
}

Stream::~Stream() {
    core_->alive.store(false);
    {
        std::lock_guard lock(core_->mutex);
        core_->stopping = true;
    }
    core_->wake();
    if (core_->io.joinable())
        core_->io.join();
    // A delivery that passed its liveness check before the flag fell may
    // still be running on the engine queue with handlers that capture the
    // owner: wait for it, so that no handler runs once the stream is gone.
    // From inside a handler (the queue is current) there is nothing to wait
    // for; the main queue only drains on its own thread, so a stream it
    // delivers to is destroyed there.
    if (!core_->queue->isCurrent() && core_->queue != foundation::DispatchQueue::main())
        core_->queue->sync([] {});
}

void Stream::setStateHandler(StateHandler handler) {
    core_->updateHandlers([&](Core::Handlers& h) { h.state = std::move(handler); });
}
void Stream::setMessageHandler(StanzaHandler handler) {
    core_->updateHandlers([&](Core::Handlers& h) { h.message = std::move(handler); });
}
void Stream::setPresenceHandler(StanzaHandler handler) {
    core_->updateHandlers([&](Core::Handlers& h) { h.presence = std::move(handler); });
}
void Stream::setIqHandler(IqHandler handler) {
    core_->updateHandlers([&](Core::Handlers& h) { h.iq = std::move(handler); });
}
void Stream::setPingTimeoutHandler(PingTimeoutHandler handler) {
    core_->updateHandlers([&](Core::Handlers& h) { h.pingTimeout = std::move(handler); });
}

foundation::Status Stream::connect(StreamConfig config) {
    if (config.host.empty())
        return Status(kStreamInvalidConfig, "no host");
    if (config.port == 0)
        return Status(kStreamInvalidConfig, "no port");
    if (config.user.empty())
        return Status(kStreamInvalidConfig, "no user");
    if (config.password.empty())
        return Status(kStreamInvalidConfig, "no password");
    if (config.pingInterval > foundation::Clock::Duration::zero() &&
        config.pingTimeout <= foundation::Clock::Duration::zero())
        return Status(kStreamInvalidConfig, "pings need a time-out");
    auto jid = Jid::make(config.user, config.domain.empty() ? config.host : config.domain,
                         config.resource);
    if (!jid)
        return Status(kStreamInvalidConfig, jid.status().message());

    std::uint64_t gen;
    {
        std::lock_guard lock(core_->mutex);
        if (core_->stopping)
            return Status(kStreamInvalidConfig, "the stream is shutting down");
        if (core_->state != StreamState::Disconnected)
            return Status(kStreamBusy, std::string("the stream is ") + toString(core_->state));
        core_->state = StreamState::Connecting;
        gen = ++core_->generation;
    }
    // Told before the I/O thread can fail, so the owner always hears
    // Connecting before the outcome.
    core_->deliverState(StreamState::Connecting, Status::ok());
    core_->post([c = core_.get(), config = std::move(config), full = jid->toString(),
                 clock = foundation::Clock::currentShared(), gen]() mutable {
        c->open(std::move(config), std::move(full), std::move(clock), gen);
    });
    return Status::ok();
}

void Stream::disconnect() {
    std::uint64_t gen;
    {
        std::lock_guard lock(core_->mutex);
        if (core_->state == StreamState::Disconnected || core_->state == StreamState::Disconnecting)
            return;
        core_->state = StreamState::Disconnecting;
        gen = core_->generation;
    }
    core_->post([c = core_.get(), gen] { c->close(gen); });
}

foundation::Status Stream::send(Element stanza) {
    return core_->send(stanza);
}

StreamState Stream::state() const {
    std::lock_guard lock(core_->mutex);
    return core_->state;
}

std::string Stream::boundJid() const {
    std::lock_guard lock(core_->mutex);
    return core_->boundJid;
}

bool Stream::isSecured() const {
    std::lock_guard lock(core_->mutex);
    return core_->secured;
}

void Stream::holdAcknowledgements() {
    std::lock_guard lock(core_->mutex);
    if (core_->liveCounter)
        core_->liveCounter->held.store(true, std::memory_order_release);
}

foundation::Status Stream::sendAwaitingLargeResult(Element iq, std::size_t resultBytes) {
    return core_->sendAwaitingLargeResult(iq, resultBytes);
}

void Stream::stopTakingStanzas() {
    std::lock_guard lock(core_->mutex);
    if (!core_->liveCounter)
        return;
    core_->liveCounter->held.store(true, std::memory_order_release);
    core_->notTakingGen.store(core_->generation, std::memory_order_release);
}

bool Stream::isStreamManaged() const {
    std::lock_guard lock(core_->mutex);
    return core_->managed;
}

}  // namespace xmpp
