#pragma once
// The ask screen's submitter as the running app makes it: its host answers
// from the services singleton, the server client and its upload manager,
// the message store and the messaging engine.

#include <memory>

#include "questions/AskSubmission.h"

class MySingleton;

namespace shell {

std::shared_ptr<questions::AskSubmitting> makeAskSubmitter(MySingleton& app);

}  // namespace shell
