/*
 * Forwards the ask screen's server calls to a JSON-RPC client, moving each callback along so that
 * the reply goes straight to the caller.
 */
#include "questions/ask/AskServer.h"

#include "net/JsonRpcMethods.h"

namespace questions {

namespace {

class JsonRpcAskServer final : public AskServer {
  public:
    explicit JsonRpcAskServer(std::shared_ptr<JsonRpcMethods> client)
        : client_(std::move(client)) {}

    void urgentInfo(Callback callback) override {
        client().TDJsonUrgentCallBack(std::move(callback));
    }
    void weekFirstQuestion(const std::string& mobile, Callback callback) override {
        client().TDJsonInfoForMine(mobile, std::move(callback));
    }

  private:
    // The shared client may be replaced at start-up after a screen was made.
    JsonRpcMethods& client() const { return client_ ? *client_ : JsonRpcMethods::instance(); }

    // May be null, in which case the shared client is looked up again at each call and not
    // remembered here.
    std::shared_ptr<JsonRpcMethods> client_;
};

}  // namespace

std::shared_ptr<AskServer> AskServer::jsonRpc(std::shared_ptr<JsonRpcMethods> client) {
    return std::make_shared<JsonRpcAskServer>(std::move(client));
}

}  // namespace questions
