#pragma once
// What the devserver is told on its command line.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Result.h"

namespace devserver {

// The sign-in reply carries the messaging and voice-call passwords encrypted
// with a fixed key that the app shares; the app's constant must match.
inline constexpr std::string_view kDefaultImPasswordKey = "hy3ktenw7mqo2xcb";

struct Config {
    std::string host = "127.0.0.1";
    int port = 0;  // 0: any free port, read back with DevServer::port()
    std::filesystem::path stateDir;
    std::filesystem::path seedDir;

    // The admin API of the Prosody module; group send, room queries and
    // history archives need it and answer a clear failure without it.
    std::string prosodyAdmin;
    std::string adminSecret;
    std::string xmppDomain = "kovara.local";

    // The server's certificate and key (PEM): it answers https with them, as
    // the operator's servers do; without them, plain http (in-process tests).
    std::filesystem::path tlsCertificate;
    std::filesystem::path tlsKey;

    std::optional<std::chrono::seconds> maxLifetime;
    std::optional<int> parentPid;

    // Keys under which clients may encrypt the "requestJson=" form body.
    std::vector<std::string> appKeys;
    std::string imPasswordKey{kDefaultImPasswordKey};
    std::chrono::seconds tokenLifetime{2 * 3600};

    std::size_t maxUploadBytes = 64 * 1024 * 1024;
    std::size_t maxJsonBytes = 1024 * 1024;
    int maxJsonDepth = 64;

    // The seed's names, titles and descriptions made long (LongTexts.h),
    // for trying the screens with them.
    bool longTexts = false;

    std::string conferenceDomain() const { return "conference." + xmppDomain; }
};

// Only loopback addresses may be bound: "127.x.y.z", "::1" and "localhost".
bool isLoopbackHost(std::string_view host);

// Reads the arguments after the program name. "--help" is an error whose
// message is the usage text.
foundation::Result<Config> parseArguments(const std::vector<std::string>& args);

std::string usage();

}  // namespace devserver
