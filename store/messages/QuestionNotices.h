#pragma once
// Reads about a question's server notices in one conversation.

#include <optional>
#include <string>

#include "platform/foundation/Json.h"

class IMDBAction;

namespace store {

// The newest notice of the question in the conversation (a room's JID in
// mode "room", the peer's in "chat" and "gs"): its stored
// "yyyy-MM-dd HH:mm:ss" date and its state, or nothing when it holds none. A
// question's first notice is its submission; a later one in the same state
// opens it again.
struct QuestionNotice {
    std::string date;
    std::string state;
};
std::optional<QuestionNotice> TDNewestQuestionNotice(IMDBAction& db, const std::string& jid,
                                                     const std::string& mode,
                                                     const std::optional<std::string>& questId);

// What the operator last said of the question in its conversation row (JID
// and question id): "qno", "qcname", "state", "sid", "sname", "stype",
// "operator", "optime", "TDmessageBG" and "TDscene" as texts (NULL as the
// empty text), or nothing when the conversation holds no such question.
std::optional<foundation::Json> TDQuestionConversationFields(IMDBAction& db, const std::string& jid,
                                                             const std::string& questId);

}  // namespace store
