// Keep-alive pings on the injectable clock.
#include "platform/xmpp/StreamCore.h"

namespace xmpp {

namespace {

using foundation::Status;

}  // namespace

void Stream::Core::schedulePing() {
    if (config.pingInterval <= foundation::Clock::Duration::zero() || !clock)
        return;
    std::weak_ptr<Core> weak = weak_from_this();
    const std::uint64_t gen = connGen;
    pingToken = clock->schedule(clock->now() + config.pingInterval, [weak, gen] {
        if (auto core = weak.lock())
            core->post([c = core.get(), gen] { c->sendPing(gen); });
    });
}

void Stream::Core::sendPing(std::uint64_t gen) {
    if (gen != connGen || !conn || !xmpp_conn_is_connected(conn) || userClosing)
        return;
    pingId = "ping-" + std::to_string(++pingCounter);
    Element ping("iq");
    ping.setAttr("type", "get");
    ping.setAttr("id", pingId);
    ping.setAttr("to", Jid::parse(jid).valueOr(Jid()).domain());
    ping.addChild(Element("ping", std::string(kPingNs)));
    const std::string xml = ping.toString();
    xmpp_send_raw(conn, xml.data(), xml.size());
    awaitPingAnswer(gen, clock->now());
    schedulePing();
}

// Counted from `from` (the ping, or the time-out just passed) rather than
// from when this runs, so a busy thread does not stretch the wait.
void Stream::Core::awaitPingAnswer(std::uint64_t gen, foundation::Clock::TimePoint from) {
    heardSincePing = false;
    pingDeadline = from + config.pingTimeout;
    std::weak_ptr<Core> weak = weak_from_this();
    pingTimeoutToken = clock->schedule(pingDeadline, [weak, gen, id = pingId] {
        if (auto core = weak.lock())
            core->post([c = core.get(), gen, id] { c->pingExpired(gen, id); });
    });
}

void Stream::Core::pingAnswered() {
    if (clock && pingTimeoutToken)
        clock->cancel(pingTimeoutToken);
    pingTimeoutToken = 0;
    pingId.clear();
}

void Stream::Core::pingExpired(std::uint64_t gen, const std::string& id) {
    if (gen != connGen || id != pingId)
        return;
    if (heardSincePing) {
        // The server is talking: its answer waits behind what it is still
        // sending (a backlog read at the pace the app can store it). Only
        // a stream silent for a whole time-out is gone.
        awaitPingAnswer(gen, pingDeadline);
        return;
    }
    pingId.clear();
    pingTimeoutToken = 0;
    deliver([](const Handlers& h) {
        if (h.pingTimeout)
            h.pingTimeout();
    });
}

void Stream::Core::stopPing() {
    if (clock) {
        if (pingToken)
            clock->cancel(pingToken);
        if (pingTimeoutToken)
            clock->cancel(pingTimeoutToken);
    }
    pingToken = pingTimeoutToken = 0;
    pingId.clear();
}
}  // namespace xmpp
