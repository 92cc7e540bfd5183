#pragma once
// The unread counts of a list page's rows: each row's `Look` is the count the
// message store keeps for the row's room, read once per merge for all rooms
// of the kind; a row whose room has no conversation has no `Look`.

#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "questions/submit/QuestionRoomCreation.h"

class IMDBAction;

namespace questions {

// The row's room key by list kind: `group_id` (questions), `GROUP_ID`
// (expert groups), `im_group_id` (short processes).
std::string roomKeyOfRow(int kind, const foundation::Json& row);

// Kinds 1, 2 (question rooms) and 5, 6 (short-process rooms); the sum of the
// counts set.
std::int64_t mergeUnreadCounts(int kind, std::vector<foundation::Json>& rows, IMDBAction& store);

// The rooms of the user's own open questions (the room's id names its
// owner) that the phone never set up: the submit's answer was lost, as when
// the app was ended while the server held it. `known` answers whether the
// store has the room's settings; each room is named once.
std::vector<QuestionRoom> unknownOwnQuestionRooms(const std::vector<foundation::Json>& rows,
                                                  const std::string& userMobile,
                                                  const std::function<bool(const std::string&)>& known);

}  // namespace questions
