#pragma once
// The community's forum calls (service "knowledgeCommunity"). The app's go
// through the shared JsonRpcMethods, whose completions arrive on the main
// queue; tests hand the models and screens a fake or a client of a devserver.

#include <functional>
#include <memory>

#include "net/RestOperations.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Result.h"

class JsonRpcMethods;

namespace community {

class CommunityServer {
  public:
    // (reply or null, error or ok). A reply without `status` arrives as an error.
    using Reply = std::function<void(const foundation::Json& reply, const foundation::Status& error)>;
    virtual ~CommunityServer() = default;

    // One forum method: `fields` are the values sent besides `token` (and
    // `phone_no` where the method adds the user's mobile itself).
    virtual void call(net::RestOp op, const foundation::Json& fields, Reply reply) = 0;

    // The calls of `client`; null: the shared client of the moment.
    static std::shared_ptr<CommunityServer> jsonRpc(std::shared_ptr<JsonRpcMethods> client = nullptr);
};

// Whether a forum reply succeeded: no error and `status` "0".
bool isForumSuccess(const foundation::Json& reply, const foundation::Status& error);

}  // namespace community
