#include "questions/lists/ListMerge.h"

#include <algorithm>

#include "messaging/body/Authority.h"
#include "chat/parts/TextValue.h"
#include "platform/foundation/JsonText.h"
#include "questions/submit/AskAttachments.h"
#include "store/messages/IMDBAction.h"

namespace questions {

std::string roomKeyOfRow(int kind, const foundation::Json& row) {
    const char* key = kind == 1 || kind == 2 ? "group_id" : kind == 3 || kind == 4 ? "GROUP_ID" : "im_group_id";
    return foundation::jsonMemberTextOr(row, key);
}

std::int64_t mergeUnreadCounts(int kind, std::vector<foundation::Json>& rows, IMDBAction& store) {
    const bool questions = kind == 1 || kind == 2;
    if (!questions && kind != 5 && kind != 6)
        return 0;
    const auto counts = questions ? store.getQueMessageList() : store.getShortProMessageList();
    std::int64_t sum = 0;
    for (foundation::Json& row : rows) {
        if (!row.is_object())
            continue;
        row.erase("Look");
        const auto found = counts.find(roomKeyOfRow(kind, row));
        if (found == counts.end())
            continue;
        row["Look"] = found->second;
        sum += chatparts::integerValue(std::string_view(found->second));
    }
    return sum;
}

std::vector<QuestionRoom> unknownOwnQuestionRooms(const std::vector<foundation::Json>& rows,
                                                  const std::string& userMobile,
                                                  const std::function<bool(const std::string&)>& known) {
    std::vector<QuestionRoom> rooms;
    if (userMobile.empty())
        return rooms;
    for (const foundation::Json& row : rows) {
        const std::string room = foundation::jsonMemberTextOr(row, "group_id");
        const std::string questionId = foundation::jsonMemberTextOr(row, "question_id");
        if (!isQuestionRoomNode(room) || questionId.empty() ||
            !messaging::authority::isOwnQuestionRoom(room, userMobile))
            continue;
        const bool named = std::any_of(rooms.begin(), rooms.end(),
                                       [&](const QuestionRoom& r) { return r.roomId == room; });
        if (named || known(room))
            continue;
        rooms.push_back({room, questionId, foundation::jsonMemberTextOr(row, "serial_no")});
    }
    return rooms;
}

}  // namespace questions
