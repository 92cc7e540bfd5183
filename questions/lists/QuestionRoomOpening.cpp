#include "questions/lists/QuestionRoomOpening.h"

#include "app/MySingleton.h"
#include "chat/parts/IMListHost.h"
#include "chat/parts/TextValue.h"
#include "platform/foundation/JsonText.h"
#include "questions/AskSubmission.h"
#include "store/messages/IMDBAction.h"

namespace questions {

std::optional<IMChatOpening> questionChatOpening(MySingleton& app, const foundation::Json& row) {
    const std::string room = foundation::jsonMemberTextOr(row, "group_id");
    const std::string questionId = foundation::jsonMemberTextOr(row, "question_id");
    const std::string status = foundation::jsonMemberTextOr(row, "question_status");
    if (room.empty() || questionId.empty() || status.empty())
        return std::nullopt;
    IMChatOpening opening;
    opening.imMode = "room";
    opening.imJID = room;
    opening.myAvatar = app.getYouAvatar();
    opening.imComeFrom = "IM";
    opening.imViewType = IMChatOpening::kQuestionDetail;
    opening.firstExp = foundation::jsonMemberTextOr(row, "handler_phone");
    opening.listQueInfo = row;
    opening.isShowQuestionMsg = true;
    opening.queId = questionId;
    opening.queState = status == "6" ? "2" : status;
    // Titled like the row and the detail: by the one who asked, which for an
    // expert who handles it is not the user.
    std::string asker = foundation::jsonMemberTextOr(row, "asker");
    if (asker.empty())
        asker = app.nameFromDBMobile(app.getUserMobile());
    opening.otherName = asker + "[" + foundation::jsonMemberTextOr(row, "serial_no") + "]";
    return opening;
}

IMChatOpening askedQuestionChatOpening(MySingleton& app, const AskOutcome& outcome) {
    IMChatOpening chat;
    chat.imMode = "room";
    chat.imJID = outcome.roomId;
    chat.queId = outcome.questionId;
    chat.isShowQuestionMsg = true;
    chat.myAvatar = app.getYouAvatar();
    const std::string asker = app.nameFromDBMobile(app.getUserMobile());
    chat.otherName = asker + "[" + outcome.serialNo + "]";
    chat.listQueInfo = {
        {"asker", asker}, {"serial_no", outcome.serialNo}, {"question_id", outcome.questionId}};
    return chat;
}

void markRoomRead(MySingleton& app, IMDBAction& store, const std::string& jid,
                  const std::string& mode) {
    const MessageInfo record = store.GetOneQueListInfoByModeAndJID(mode, jid);
    const std::int64_t unread = chatparts::integerValue(record.mLook);
    if (unread <= 0)
        return;
    if (IMListHost* host = imListHost())
        host->changeBadgeMode("reduce", unread, jid);
    app.reportingOperationActionWithUnreadJid(jid, mode);
    store.updateMEssageListForPhoneIdLook(mode, jid, std::string("0"));
}

}  // namespace questions
