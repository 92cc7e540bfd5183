#pragma once
// The short-process service of the operator's servers (spservice) and the
// control route that plays the handler's side.
//
// The catalogue is a fixed tree of categories (`results`, three levels
// deep). A submitted process lives in the business state under
// "shortProcesses" with the lower-case keys the app reads, and in its room
// "dorva_0_<submitter>_0_<serial>", made by the room service with the
// submitter as its only member; the handler (the person whose seed profile
// lists the process type under `shortFlow`, else the first expert) works it
// from the step route. Every state change is said in the room by the system
// account as the short-process notice (type 1002) with the new state. Its
// detail and trail are read only by the submitter, every handler it has had
// and the room's members.
//
// Statuses: "0" waiting, "1" being handled, "2" handling done (applied for
// closing), "5" returned; "3" closed with a rating and "4" withdrawn end it.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "tools/devserver/Rest.h"
#include "tools/devserver/ServerContext.h"

namespace httplib {
class Server;
}

namespace devserver {

enum class ProcessStep {
    kHandle,     // the handler takes the process on
    kApplyDone,  // the handler says it is done, with the handling opinion
    kReturn,     // the handler gives it back
    kUrge,       // the submitter urges the handler
    kRetreat,    // the submitter withdraws it
    kEnd,        // the submitter closes it with a rating
};

std::optional<ProcessStep> processStepOfControlName(std::string_view name);
// The status a process in `status` has after `step`; nothing when the step
// is refused there.
std::optional<std::string> processStatusAfterStep(ProcessStep step, std::string_view status);

void addProcessMethods(RestTable& table, ServerContext& context);

// POST /_control/process/step with {sid, step, handler, text}: answers
// {"status":"0","sp_status":...} or {"status":"1","desc":...}.
void addProcessControlRoutes(httplib::Server& http, ServerContext& context);
std::pair<int, foundation::Json> processControlStep(ServerContext& context, std::string_view body);

}  // namespace devserver
