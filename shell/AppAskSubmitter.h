#pragma once
// The ask screen's submitter as the running app makes it: its host answers
// from the services singleton, the server client and its upload manager,
// the message store and the messaging engine.

#include <functional>
#include <memory>

#include "questions/AskSubmission.h"
#include "questions/submit/QuestionRoomCreation.h"

class MySingleton;

namespace shell {

std::shared_ptr<questions::AskSubmitting> makeAskSubmitter(MySingleton& app);

// Sets up on the phone a question room the server made for the user, as
// the submitter does once the server accepted the question.
std::function<void(const questions::QuestionRoom&)> makeQuestionRoomSetUp(MySingleton& app);

}  // namespace shell
