/*
 * Turns the business screens' calls into requests on the JSON-RPC client and turns replies into
 * failure texts. A screen obtains a server from `jsonRpc`, passes a `Call` with its fields, and
 * the matching client method receives the reply callback. Inside that callback the screen can hand
 * the reply and error to `businessFailure` to learn whether there is something to show. A new
 * `Call` value needs a case in both switches, the one that dispatches and the one that names.
 */
#include "business/BusinessServer.h"

#include "net/JsonRpcMethods.h"
#include "net/ReplyCheck.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/LocalizedStrings.h"

namespace business {

using foundation::Json;

namespace {

class JsonRpcBusinessServer final : public BusinessServer {
  public:
    explicit JsonRpcBusinessServer(std::shared_ptr<JsonRpcMethods> client)
        : client_(std::move(client)) {}

    void call(Call call, Json fields, Reply reply) override {
        // With no client given, the shared one is looked up on every call, so a long-lived server
        // object does not hold on to an earlier instance.
        JsonRpcMethods& c = client_ ? *client_ : JsonRpcMethods::instance();
        // There is no default case, so compilers can warn about an enumerator left out. A value
        // matching no case would return without ever running `reply`.
        switch (call) {
            case Call::kHdBusinessList:
                return c.TDBusinessList(fields, std::move(reply));
            case Call::kHdBusinessDetails:
                return c.TDBusinessDetail(fields, std::move(reply));
            case Call::kNbBusinessDetail:
                return c.TDNBBusinessDetail(fields, std::move(reply));
            case Call::kNewNbBusiness:
                return c.TDaddNBBusiness(fields, std::move(reply));
            case Call::kManageUnit:
                return c.getJingYingDanYuan(fields, std::move(reply));
            // This ends the whole opportunity, while `kApplyClosureAndClosure` below ends an item
            // of it; the names are close, the client methods differ.
            case Call::kApplyFinishOrFinsh:
                return c.TDEndBusiness(fields, std::move(reply));
            case Call::kApplyClosureAndClosure:
                return c.TDEndItem(fields, std::move(reply));
            case Call::kBusinessTrack:
                return c.TDBusinessHistory(fields, std::move(reply));
            case Call::kBusinessMessage:
                return c.TDGetOrderDetail(fields, std::move(reply));
            case Call::kLeadershipAuditList:
                return c.TDInviteList(fields, std::move(reply));
            case Call::kLeadershipAudit:
                return c.TDHandleInvite(fields, std::move(reply));
            case Call::kLeadershipAuditDetails:
                return c.TDInviteDetail(fields, std::move(reply));
        }
    }

  private:
    // Null means the shared client, resolved in `call`.
    std::shared_ptr<JsonRpcMethods> client_;
};

}  // namespace

// Plays no part in the dispatch above, which picks client methods directly; changing a text here
// does not change the request sent. The results are string literals, so callers may keep the
// pointer.
const char* BusinessServer::methodName(Call call) {
    switch (call) {
        case Call::kHdBusinessList:
            return "hdbusinesslist";
        case Call::kHdBusinessDetails:
            return "hdbusinessdetails";
        case Call::kNbBusinessDetail:
            return "qryNBBusinessDetail";
        case Call::kNewNbBusiness:
            return "newBusiness";
        case Call::kManageUnit:
            return "getManageUtil";
        case Call::kApplyFinishOrFinsh:
            return "applyFinishOrFinsh";
        case Call::kApplyClosureAndClosure:
            return "applyClosureAndClosure";
        case Call::kBusinessTrack:
            return "qryBusinessTrack";
        case Call::kBusinessMessage:
            return "businessMessage";
        case Call::kLeadershipAuditList:
            return "leadershipAuditList";
        case Call::kLeadershipAudit:
            return "leadershipAudit";
        case Call::kLeadershipAuditDetails:
            return "leadershipAuditDetails";
    }
    return "";
}

std::shared_ptr<BusinessServer> BusinessServer::jsonRpc(std::shared_ptr<JsonRpcMethods> client) {
    return std::make_shared<JsonRpcBusinessServer>(std::move(client));
}

// Success is the missing optional, so callers should test whether it has a value rather than
// whether the text is empty. `descKey` names the reply member that carries the server's own
// explanation, for services that do not use "DESC".
std::optional<std::string> businessFailure(const Json& reply, const foundation::Status& error,
                                           const char* descKey) {
    const net::ReplyVerdict verdict = net::checkReply(reply, error, {"STATUS", descKey});
    if (verdict.ok())
        return std::nullopt;
    // Both fixed texts are localized on each failure, before the verdict chooses which message
    // applies.
    return verdict.message(foundation::localizedString(net::kNetworkFailureText),
                           foundation::localizedString(net::kServerBusyText));
}

}  // namespace business
