/*
 * Runs one libstrophe connection on its own thread and lets test threads talk to it through queues
 * guarded by a mutex. connect() sets up the library's objects and starts loop(), which sends what
 * send() queued and runs the library's callbacks. Those callbacks turn stanzas into Element trees,
 * append them to received_, update the state and wake the waiting threads. waitFor() takes matches
 * out of received_, and sync() builds a ping round trip from send() and waitFor(). The library's
 * objects are touched by connect() before the thread starts, by the thread while it runs, and by
 * disconnect() after joining it.
 */
#include "tests/integration/XmppTestClient.h"

#include <pthread.h>
#include <strophe.h>

namespace integration {

using foundation::Status;

// A missing attribute and an empty one both give an empty string.
std::string Element::attr(const std::string& key) const {
    auto it = attrs.find(key);
    return it == attrs.end() ? std::string() : it->second;
}

// An empty childNs matches any namespace. The pointer refers into this element's children, so it
// is valid only while they stay unchanged.
const Element* Element::child(const std::string& childName, const std::string& childNs) const {
    for (const auto& c : children) {
        if (c.name == childName && (childNs.empty() || c.ns == childNs))
            return &c;
    }
    return nullptr;
}

std::string Element::childText(const std::string& childName) const {
    const Element* c = child(childName);
    return c ? c->text : std::string();
}

// Works in one pass over the input, so the ampersands it writes are not escaped again: a<b&c
// becomes a&lt;b&amp;c. Bytes of multi-byte UTF-8 characters never equal these ASCII characters
// and pass through unchanged.
std::string xmlEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        switch (ch) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += ch;
        }
    }
    return out;
}

// Defined here so that the header needs no libstrophe types.
struct XmppTestClient::Native {
    xmpp_ctx_t* ctx = nullptr;
    xmpp_conn_t* conn = nullptr;
};

namespace {

// Copies the stanza into plain values, because the library's stanza is not kept beyond the handler
// call. Recurses through child tags; xml stays empty here and is filled by the handler for the top
// element.
Element toElement(xmpp_ctx_t* ctx, xmpp_stanza_t* stanza) {
    Element e;
    if (const char* name = xmpp_stanza_get_name(stanza))
        e.name = name;
    if (const char* ns = xmpp_stanza_get_ns(stanza))
        e.ns = ns;
    int count = xmpp_stanza_get_attribute_count(stanza);
    std::vector<const char*> pairs(static_cast<size_t>(count) * 2);
    // The count is now of filled slots, names and values alternating: two attributes give 4, read
    // at i = 0 and i = 2.
    count = xmpp_stanza_get_attributes(stanza, pairs.data(), static_cast<int>(pairs.size()));
    for (int i = 0; i + 1 < count; i += 2)
        e.attrs[pairs[i]] = pairs[i + 1] ? pairs[i + 1] : "";
    if (char* text = xmpp_stanza_get_text(stanza)) {
        e.text = text;
        // The text is a copy the library allocated for the caller, so it goes back through the
        // library's own free.
        xmpp_free(ctx, text);
    }
    for (xmpp_stanza_t* c = xmpp_stanza_get_children(stanza); c; c = xmpp_stanza_get_next(c)) {
        if (xmpp_stanza_is_tag(c))
            e.children.push_back(toElement(ctx, c));
    }
    return e;
}

}  // namespace

XmppTestClient::XmppTestClient(const StackInfo& stack) : stack_(stack), native_(new Native) {
    // The library's initialisation is global, so it runs once per process however many clients are
    // made. stack_ is held by reference and must outlive the client.
    static std::once_flag once;
    std::call_once(once, [] { xmpp_initialize(); });
}

// Must be defined where Native is complete, since the unique_ptr deletes it. Joining the thread
// here also keeps callbacks from reaching a destroyed client.
XmppTestClient::~XmppTestClient() {
    disconnect();
}

