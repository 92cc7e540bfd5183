#include "questions/lists/QuestionNotices.h"

#include "chat/parts/TextValue.h"
#include "store/messages/IMDBAction.h"

namespace questions {

bool isQuestionStatusChanged(IMDBAction& store, const std::string& roomJid, const std::string& mode) {
    const auto questionId = store.GetOneQueIdInfoByJID(roomJid);
    if (!questionId || questionId->empty())
        return false;
    const int count = store.TDGetMessageCountByPhoneId(roomJid, mode, questionId);
    if (count <= 0)
        return false;
    const auto newest = store.getTopMessageInfo(1, count - 1, roomJid, mode, questionId, true);
    if (newest.empty())
        return false;
    return chatparts::textOf(newest.front().mStyle) == "1001" &&
           chatparts::textOf(newest.front().mQueSubtype) == "51";
}

}  // namespace questions
