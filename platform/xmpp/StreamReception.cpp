// Reading what arrives: received stanzas into Elements and on to their
// handlers, and what the guard in front of the parser reports.
#include "platform/xmpp/StreamCore.h"

#include <sys/socket.h>

#include <cstring>
#include <vector>

namespace xmpp {

namespace {

using foundation::Status;

// Received stanzas deeper than this are dropped rather than copied.
constexpr int kMaxStanzaDepth = 32;

// Copies a received libstrophe stanza into our Element; false when it nests
// deeper than we accept.
bool fromStrophe(xmpp_stanza_t* s, std::string_view parentNs, int depth, Element& out) {
    if (depth > kMaxStanzaDepth)
        return false;
    const char* name = xmpp_stanza_get_name(s);
    const char* nsRaw = xmpp_stanza_get_ns(s);
    const std::string_view ns = nsRaw ? nsRaw : "";
    out = Element(name ? name : "", ns == parentNs ? std::string() : std::string(ns));

    const int count = xmpp_stanza_get_attribute_count(s);
    if (count > 0) {
        std::vector<const char*> pairs(static_cast<std::size_t>(count) * 2);
        const int filled = xmpp_stanza_get_attributes(s, pairs.data(), count * 2);
        for (int i = 0; i + 1 < filled; i += 2) {
            if (!pairs[i] || !pairs[i + 1] || std::strcmp(pairs[i], "xmlns") == 0)
                continue;
            out.setAttr(pairs[i], pairs[i + 1]);
        }
    }

    const std::string_view childParentNs = ns.empty() ? parentNs : ns;
    std::string text;
    for (xmpp_stanza_t* c = xmpp_stanza_get_children(s); c; c = xmpp_stanza_get_next(c)) {
        if (xmpp_stanza_is_text(c)) {
            if (const char* t = xmpp_stanza_get_text_ptr(c))
                text.append(t);
        } else if (xmpp_stanza_is_tag(c)) {
            Element child;
            if (!fromStrophe(c, childParentNs, depth + 1, child))
                return false;
            out.addChild(std::move(child));
        }
    }
    out.setText(std::move(text));
    return true;
}

}  // namespace

void Stream::Core::receive(xmpp_stanza_t* raw) {
    // Before the connect event libstrophe is still binding; what arrives is its own.
    if (!everConnected)
        return;
    heardSincePing = true;
    // Every stanza after <enabled/> counts once, whoever handles it; the
    // ones handled here count in turn with those on the engine queue.
    const std::shared_ptr<SmCounter> counter = smOn ? smCounter : nullptr;
    Element stanza;
    if (!fromStrophe(raw, {}, 1, stanza)) {
        countHandled(counter);
        return;
    }
    const std::string& name = stanza.name();
    // The connect event fires while libstrophe handles the IQ result that
    // completed sign-in; our handlers then see that same IQ right after.
    if (std::exchange(swallowSignInResult, false) && name == "iq" &&
        stanza.attr("type") == "result") {
        countHandled(counter);
        return;
    }
    if (name == "iq") {
        const std::string_view type = stanza.attr("type");
        if (type == "result" || type == "error")
            forgetLargeResult(stanza.attr("id"));
        if ((type == "result" || type == "error") && !pingId.empty() &&
            stanza.attr("id") == pingId) {
            pingAnswered();
            countHandled(counter);
            return;
        }
        if (type == "get" && stanza.child("ping", kPingNs)) {
            Element pong("iq");
            pong.setAttr("type", "result");
            if (stanza.hasAttr("id"))
                pong.setAttr("id", std::string(stanza.attr("id")));
            if (stanza.hasAttr("from"))
                pong.setAttr("to", std::string(stanza.attr("from")));
            const std::string xml = pong.toString();
            xmpp_send_raw(conn, xml.data(), xml.size());
            countHandled(counter);
            return;
        }
        auto self = shared_from_this();
        deliverStanza([self, counter, stanza = std::move(stanza)](const Handlers& h) {
            const bool handled = h.iq && h.iq(stanza);
            if (!handled)
                self->answerUnhandledIq(stanza);
            if (counter)
                counter->count();
        });
    } else if (name == "message") {
        deliverStanza([counter, stanza = std::move(stanza)](const Handlers& h) {
            if (h.message)
                h.message(stanza);
            if (counter)
                counter->count();
        });
    } else if (name == "presence") {
        deliverStanza([counter, stanza = std::move(stanza)](const Handlers& h) {
            if (h.presence)
                h.presence(stanza);
            if (counter)
                counter->count();
        });
    } else {
        countHandled(counter);
    }
}

void Stream::Core::stanzaDropped(std::string_view name, std::string_view) {
    // Counted as handled, so a server that keeps it for a later sign-in
    // (stream management) hears it was taken and does not send it again.
    if (everConnected && isStanzaName(name))
        countHandled(smOn ? smCounter : nullptr);
}

std::size_t Stream::Core::resultBound(std::string_view id) {
    return everConnected ? largeResultBound(id, false) : 0;
}

void Stream::Core::resultDropped(std::string_view id, std::string_view why) {
    const std::size_t bound = largeResultBound(id, true);
    if (!everConnected || bound == 0)
        return;
    // The asker hears that its result will not come, as an error of ours.
    Element error("iq");
    error.setAttr("type", "error");
    error.setAttr("id", std::string(id));
    error.addChild(Element("error")
                       .setAttr("type", "wait")
                       .addChild(Element("resource-constraint", std::string(kStanzaErrorNs)))
                       .addChild(Element("text", std::string(kStanzaErrorNs))
                                     .setText("the result was skipped (" + std::string(why) +
                                              ", bound " + std::to_string(bound) + " bytes)")));
    deliver([error = std::move(error)](const Handlers& h) {
        if (h.iq)
            (void)h.iq(error);
    });
}

void Stream::Core::streamRefused(const std::string& why) {
    if (readFailure.isOk())
        readFailure = Status(kStreamRefused, "stream refused: " + why);
}

void Stream::Core::closeIfRefused() {
    if (readFailure.isOk() || closingRefused || !conn || xmpp_conn_is_disconnected(conn))
        return;
    closingRefused = true;
    stopPing();
    xmpp_disconnect(conn);
    if (sock >= 0)
        ::shutdown(sock, SHUT_RD);
}
}  // namespace xmpp