Status XmppTestClient::connect(const std::string& username, const std::string& password,
                               const std::string& resource, bool sendPresence) {
    {
        std::lock_guard lock(mutex_);
        if (state_ != State::Idle)
            return Status::error("a test client connects only once");
        state_ = State::Connecting;
        sendPresence_ = sendPresence;
    }
    native_->ctx = xmpp_ctx_new(nullptr, nullptr);
    native_->conn = xmpp_conn_new(native_->ctx);
    // With this flag the connection fails rather than carry on without TLS.
    xmpp_conn_set_flags(native_->conn, XMPP_CONN_FLAG_MANDATORY_TLS);
    xmpp_conn_set_cafile(native_->conn, stack_.caCert.c_str());
    const std::string jid = stack_.jidOf(username) + "/" + resource;
    xmpp_conn_set_jid(native_->conn, jid.c_str());
    xmpp_conn_set_pass(native_->conn, password.c_str());

    xmpp_handler_add(
        native_->conn,
        [](xmpp_conn_t*, xmpp_stanza_t* stanza, void* self) -> int {
            auto* client = static_cast<XmppTestClient*>(self);
            const char* name = xmpp_stanza_get_name(stanza);
            if (!name)
                return 1;
            std::string n = name;
            if (n != "message" && n != "presence" && n != "iq")
                return 1;
            Element e = toElement(client->native_->ctx, stanza);
            char* buf = nullptr;
            size_t len = 0;
            if (xmpp_stanza_to_text(stanza, &buf, &len) == XMPP_EOK) {
                e.xml.assign(buf, len);
                xmpp_free(client->native_->ctx, buf);
            }
            // The element is built before locking, so test threads are held up only for the
            // append.
            std::lock_guard lock(client->mutex_);
            client->received_.push_back(std::move(e));
            client->changed_.notify_all();
            // A non-zero return keeps the handler installed for the next stanza.
            return 1;
        },
        nullptr, nullptr, nullptr, this);

    int rc = xmpp_connect_client(
        native_->conn, stack_.xmppHost.c_str(), static_cast<unsigned short>(stack_.xmppPort),
        [](xmpp_conn_t* conn, xmpp_conn_event_t event, int, xmpp_stream_error_t*, void* self) {
            auto* client = static_cast<XmppTestClient*>(self);
            std::lock_guard lock(client->mutex_);
            if (event == XMPP_CONN_CONNECT) {
                client->secured_ = xmpp_conn_is_secured(conn) != 0;
                if (const char* bound = xmpp_conn_get_bound_jid(conn))
                    client->boundJid_ = bound;
                // Goes to the front so that presence precedes stanzas queued while still
                // connecting: a queued iq leaves second.
                if (client->sendPresence_)
                    client->outgoing_.insert(client->outgoing_.begin(), "<presence/>");
                client->state_ = State::Connected;
            } else {
                // Losing the connection while signing in is a failure; losing it later is a close.
                client->state_ =
                    client->state_ == State::Connecting ? State::Failed : State::Closed;
            }
            client->changed_.notify_all();
        },
        this);
    if (rc != XMPP_EOK) {
        std::lock_guard lock(mutex_);
        state_ = State::Failed;
    } else {
        thread_ = std::thread([this] { loop(); });
    }

    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(60),
                      [this] { return state_ != State::Connecting; });
    if (state_ == State::Connected)
        return Status::ok();
    // Read before disconnect(), whose shutdown may still change the state.
    const bool timedOut = state_ == State::Connecting;
    // disconnect() locks this mutex and joins a thread whose callbacks need it, so holding it here
    // would deadlock.
    lock.unlock();
    disconnect();
    return Status::error(timedOut ? "signing in as " + username + " timed out"
                                  : "signing in as " + username + " failed");
}

