#pragma once
// Whether the newest message of a question room's question is a question
// notice (its status changed), which makes the lists and the detail go back
// to the server; anything else only changes unread marks.

#include <string>

class IMDBAction;

namespace questions {

bool isQuestionStatusChanged(IMDBAction& store, const std::string& roomJid, const std::string& mode);

}  // namespace questions
