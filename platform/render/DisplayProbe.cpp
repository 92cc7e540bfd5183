/*
 * Asks an X display whether it answers, within a time limit. The display name is parsed into a
 * local socket or a TCP address, and one loop then carries a non-blocking socket through
 * connecting, sending the setup request and waiting for something to come back. The helpers report
 * failure through errno or a small state number, which the loop turns into the reason given in the
 * final error. A failed attempt closes its socket, and the next round begins with a new one until
 * the clock reaches the deadline.
 */
#include "platform/render/DisplayProbe.h"

#include <bit>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <chrono>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace render {
namespace {

// How often a wait looks at the clock: it may be a test's, and nothing
// wakes a poll() when it moves.
constexpr int kLookMs = 20;

// The whole text must be a number: from_chars stops at the first character it cannot use, so "1x"
// fails the end test, and empty text is an error of its own. The upper limit keeps 6000 + number
// within a 16-bit port: 6000 + 59535 = 65535.
std::optional<int> number(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0 || value > 59535)
        return std::nullopt;
    return value;
}

// A connected, non-blocking socket to the display, or -1 (errno says why).
int connectTo(const XDisplayAddress& address) {
    if (address.local) {
        const std::string path = "/tmp/.X11-unix/X" + std::to_string(address.number);
        // The abstract name first, as Xlib tries it, then the file.
        for (const bool abstract : {true, false}) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (fd < 0)
                return -1;
            sockaddr_un to{};
            to.sun_family = AF_UNIX;
            const std::size_t offset = abstract ? 1 : 0;
            // An abstract name begins with a zero byte, which the zeroed struct already holds, so
            // the path goes in one place further on. The length below counts only the bytes in
            // use, because trailing zeros would become part of an abstract name.
            std::memcpy(to.sun_path + offset, path.data(), path.size());
            const auto length =
                static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size());
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), length) == 0 ||
                errno == EINPROGRESS || errno == EAGAIN)
                return fd;
            // close() may overwrite errno, which the caller reads for its message.
            const int why = errno;
            ::close(fd);
            errno = why;
        }
        return -1;
    }
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(address.host.c_str(), std::to_string(address.port).c_str(), &hints,
                      &found) != 0 ||
        !found) {
        // getaddrinfo() reports through its return value, so errno is set here for the caller to
        // turn into text.
        errno = EHOSTUNREACH;
        return -1;
    }
    int fd = -1;
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0)
            continue;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0 && errno != EINPROGRESS) {
            const int why = errno;
            ::close(fd);
            fd = -1;
            errno = why;
        }
    }
    ::freeaddrinfo(found);
    return fd;
}

// Whether a socket that is connecting has connected: 1 yes, 0 not yet, -1
// refused.
int connected(int fd) {
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, 0) <= 0)
        return 0;
    // A socket also becomes writable when its connection attempt fails; SO_ERROR tells the two
    // cases apart.
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0)
        return -1;
    return 1;
}

}  // namespace

std::optional<XDisplayAddress> parseXDisplay(std::string_view display) {
    // The last colon, since an IPv6 host has colons of its own: "[::1]:3.1" splits into "[::1]"
    // and "3.1", and cutting the screen off leaves number 3.
    const std::size_t colon = display.rfind(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    std::string_view host = display.substr(0, colon);
    std::string_view rest = display.substr(colon + 1);
    // "host::n" is DECnet, which no one runs.
    if (host.ends_with(':'))
        return std::nullopt;
    if (const std::size_t dot = rest.find('.'); dot != std::string_view::npos)
        rest = rest.substr(0, dot);
    const auto n = number(rest);
    if (!n)
        return std::nullopt;
    XDisplayAddress address;
    address.number = *n;
    if (host.empty() || host == "unix")
        return address;
    // The brackets only set the address off from the display number; getaddrinfo() wants it bare.
    if (host.starts_with('[') && host.ends_with(']'))
        host = host.substr(1, host.size() - 2);
    address.local = false;
    address.host = std::string(host);
    address.port = 6000 + *n;
    return address;
}

foundation::Status waitForXDisplay(std::string_view display, const foundation::Clock& clock,
                                   foundation::Clock::Duration bound, int* held) {
    const auto address = parseXDisplay(display);
    const std::string name(display);
    if (!address)
        return foundation::Status::error("the display name \"" + name + "\" is not one of X's");
    const auto deadline = clock.now() + bound;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(bound).count();
    // The connection setup with no authorisation, in this machine's byte
    // order: any answer (even a refusal for want of one) is the server's.
    const unsigned char order = std::endian::native == std::endian::little ? 'l' : 'B';
    // The protocol's major version, 11, is a 16-bit field in bytes 2 and 3, so its low byte goes
    // first or second according to the order announced in byte 0.
    const unsigned char setup[12] = {order, 0, static_cast<unsigned char>(order == 'l' ? 11 : 0),
                                     static_cast<unsigned char>(order == 'l' ? 0 : 11), 0, 0,
                                     0, 0, 0, 0, 0, 0};
    int fd = -1;
    bool sent = false;
    std::string lastError = "nothing listens there";
    for (;;) {
        if (fd < 0) {
            fd = connectTo(*address);
            sent = false;
            if (fd < 0)
                lastError = std::strerror(errno);
        }
        if (fd >= 0 && !sent) {
            const int state = connected(fd);
            if (state < 0) {
                lastError = "the connection was refused";
                ::close(fd);
                fd = -1;
            } else if (state > 0) {
                // MSG_NOSIGNAL makes a peer that has gone show up as an error here, not as a
                // SIGPIPE, which by default ends the process. A partly sent request counts as a
                // failure, so the next round starts on a fresh connection.
                sent = ::send(fd, setup, sizeof setup, MSG_NOSIGNAL) == sizeof setup;
                if (!sent) {
                    lastError = std::strerror(errno);
                    ::close(fd);
                    fd = -1;
                }
            }
        }
        if (fd >= 0 && sent) {
            pollfd p{fd, POLLIN, 0};
            // Once the request is out, this poll is the round's pause. The socket is kept between
            // rounds, so a slow server sees one request and not a new connection every 20 ms.
            if (::poll(&p, 1, kLookMs) > 0) {
                // An answer, or the server closing on us: either way Xlib
                // will not wait for it.
                if (held)
                    *held = fd;
                else
                    ::close(fd);
                return foundation::Status::ok();
            }
            lastError = "it took the connection but did not answer";
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(kLookMs));
        }
        // Tested at the end of a round, so even a bound of zero gets one attempt.
        if (clock.now() >= deadline)
            break;
    }
    if (fd >= 0)
        ::close(fd);
    return foundation::Status::error("the X display \"" + name + "\" did not answer within " +
                                     std::to_string(seconds) + " s (" + lastError + ")");
}

}  // namespace render
