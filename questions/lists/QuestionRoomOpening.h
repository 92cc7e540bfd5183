#pragma once
// Opening a question's chat and marking a work-item room read, the same way
// from the question list and from the question detail; and the chat that
// opens right after asking.

#include <optional>
#include <string>

#include "chat/parts/IMChatOpening.h"
#include "platform/foundation/Json.h"

class IMDBAction;
class MySingleton;

namespace questions {

struct AskOutcome;

// The chat of the question a list row names (its room `group_id`, its
// `question_id` and `question_status`); nothing when one of them is missing.
std::optional<IMChatOpening> questionChatOpening(MySingleton& app, const foundation::Json& row);

// The chat of a question just asked: a question chat of the plain kind, as
// the questions tab's conversation list opens it, whose state the chat reads
// from the room's first notice.
IMChatOpening askedQuestionChatOpening(MySingleton& app, const AskOutcome& outcome);

// Lowers the badges by the room's unread count, reports the room read and
// sets its conversation's count to 0; nothing when it has none.
void markRoomRead(MySingleton& app, IMDBAction& store, const std::string& jid,
                  const std::string& mode);

}  // namespace questions
