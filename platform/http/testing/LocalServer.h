#pragma once
// A cpp-httplib server on 127.0.0.1 and a free port, for the tests of the HTTP
// client. Register routes on server(), then start(). Handlers that must hold a
// request open wait on holdUntilReleased(), which the destructor releases.

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace http::testing {

class LocalServer {
  public:
    LocalServer() : LocalServer(std::make_unique<httplib::Server>(), "http") {}
    // An HTTPS server with the given certificate and key files (PEM).
    LocalServer(const std::string& certFile, const std::string& keyFile)
        : LocalServer(std::make_unique<httplib::SSLServer>(certFile.c_str(), keyFile.c_str()),
                      "https") {}
    ~LocalServer() {
        release();
        server_->stop();
        if (thread_.joinable())
            thread_.join();
    }

    httplib::Server& server() { return *server_; }
    bool isValid() const { return server_->is_valid() && port_ > 0; }
    int port() const { return port_; }
    std::string url(const std::string& path) const {
        return scheme_ + "://127.0.0.1:" + std::to_string(port_) + path;
    }

    void start() {
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        // stop() before the accept loop runs would be lost and the join would hang.
        while (!server_->is_running())
            std::this_thread::yield();
    }

    // Blocks a handler until release() or `limit` passed; true when released.
    bool holdUntilReleased(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        std::unique_lock lock(mutex_);
        return released_cv_.wait_for(lock, limit, [&] { return released_; });
    }
    bool isReleased() {
        std::lock_guard lock(mutex_);
        return released_;
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        released_cv_.notify_all();
    }

  private:
    LocalServer(std::unique_ptr<httplib::Server> server, std::string scheme)
        : server_(std::move(server)), scheme_(std::move(scheme)) {
        server_->set_keep_alive_timeout(1);
        server_->set_tcp_nodelay(true);
        if (server_->is_valid())
            port_ = server_->bind_to_any_port("127.0.0.1");
    }

    std::unique_ptr<httplib::Server> server_;
    std::string scheme_;
    int port_ = -1;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable released_cv_;
    bool released_ = false;
};

// A port on 127.0.0.1 that nothing listens on.
inline int closedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

}  // namespace http::testing
