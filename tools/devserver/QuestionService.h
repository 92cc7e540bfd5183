#pragma once
// The question service of the operator's servers (questionservice, the
// question evaluation and the two reward methods of staffservice) and the
// control route that plays the handler's side.
//
// A question lives in the business state under "questions" (upper-case
// record keys; the forum reads them too) and in its room
// "dorva_1_<asker's mobile>_0_<question>_<serial>", made by the room service
// with the asker as owner and the dispatcher as member. Every step of its life is said in the
// room as the system account's question notice (type 1001, subtype 51, the
// new status as its state); the expert's replies as the expert's question
// text messages (subtype 1). Its detail and trail are read only by the
// asker, the dispatcher, the handler and the room's members.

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

// The asker's operations and the handler's side.
enum class QuestionStep {
    kUrge,        // "5"
    kRateClose,   // "7": the asker closes with a rating
    kReopen,      // "8"
    kCancel,      // "9", and the control step "cancel"
    kAssign,      // the expert becomes the handler
    kReply,       // the expert's words in the room
    kApplyClose,  // the expert asks the asker to close
    kReturn,      // the expert gives the question back
    kClose,       // closed on the handler's side
};

// The step of an operation code of handlequestion, or of a control step name.
std::optional<QuestionStep> stepOfOperation(std::string_view code);
std::optional<QuestionStep> stepOfControlName(std::string_view name);
// The status a question in `status` has after `step`; nothing when the step
// is refused there.
std::optional<std::string> statusAfterStep(QuestionStep step, std::string_view status);

void addQuestionMethods(RestTable& table, ServerContext& context);

// POST /_control/question/step with {question_id, step, expert, text}:
// answers {"status":"0","question_status":...} or {"status":"1","desc":...}.
void addQuestionControlRoutes(httplib::Server& http, ServerContext& context);
// The route's answer to a request body: its HTTP status and reply.
std::pair<int, foundation::Json> controlStep(ServerContext& context, std::string_view body);

}  // namespace devserver
