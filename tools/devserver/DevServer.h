#pragma once
// The devserver: the operator's application server, business services and
// file server in one loopback HTTP server, with a control API for tests
// (README.md). Runs in-process for tests and inside the `devserver` program
// for the local stack.

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Result.h"
#include "tools/devserver/Config.h"

namespace httplib {
class Server;
}

namespace devserver {

struct ServerContext;
class RpcTable;
class RestTable;

class DevServer {
  public:
    explicit DevServer(Config config);
    ~DevServer();
    DevServer(const DevServer&) = delete;
    DevServer& operator=(const DevServer&) = delete;

    // Loads the state (the seed on first start), binds and starts serving.
    foundation::Status start();
    // Stops serving; held requests are released. Safe from any thread and
    // more than once.
    void stop();
    // Blocks until the server has stopped.
    void wait();

    int port() const { return port_; }
    // "https://127.0.0.1:<port>/" ("http://" without a certificate)
    std::string baseUrl() const;

    // Back to the seed: accounts, no tokens, no files, no test hooks.
    foundation::Status reset();

    // The REST methods that were registered more than once (none).
    const std::vector<std::string>& duplicateRestMethods() const;
    // Every method of the two frames, for the route walk of the tests.
    std::vector<std::string> rpcMethods() const;
    std::vector<std::string> restMethods() const;

    // One line per request on standard error (the program turns it on).
    void setLogRequests(bool on) { logRequests_ = on; }

  private:
    foundation::Status loadState();
    foundation::Status loadAccounts();
    foundation::Status loadDirectory();
    void installRoutes();

    std::unique_ptr<ServerContext> context_;
    std::unique_ptr<RpcTable> rpc_;
    std::unique_ptr<RestTable> rest_;
    std::unique_ptr<httplib::Server> http_;
    std::thread listener_;
    std::atomic<bool> listenerDone_{false};
    std::atomic<bool> logRequests_{false};
    int port_ = 0;
};

}  // namespace devserver
