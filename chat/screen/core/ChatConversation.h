#pragma once
// Which conversation a chat core serves: the mode, the JID and, for an
// expert-question chat, the question it is narrowed to.

#include <string>

namespace chatcore {

struct ChatConversation {
    std::string mode;  // "chat", "room" or "gs"
    std::string jid;   // the peer's mobile, the room name or the group-send id
    std::string queId;
    bool isShowQuestionMsg = false;
    std::string queState;
    std::string serialNo;  // the question's serial number (question sends)

    // Shows only the messages of one question.
    bool isQuestion() const { return isShowQuestionMsg && !queId.empty(); }
    bool isRoom() const { return mode == "room"; }
    // The key the engine knows the open conversation by.
    std::string activeKey() const { return isQuestion() ? jid + queId : jid; }
};

}  // namespace chatcore
