// Why a connection ended or never came up: refused certificates, a failed
// TLS handshake, refused credentials, stream errors and lost sockets.
#include "platform/xmpp/StreamCore.h"

#include <cstdlib>
#include <cstring>

namespace xmpp {

namespace {

using foundation::Status;

// Gives the text that classifyDisconnect puts into its status. The switch has no default, so a
// value outside these cases falls through to "unknown" instead of leaving the function without a
// result.
const char* streamErrorName(xmpp_error_type_t type) {
    switch (type) {
        case XMPP_SE_BAD_FORMAT:
            return "bad-format";
        case XMPP_SE_BAD_NS_PREFIX:
            return "bad-namespace-prefix";
        case XMPP_SE_CONFLICT:
            return "conflict";
        case XMPP_SE_CONN_TIMEOUT:
            return "connection-timeout";
        case XMPP_SE_HOST_GONE:
            return "host-gone";
        case XMPP_SE_HOST_UNKNOWN:
            return "host-unknown";
        case XMPP_SE_IMPROPER_ADDR:
            return "improper-addressing";
        case XMPP_SE_INTERNAL_SERVER_ERROR:
            return "internal-server-error";
        case XMPP_SE_INVALID_FROM:
            return "invalid-from";
        case XMPP_SE_INVALID_ID:
            return "invalid-id";
        case XMPP_SE_INVALID_NS:
            return "invalid-namespace";
        case XMPP_SE_INVALID_XML:
            return "invalid-xml";
        case XMPP_SE_NOT_AUTHORIZED:
            return "not-authorized";
        case XMPP_SE_POLICY_VIOLATION:
            return "policy-violation";
        case XMPP_SE_REMOTE_CONN_FAILED:
            return "remote-connection-failed";
        case XMPP_SE_RESOURCE_CONSTRAINT:
            return "resource-constraint";
        case XMPP_SE_RESTRICTED_XML:
            return "restricted-xml";
        case XMPP_SE_SEE_OTHER_HOST:
            return "see-other-host";
        case XMPP_SE_SYSTEM_SHUTDOWN:
            return "system-shutdown";
        case XMPP_SE_UNDEFINED_CONDITION:
            return "undefined-condition";
        case XMPP_SE_UNSUPPORTED_ENCODING:
            return "unsupported-encoding";
        case XMPP_SE_UNSUPPORTED_STANZA_TYPE:
            return "unsupported-stanza-type";
        case XMPP_SE_UNSUPPORTED_VERSION:
            return "unsupported-version";
        case XMPP_SE_XML_NOT_WELL_FORMED:
            return "xml-not-well-formed";
    }
    return "unknown";
}

}  // namespace

// The order of the checks decides which reason wins when several hold. The owner's own close comes
// first, so whatever the socket or server reports during it still ends in ok. A refusal while
// reading comes before the stream error, since that error can be a mere consequence of it.
Status Stream::Core::classifyDisconnect(int error, const xmpp_stream_error_t* streamError) const {
    if (userClosing)
        return Status::ok();
    if (!readFailure.isOk())
        return readFailure;
    if (streamError) {
        std::string why = std::string("stream error: ") + streamErrorName(streamError->type);
        // The server's text is optional: a conflict with the text "replaced" gives "stream error:
        // conflict (replaced)", and without a text the brackets are left out.
        if (streamError->text && *streamError->text)
            why += std::string(" (") + streamError->text + ")";
        return Status(kStreamServerError, why);
    }
    // Once the stream has been up, a recorded sign-in failure no longer explains its end, so this
    // check stands before the one on failure.
    if (everConnected) {
        return Status(kStreamConnectionLost,
                      error ? std::string("connection lost: ") + std::strerror(error)
                            : std::string("connection closed by the server"));
    }
    // What noteLog or onCertFail recorded is more exact than an errno or the closing fallback, so
    // it goes ahead of both.
    if (!failure.isOk())
        return failure;
    if (error)
        return Status(kStreamConnectFailed, std::strerror(error));
    return Status(kStreamConnectFailed, "connection closed while signing in");
}

// Fills failure by matching libstrophe's log wording, so a changed phrase there would leave only
// classifyDisconnect's general reasons. The check for the features comes before the early return,
// so smOffered is set even when a failure is already on record.
void Stream::Core::noteLog(xmpp_log_level_t, std::string_view area, std::string_view msg) {
    // libstrophe keeps the server's features to itself; its log of what
    // it received is the only place that shows them.
    if (msg.starts_with("RECV: ") && msg.find("features") != std::string_view::npos &&
        msg.find(kSmNs) != std::string_view::npos)
        smOffered = true;
    // The first reason stays, except a plain TLS failure, which a later line may replace with a
    // more telling one. A refused certificate has another code and therefore survives the
    // "Couldn't start TLS" line that may follow it.
    if (!failure.isOk() && failure.code() != kStreamTlsFailed)
        return;
    if (msg.find("Cannot authenticate") != std::string_view::npos ||
        (area == "xmpp" && msg.starts_with("SASL") && msg.ends_with("auth failed"))) {
        failure = Status(kStreamAuthFailed, "the server refused the credentials");
    } else if (msg.starts_with("TLS is not supported")) {
        failure =
            Status(kStreamTlsNotOffered, "the server offers no TLS; the credentials were not sent");
    } else if (msg.starts_with("Couldn't start TLS")) {
        if (failure.isOk())
            failure = Status(kStreamTlsFailed, "TLS handshake failed");
    } else if (msg.starts_with("connection failed, error ")) {
        // The prefix matched above is 25 characters long, so "connection failed, error 111" leaves
        // "111". The copy into a string is needed because atoi wants a terminated one; text that
        // is no number gives 0.
        const int err = std::atoi(std::string(msg.substr(25)).c_str());
        failure = Status(kStreamConnectFailed, "cannot connect to " + config.host + ":" +
                                                   std::to_string(config.port) + ": " +
                                                   std::strerror(err));
    } else if (msg.find("timed out") != std::string_view::npos && !everConnected) {
        failure = Status(kStreamConnectFailed, "connection attempt timed out");
    }
}

// The callback gets no user data, so it finds its stream through the thread-local ioCore; with
// none set, the certificate is refused without a recorded reason.
int Stream::Core::onCertFail(const xmpp_tlscert_t*, const char* const errormsg) {
    if (ioCore && ioCore->failure.isOk()) {
        ioCore->failure =
            Status(kStreamCertificateRefused, std::string("server certificate refused: ") +
                                                  (errormsg ? errormsg : "not trusted"));
    }
    // Zero tells libstrophe to end the connection; any path through here refuses the certificate.
    return 0;
}
}  // namespace xmpp
