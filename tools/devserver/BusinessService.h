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

}  // namespace devserver
