#pragma once
// A scripted XMPP server on loopback for tests, driven step by step from the
// test thread: enough of the protocol (plain stream or StartTLS with a
// certificate the test names, SASL PLAIN, bind) to bring a client online and
// then talk to it stanza by stanza, or to send it whatever a hostile server
// would.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <utility>

namespace xmpp::testing {

inline constexpr auto kServerWait = std::chrono::seconds(10);

class FakeServer {
  public:
    FakeServer() {
        listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listenFd_, 4);
        socklen_t len = sizeof addr;
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
    }
    ~FakeServer() {
        closeClient();
        ::close(listenFd_);
    }

    std::uint16_t port() const { return port_; }

    bool accept() {
        closeClient();
        pollfd p{listenFd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kServerWait).count())) <= 0)
            return false;
        clientFd_ = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        buffer_.clear();
        return clientFd_ >= 0;
    }

    // Brings the client online: stream, SASL PLAIN, stream restart, bind;
    // with `offerSm`, the features after the restart name stream management.
    ::testing::AssertionResult signIn(bool offerSm = false,
                                      const std::string& jid = "13800000001@kovara.test/phone") {
        if (!accept())
            return ::testing::AssertionFailure() << "no client connected";
        if (!expectStreamHeader())
            return ::testing::AssertionFailure() << "no stream header";
        return authenticateAndBind(offerSm, jid);
    }

    // Offers StartTLS (beside SASL PLAIN, as a careless server would) to a
    // client that just opened its stream, and runs the server's side of the
    // handshake with the certificate and key files (PEM). True once the
    // client completed it: what is sent and read afterwards goes through TLS.
    // False when the client never asked for TLS or refused the handshake.
    bool startTls(const std::string& certFile, const std::string& keyFile) {
        send(header() +
             "<stream:features><starttls xmlns='urn:ietf:params:xml:ns:xmpp-tls'><required/>"
             "</starttls><mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>"
             "<mechanism>PLAIN</mechanism></mechanisms></stream:features>");
        if (!expect("urn:ietf:params:xml:ns:xmpp-tls") || !expect(">"))
            return false;
        send("<proceed xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>");
        ctx_ = SSL_CTX_new(TLS_server_method());
        if (!ctx_ || SSL_CTX_use_certificate_chain_file(ctx_, certFile.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(ctx_, keyFile.c_str(), SSL_FILETYPE_PEM) != 1)
            return false;
        // The handshake blocks; a client that stops answering ends it.
        const timeval wait{static_cast<time_t>(kServerWait.count()), 0};
        ::setsockopt(clientFd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        ::setsockopt(clientFd_, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
        ssl_ = SSL_new(ctx_);
        SSL_set_fd(ssl_, clientFd_);
        if (SSL_accept(ssl_) != 1) {
            ERR_clear_error();
            endTls();
            return false;
        }
        return true;
    }

    // After startTls: the client's restarted stream, then as signIn goes on.
    ::testing::AssertionResult signInOverTls(const std::string& jid) {
        if (!expectStreamHeader())
            return ::testing::AssertionFailure() << "no stream header over TLS";
        return authenticateAndBind(false, jid);
    }

    ::testing::AssertionResult authenticateAndBind(bool offerSm, const std::string& jid) {
        send(header() +
             "<stream:features><mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>"
             "<mechanism>PLAIN</mechanism></mechanisms></stream:features>");
        if (!expect("</auth>"))
            return ::testing::AssertionFailure() << "no auth";
        send("<success xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>");
        if (!expectStreamHeader())
            return ::testing::AssertionFailure() << "no restart";
        send(header() +
             "<stream:features><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'/>" +
             std::string(offerSm ? "<sm xmlns='urn:xmpp:sm:3'/>" : "") + "</stream:features>");
        auto bind = expect("</iq>");
        if (!bind)
            return ::testing::AssertionFailure() << "no bind";
        std::smatch m;
        if (!std::regex_search(*bind, m, std::regex("id=[\"']([^\"']+)[\"']")))
            return ::testing::AssertionFailure() << "bind without id: " << *bind;
        send("<iq type='result' id='" + m[1].str() +
             "'><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'>"
             "<jid>" + jid + "</jid></bind></iq>");
        return ::testing::AssertionSuccess();
    }

    static std::string header() {
        return "<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
               "xmlns:stream='http://etherx.jabber.org/streams' id='s1' from='kovara.test' "
               "version='1.0'>";
    }

    bool expectStreamHeader() { return expect("<stream:stream") && expect(">"); }

    void send(std::string_view xml) {
        while (!xml.empty() && clientFd_ >= 0) {
            const ssize_t n = ssl_ ? SSL_write(ssl_, xml.data(), static_cast<int>(xml.size()))
                                   : ::send(clientFd_, xml.data(), xml.size(), MSG_NOSIGNAL);
            if (n <= 0)
                return;
            xml.remove_prefix(static_cast<std::size_t>(n));
        }
    }

    // What the client sent up to and including `needle`, once it has.
    std::optional<std::string> expect(std::string_view needle) {
        const auto deadline = std::chrono::steady_clock::now() + kServerWait;
        for (;;) {
            if (auto at = buffer_.find(needle); at != std::string::npos) {
                std::string got = buffer_.substr(0, at + needle.size());
                buffer_.erase(0, at + needle.size());
                return got;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || clientFd_ < 0)
                return std::nullopt;
            pollfd p{clientFd_, POLLIN, 0};
            if (!(ssl_ && SSL_pending(ssl_) > 0) &&
                ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return std::nullopt;
            char chunk[8192];
            const ssize_t n = ssl_ ? SSL_read(ssl_, chunk, sizeof chunk)
                                   : ::recv(clientFd_, chunk, sizeof chunk, 0);
            if (n <= 0)
                return std::nullopt;
            buffer_.append(chunk, static_cast<std::size_t>(n));
            transcript_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    // Everything the client sends until it closes the connection.
    std::string readUntilClosed() {
        while (expect("\x01never")) {
        }
        return std::exchange(buffer_, {});
    }

    // Everything the client sent in the clear or inside TLS, since the start.
    const std::string& transcript() const { return transcript_; }

    // Ends the connection at once, waking a send() blocked on another thread.
    void hangUp() {
        if (clientFd_ >= 0)
            ::shutdown(clientFd_, SHUT_RDWR);
    }

    void closeClient() {
        endTls();
        if (clientFd_ >= 0)
            ::close(clientFd_);
        clientFd_ = -1;
    }

  private:
    void endTls() {
        if (ssl_)
            SSL_free(ssl_);
        if (ctx_)
            SSL_CTX_free(ctx_);
        ssl_ = nullptr;
        ctx_ = nullptr;
    }

    SSL_CTX* ctx_ = nullptr;
    SSL* ssl_ = nullptr;
    int listenFd_ = -1;
    int clientFd_ = -1;
    std::uint16_t port_ = 0;
    std::string buffer_;
    std::string transcript_;
};


}  // namespace xmpp::testing
