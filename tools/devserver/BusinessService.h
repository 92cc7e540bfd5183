#pragma once
// The business opportunities of the two business services (HdBusinessService,
// the first, and NbBusinessService, the second), their trace, the business
// orders directed to project circles, and the control route that plays the
// business administrator's side.
//
// An opportunity lives in the business state under "businesses" with the
// upper-case keys of both detail shapes. Raising one makes two rooms through
// the room service: the service desk "dorva_7_<raiser>_<serial>" (the raiser
// owner, the business administrator, the first expert who is not the raiser,
// an invited member) and the project package "dorva_5_<circle>_<hex>" (the
// raiser owner, the administrator a member). Every state change is said in the
// service desk by the system account as a business notice (type 1006) with
// the new state.
//
// States: "15" raised (handed to the administrator), "16" being handled, "17"
// the administrator applied to finish it (the raiser's rating is due), "18"
// finished with a rating; "2" turned into a project circle, "3" the circle
// applied to close, "4" the item closed. "18" and "4" are closed.
//
// First-service opportunities cannot be raised from the phone: two are seeded,
// with their rooms, on the first business call after a start or a reset.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/foundation/Json.h"
#include "tools/devserver/Rest.h"
#include "tools/devserver/ServerContext.h"

namespace httplib {
class Server;
}

namespace devserver {

enum class BusinessStep {
    kHandle,       // the administrator takes the opportunity on
    kApplyFinish,  // the administrator applies to finish it
    kToCircle,     // the administrator turns it into a project circle
    kCloseCircle,  // the circle's manager applies to close the item
    kTransfer,     // handed to another administrator, with a reason
    kRate,         // the raiser rates and finishes it (applyFinishOrFinsh)
};

std::optional<BusinessStep> businessStepOfControlName(std::string_view name);
// The state after `step` from `state`; nothing when the step is refused there.
std::optional<std::string> businessStateAfterStep(BusinessStep step, std::string_view state);
// Whether an opportunity in `state` is listed among the closed ones.
bool isClosedBusinessState(std::string_view state);

void addBusinessMethods(RestTable& table, ServerContext& context);

// POST /_control/business/step {business_id, step, handler, text}: answers
// {"status":"0","business_status":...} or {"status":"1","desc":...}.
void addBusinessControlRoutes(httplib::Server& http, ServerContext& context);
std::pair<int, foundation::Json> businessControlStep(ServerContext& context,
                                                     std::string_view body);

// The business order `orderId` as `mobile` may read it (without its readers);
// null when there is none or it is not theirs to read.
foundation::Json readableBusinessOrder(ServerContext& context, const std::string& orderId,
                                       const std::string& mobile);

// The rating of the project package `circleId` ends its opportunity's item
// (state "3" to "4") on the open document `data`: the service desk and the
// notice to say there; nothing when no opportunity in state "3" has that
// package.
std::optional<std::pair<std::string, std::string>> endBusinessItem(ServerContext& context,
                                                                   foundation::Json& data,
                                                                   const std::string& circleId,
                                                                   const std::string& actorMobile,
                                                                   const std::string& level);

// POST /_control/business/order {order_id}: the order reaches its readers:
// their open question lists show it from now on and each gets the system
// account's order notice (type 1005, subtype 2, `questionid`).
std::pair<int, foundation::Json> businessOrderDispatch(ServerContext& context,
                                                       std::string_view body);

// The open question list's rows of the dispatched orders `mobile` may read
// (`is_busi_order` "1", `question_status` "1": with the circle).
foundation::Json businessOrderListRows(ServerContext& context, const std::string& mobile);

// The business web site: its sign-in form (JSON status and a session cookie)
// and the public page of an order, served only with that cookie.
void addBusinessWebRoutes(httplib::Server& http, ServerContext& context);

}  // namespace devserver