void XmppTestClient::loop() {
    // The idle test leaves the fixture's threads out of the app's count.
    ::pthread_setname_np(::pthread_self(), "test-xmpp");
    for (;;) {
        std::vector<std::string> batch;
        {
            std::lock_guard lock(mutex_);
            if (stop_)
                break;
            // Until sign-in completes, queued stanzas stay in outgoing_. The swap lets them be
            // sent without holding the mutex.
            if (state_ == State::Connected)
                batch.swap(outgoing_);
        }
        for (const auto& xml : batch)
            xmpp_send_raw(native_->conn, xml.data(), xml.size());
        // Waits up to 20 ms for network events, which bounds how long a new stanza or a stop
        // request goes unnoticed.
        xmpp_run_once(native_->ctx, 20);
    }
    // A clean close lets the server deliver presence and end the session now.
    xmpp_disconnect(native_->conn);
    // The closing handshake needs the event loop to keep running; 50 rounds of 20 ms limit it to
    // about a second.
    for (int i = 0; i < 50; ++i) {
        {
            std::lock_guard lock(mutex_);
            if (state_ != State::Connected)
                break;
        }
        xmpp_run_once(native_->ctx, 20);
    }
}

// Can be called repeatedly: a joined thread is no longer joinable and released pointers are null.
// The connection is released before the context it belongs to. Stanzas already received stay
// available.
void XmppTestClient::disconnect() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    if (thread_.joinable())
        thread_.join();
    if (native_->conn) {
        xmpp_conn_release(native_->conn);
        native_->conn = nullptr;
    }
    if (native_->ctx) {
        xmpp_ctx_free(native_->ctx);
        native_->ctx = nullptr;
    }
}

void XmppTestClient::send(std::string xml) {
    std::lock_guard lock(mutex_);
    outgoing_.push_back(std::move(xml));
}

// Rescans from the oldest stanza after each wake-up and leaves those that don't match in order for
// other waits. The predicate runs with the mutex held, so it must not call this client's methods.
std::optional<Element> XmppTestClient::waitFor(const Match& match,
                                               std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(mutex_);
    for (;;) {
        for (auto it = received_.begin(); it != received_.end(); ++it) {
            if (match(*it)) {
                Element found = std::move(*it);
                received_.erase(it);
                return found;
            }
        }
        if (changed_.wait_until(lock, deadline) == std::cv_status::timeout) {
            // One last look: the stanza may have come with the timeout.
            for (auto it = received_.begin(); it != received_.end(); ++it) {
                if (match(*it)) {
                    Element found = std::move(*it);
                    received_.erase(it);
                    return found;
                }
            }
            return std::nullopt;
        }
    }
}

Status XmppTestClient::sync() {
    std::string id;
    {
        std::lock_guard lock(mutex_);
        // A new number per call, starting at sync-1, keeps a late answer to an earlier ping from
        // being taken for this one.
        id = "sync-" + std::to_string(++nextSync_);
    }
    send("<iq type='get' id='" + id + "' to='" + xmlEscape(stack_.xmppDomain) +
         "'><ping xmlns='urn:xmpp:ping'/></iq>");
    auto pong = waitFor([&](const Element& e) { return e.name == "iq" && e.attr("id") == id; });
    if (!pong)
        return Status::error("no answer to " + id);
    // An error reply carries the same id, so the type has to be checked as well.
    if (pong->attr("type") != "result")
        return Status::error(id + " answered: " + pong->xml);
    return Status::ok();
}

bool XmppTestClient::hasReceived(const Match& match) const {
    std::lock_guard lock(mutex_);
    for (const auto& e : received_) {
        if (match(e))
            return true;
    }
    return false;
}

bool XmppTestClient::connected() const {
    std::lock_guard lock(mutex_);
    return state_ == State::Connected;
}

bool XmppTestClient::secured() const {
    std::lock_guard lock(mutex_);
    return secured_;
}

std::string XmppTestClient::boundJid() const {
    std::lock_guard lock(mutex_);
    return boundJid_;
}

std::string XmppTestClient::bareJid() const {
    std::string full = boundJid();
    // Without a slash find() gives npos and the whole string is returned, so an unbound client
    // yields an empty string.
    return full.substr(0, full.find('/'));
}

}  // namespace integration
