/*
 * Turns the argument list into a Config, or into an error status whose message says what was
 * wrong. parseArguments goes through the list once, starting from the defaults in Config, so an
 * option that is not given leaves its field alone. Bad names and bad numbers end the pass at the
 * first one found. Rules that span options, such as the required directories and the TLS pair,
 * wait until the list is used up, so the options may come in any order.
 */
#include "tools/devserver/Config.h"

#include <algorithm>
#include <iterator>

#include <arpa/inet.h>

#include <charconv>
#include <limits>

namespace devserver {

using foundation::Result;
using foundation::Status;

namespace {

// Takes the text as a number only when the whole of it is one: from_chars stops at the first
// character it cannot use, so "12ab" leaves ptr short of the end and is refused. A number too
// large for Int sets ec, and one that fits is still held to min and max, both inclusive.
template <typename Int>
std::optional<Int> parseInt(std::string_view text, Int min, Int max) {
    Int value{};
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || ptr != text.data() + text.size() || value < min || value > max) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

bool isLoopbackHost(std::string_view host) {
    if (host == "localhost" || host == "::1")
        return true;
    // inet_pton takes a full dotted IPv4 address and nothing else, so a host name such as
    // "example.com" is refused here without being looked up.
    in_addr addr{};
    // inet_pton wants a terminated string, which a string_view does not promise, hence the copy.
    std::string text(host);
    if (inet_pton(AF_INET, text.c_str(), &addr) != 1)
        return false;
    return (ntohl(addr.s_addr) >> 24) == 127;
}

std::string usage() {
    return "usage: devserver --state DIR --seed DIR [--host 127.0.0.1] [--port N]\n"
           "                 [--prosody-admin URL --admin-secret S] [--xmpp-domain D]\n"
           "                 [--tls-cert PEM --tls-key PEM]\n"
           "                 [--max-lifetime SECONDS] [--parent-pid PID]\n"
           "                 [--app-key KEY]... [--im-password-key KEY]\n"
           "                 [--token-lifetime SECONDS] [--max-upload-bytes N]\n"
           "                 [--long-texts]\n";
}

Result<Config> parseArguments(const std::vector<std::string>& args) {
    Config config;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& name = args[i];
        if (name == "--help" || name == "-h")
            return Status::error(usage());
        // The one option without a value: it must be handled before the code below, which would
        // take the next argument as its value.
        if (name == "--long-texts") {
            config.longTexts = true;
            continue;
        }
        // The name is checked before its value is looked for, so an unknown option at the end of
        // the line is reported as unknown and not as lacking a value. A new option with a value
        // needs an entry here as well as a branch below.
        static constexpr std::string_view kValued[] = {
            "--host", "--port", "--state", "--seed", "--prosody-admin", "--admin-secret",
            "--xmpp-domain", "--max-lifetime", "--parent-pid", "--app-key", "--im-password-key",
            "--token-lifetime", "--max-upload-bytes", "--tls-cert", "--tls-key"};
        if (std::find(std::begin(kValued), std::end(kValued), name) == std::end(kValued))
            return Status::error("unknown option " + name + "\n" + usage());
        if (i + 1 >= args.size())
            return Status::error("missing value after " + name + "\n" + usage());
        // Moves i past the value, so the loop goes on at the next name. The value is taken as it
        // stands, even when it looks like an option: in "--host --port" the host becomes "--port".
        const std::string& value = args[++i];
        if (name == "--host") {
            config.host = value;
        } else if (name == "--port") {
            auto port = parseInt<int>(value, 0, 65535);
            if (!port)
                return Status::error("--port wants 0 to 65535, got " + value);
            config.port = *port;
        } else if (name == "--state") {
            config.stateDir = value;
        } else if (name == "--seed") {
            config.seedDir = value;
        } else if (name == "--prosody-admin") {
            config.prosodyAdmin = value;
        } else if (name == "--admin-secret") {
            config.adminSecret = value;
        } else if (name == "--xmpp-domain") {
            config.xmppDomain = value;
        } else if (name == "--tls-cert") {
            config.tlsCertificate = value;
        } else if (name == "--tls-key") {
            config.tlsKey = value;
        } else if (name == "--max-lifetime") {
            auto seconds = parseInt<long>(value, 1, std::numeric_limits<int>::max());
            if (!seconds)
                return Status::error("--max-lifetime wants seconds, got " + value);
            config.maxLifetime = std::chrono::seconds(*seconds);
        } else if (name == "--parent-pid") {
            auto pid = parseInt<int>(value, 1, std::numeric_limits<int>::max());
            if (!pid)
                return Status::error("--parent-pid wants a process id, got " + value);
            config.parentPid = *pid;
        } else if (name == "--app-key") {
            // Repeating this option adds a key, in the order given; repeating any other option
            // with a value replaces the earlier value.
            config.appKeys.push_back(value);
        } else if (name == "--im-password-key") {
            config.imPasswordKey = value;
        } else if (name == "--token-lifetime") {
            auto seconds = parseInt<long>(value, 1, std::numeric_limits<int>::max());
            if (!seconds)
                return Status::error("--token-lifetime wants seconds, got " + value);
            config.tokenLifetime = std::chrono::seconds(*seconds);
        } else if (name == "--max-upload-bytes") {
            // The upper bound is 2^40 bytes. The shift is done in std::size_t because 40 places
            // are more than a plain int has.
            auto bytes = parseInt<std::size_t>(value, 1, std::size_t{1} << 40);
            if (!bytes)
                return Status::error("--max-upload-bytes wants a size, got " + value);
            config.maxUploadBytes = *bytes;
        } else {
            // Reached only by a name that is listed in kValued but has no branch above.
            return Status::error("unknown option " + name + "\n" + usage());
        }
    }
    // An empty path stands for an option not given, so "--state" followed by an empty argument is
    // refused the same way.
    if (config.stateDir.empty())
        return Status::error("--state is required\n" + usage());
    if (config.seedDir.empty())
        return Status::error("--seed is required\n" + usage());
    if (!isLoopbackHost(config.host)) {
        return Status::error("refusing to bind " + config.host +
                             ": the devserver listens on loopback only");
    }
    // The two differ in emptiness exactly when one of the pair was given without the other.
    if (config.tlsCertificate.empty() != config.tlsKey.empty())
        return Status::error("--tls-cert and --tls-key go together\n" + usage());
    // This holds one way only: an admin secret without a Prosody address is accepted.
    if (!config.prosodyAdmin.empty() && config.adminSecret.empty()) {
        return Status::error("--prosody-admin needs --admin-secret");
    }
    return config;
}

}  // namespace devserver
