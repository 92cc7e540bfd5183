#include "community/CommunityServer.h"

#include "net/JsonRpcMethods.h"
#include "net/ReplyCheck.h"
#include "platform/foundation/JsonText.h"

namespace community {

namespace {

class JsonRpcCommunityServer final : public CommunityServer {
  public:
    explicit JsonRpcCommunityServer(std::shared_ptr<JsonRpcMethods> client)
        : client_(std::move(client)) {}

    void call(net::RestOp op, const foundation::Json& fields, Reply reply) override {
        JsonRpcMethods& client = client_ ? *client_ : JsonRpcMethods::instance();
        client.rest(op, fields, std::move(reply));
    }

  private:
    std::shared_ptr<JsonRpcMethods> client_;
};

}  // namespace

std::shared_ptr<CommunityServer> CommunityServer::jsonRpc(std::shared_ptr<JsonRpcMethods> client) {
    return std::make_shared<JsonRpcCommunityServer>(std::move(client));
}

bool isForumSuccess(const foundation::Json& reply, const foundation::Status& error) {
    // The one judgement of every screen: a status of another type than a
    // text is no success.
    return net::checkReply(reply, error).ok();
}

}  // namespace community
