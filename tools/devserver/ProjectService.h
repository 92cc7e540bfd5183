#pragma once
// The project circles of the business service (getProjectList,
// getProjectDetails, getTaskList, getTaskDeatails, operateTask,
// applyClosureAndClosure) and the control routes that play the project
// office's side: a new task, a business stage reached, a project closed or
// finished.
//
// The circles are seeded: each lives in the business state under "circles"
// with its room "dorva_5_<circle>_<hex>" (lower case), made by the room service on the
// first project call after a start or a reset, the creator as owner and the
// staff as members. Every step of a circle is said in its room by the system
// account as a project-flow notice (type 1006):
// - subtype "2", a task: state "9" assigned (the assignment card), "10"
//   received, "11" reported done, "12" accepted, "13" rejected;
// - subtype "6", a business stage: `task_status` the stage reached, 1 to 7;
// - subtype "1", the project: state "1" closed (the rating is due), "2"
//   finished.
//
// The monthly feedback (HdBusinessService monthlyFeedBackList,
// memberMonthlyFeedBack, cusManagerScore): a member writes one feedback a
// month, always into the month of today, and amends it until it is graded;
// the circle's customer manager (its creator) grades it 0 to 100. Grading
// and amending stay open for the current month and the one before.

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

// A task's status after operation `operCode` ("1" receive, "2" report done,
// "3" accept, "5" reject) by a user who is its creator and/or a receiver;
// nothing when that user may not make that step from `status`.
std::optional<std::string> taskStatusAfter(std::string_view operCode, std::string_view status,
                                           bool creator, bool receiver);
// The notice state of the step that led to `status` ("9" for a new task).
std::string taskNoticeState(std::string_view operCode);

// A feedback month "yyyy.M" or "yyyy.MM" as its one key "yyyy.MM"; nothing
// for any other text.
std::optional<std::string> feedbackMonthKey(std::string_view month);
// A score as the grading takes it: a whole number 0 to 100 written in
// digits alone; nothing otherwise.
std::optional<int> feedbackScore(std::string_view score);

// Makes the seeded circles and their rooms once; the failure's text.
std::optional<std::string> ensureProjectCircles(ServerContext& context);

// A business opportunity's project package as a circle of its own (type
// "1", the progress card): `room` its room, the raiser its creator and
// customer manager, the administrator its member.
foundation::Json businessPackageCircle(const std::string& circleId, const std::string& name,
                                       const std::string& businessId, const std::string& serial,
                                       const std::string& raiser, const std::string& administrator,
                                       const std::string& room);
// The system account's project notice of `circle` (subtype "1"): state "1"
// the circle applied to close (its rating is due), "2" finished.
// Its operation time is later than the circle's notice before.
std::string projectCircleNotice(foundation::Json& circle, std::string_view state,
                                const std::string& message);

void addProjectMethods(RestTable& table, ServerContext& context);
void addFeedbackMethods(RestTable& table, ServerContext& context);

// POST /_control/project/task {circle_id, creator, receivers: [mobile...],
//   desc, limit_time}: a new task, assigned in the room; answers its task_id.
// POST /_control/project/stage {circle_id, stage: "1".."7", handlers, attaches,
//   handler_phones: [mobile...], files: [{name, address}...]}: the names
//   default to the handlers' and the files'.
// POST /_control/project/state {circle_id, state: "3" closed | "4" finished}.
// Each answers {"status":"0",...} or {"status":"1","desc":...}.
void addProjectControlRoutes(httplib::Server& http, ServerContext& context);
// A route's answer to a request body (`what`: "task", "stage" or "state").
std::pair<int, foundation::Json> projectControl(ServerContext& context, std::string_view what,
                                                std::string_view body);

}  // namespace devserver
