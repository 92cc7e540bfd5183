#pragma once
// The server calls of the business screens (businessService,
// HdBusinessService, NbBusinessService) and of the leader's invitations. Each takes the screen's fields; the
// app's client adds `token` and `phone_no` and calls back on the main queue.
// Tests hand the screens a fake or a client of a devserver.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/foundation/Result.h"

class JsonRpcMethods;

namespace business {

class BusinessServer {
  public:
    // (reply or null, error or ok)
    using Reply = std::function<void(const foundation::Json& reply, const foundation::Status& error)>;

    // Named by the server's method.
    enum class Call {
        kHdBusinessList,         // hdbusinesslist
        kHdBusinessDetails,      // hdbusinessdetails
        kNbBusinessDetail,       // qryNBBusinessDetail
        kNewNbBusiness,          // NbBusinessService/newBusiness
        kManageUnit,             // getManageUtil
        kApplyFinishOrFinsh,     // the opportunity's rating
        kApplyClosureAndClosure, // the item's rating
        kBusinessTrack,          // qryBusinessTrack
        kBusinessMessage,        // the order of a circle
        kLeadershipAuditList,    // the leader's invitations
        kLeadershipAudit,        // an invitation accepted or refused
        kLeadershipAuditDetails, // one invitation
    };

    virtual ~BusinessServer() = default;
    virtual void call(Call call, foundation::Json fields, Reply reply) = 0;

    // The method's name on the wire, for traces and fakes.
    static const char* methodName(Call call);
    // The calls of `client`; null: the shared client of the moment.
    static std::shared_ptr<BusinessServer> jsonRpc(std::shared_ptr<JsonRpcMethods> client = nullptr);
};

// The failure text of a reply of the upper-case services: nothing on success
// ("STATUS" "0"); the connection text on a transport error; the reply's
// `descKey` member or the busy text otherwise. Both fixed texts localized.
std::optional<std::string> businessFailure(const foundation::Json& reply,
                                           const foundation::Status& error,
                                           const char* descKey = "DESC");

}  // namespace business
