// Stream management: the count of handled stanzas and its acknowledgements.
#include "platform/xmpp/StreamCore.h"

namespace xmpp {

namespace {

using foundation::Status;

}  // namespace

void Stream::Core::countHandled(const std::shared_ptr<SmCounter>& counter) {
    if (!counter)
        return;
    deliver([counter](const Handlers&) { counter->count(); });
}

void Stream::Core::smElement(xmpp_stanza_t* raw) {
    const char* nameRaw = xmpp_stanza_get_name(raw);
    const std::string_view name = nameRaw ? nameRaw : "";
    if (name == "enabled") {
        smOn = true;
        smCounter = std::make_shared<SmCounter>();
        std::lock_guard lock(mutex);
        if (connGen == generation) {
            managed = true;
            liveCounter = smCounter;
        }
    } else if (name == "failed") {
        smOn = false;
        smCounter.reset();
        std::lock_guard lock(mutex);
        liveCounter.reset();
    } else if (name == "r" && smOn) {
        // Answered once the engine queue has handled what came before it.
        std::weak_ptr<Core> weak = weak_from_this();
        queue->async([weak, counter = smCounter, gen = connGen] {
            if (auto core = weak.lock())
                core->post([c = core.get(), counter, gen] { c->sendAck(gen, counter); });
        });
    }
    // The server's own <a/> needs nothing: we never ask for one.
}

void Stream::Core::sendAck(std::uint64_t gen, const std::shared_ptr<SmCounter>& counter) {
    if (!counter || counter != smCounter || gen != connGen || !conn ||
        !xmpp_conn_is_connected(conn))
        return;
    const std::string xml = std::string("<a xmlns='") + kSmNs + "' h='" +
                            std::to_string(counter->handled.load(std::memory_order_acquire)) +
                            "'/>";
    xmpp_send_raw(conn, xml.data(), xml.size());
}
}  // namespace xmpp
