/*
 * Writes a new question room's rows to the message store in one job on the host's work queue:
 * owner, subject, first notice, then conversation settings. After that it renews the user's
 * presence and passes the mobile number back on the main queue. When there is no store the rows
 * are left out, but the presences and the result still follow.
 */
#include "questions/submit/QuestionRoomCreation.h"

#include "messaging/questions/QuestionMessages.h"
#include "store/messages/IMDBAction.h"

namespace questions {

using foundation::Json;

namespace {

constexpr const char* kPlaceholder = "kovara";

// Only the question id and serial number come from the room; the remaining values are fixed. The
// store finds the notice again by "bizid", so that must be the id the server gave.
Json firstNoticeFields(const QuestionRoom& room) {
    const std::string blank(messaging::questions::kQuestionFiller);
    const std::string noExpert(messaging::questions::kLocationFiller);
    return {{"type", "1001"},       {"subtype", "51"},     {"bizid", room.questionId},
            {"qno", room.serialNo}, {"qcname", blank},     {"state", kFirstNoticeState},
            {"sid", blank},         {"sname", blank},      {"stype", blank},
            {"operator", blank},    {"optime", blank},     {"TDmessageBG", noExpert},
            {"TDscene", blank},     {"TDloction", noExpert}, {"TDtest1", blank},
            {"TDtest2", blank}};
}

}  // namespace

void TDCreateGroupAction(std::shared_ptr<QuestionRoomHost> host, const QuestionRoom& room,
                         std::function<void(const std::string& mobile)> result) {
    auto queue = host->workQueue();
    // The host and a copy of the room travel with the job, because the caller's reference may be
    // gone when it runs.
    queue->async([host, room, result = std::move(result)] {
        const std::string noticeTime =
            host->timeText(foundation::Date::now().addingSeconds(-kFirstNoticeLeadSeconds));
        const std::string mobile = host->userMobile();
        if (auto store = host->messageStore()) {
            store->insertNewMember(room.roomId, std::string("member"), mobile, std::string("owner"));
            store->insertNewMember(room.roomId, std::string("subject"),
                                   host->nameOf(mobile) + "[" + room.serialNo + "]",
                                   std::string("title"));
            const std::string messageId = host->newMessageId();
            // Kept as text with six decimals: 61.5 becomes "61.500000".
            const std::string height =
                std::to_string(host->noticeRowHeight(kFirstQuestionNotice, messageId));
            store->TDReceivedIMToDBandMode(
                std::string("room"), room.roomId, mobile, messageId,
                std::string(kFirstQuestionNotice), std::string("2"), noticeTime,
                std::string("1001"), std::string("3"), std::string("0"), std::string(kPlaceholder),
                std::string(kPlaceholder), height, std::string(kPlaceholder),
                std::string(kPlaceholder), firstNoticeFields(room));
            store->insertTable4NewMode(std::string("room"), room.roomId, std::string("yes"),
                                       std::string("yes"), std::string("yes"), std::string("no"),
                                       host->creationRecord(), std::string(kPlaceholder),
                                       std::string(kPlaceholder));
        }
        // Leave comes before join so that the user ends up in the room.
        host->leaveRoom(room.roomId);
        host->joinRoom(room.roomId);
        // Posted last, so whoever gets the result finds the rows attempted and both presences
        // requested.
        foundation::DispatchQueue::main()->async([result, mobile] {
            if (result)
                result(mobile);
        });
    });
}

}  // namespace questions
