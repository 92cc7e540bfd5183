#pragma once
// What an opener tells the project room about the room it opens: the room,
// the circle, the business item and its state, how the room is shown and
// whom it tells that something changed there. Every way into a project room
// (the found page's strip, the circle notice, the question lists' business
// orders, the business forms) fills this one record and opens the room
// through one route; a record without a project room is refused there.

#include <functional>
#include <string>

#include "platform/foundation/Json.h"

struct ProjectRoomOpening {
    std::string imJID;            // the room ("dorva_5_...")
    std::string otherName;        // the title
    std::string imCircleId;       // the circle: tasks, detail, the end-item request
    std::string imCProjectState;  // "3" closed (rating due), "4" finished
    std::string imBusinessId;
    std::string imCreatPhone;
    std::string imCQueId;
    std::string businessNo;       // set by the business forms only
    // The number the user knows the item by ("SJ..."), named in the rating
    // prompt; the business id when the opener has none.
    std::string businessNumber;
    std::string itemStatus;       // the stage
    std::string businessType;     // "0": the stage strip; else the progress card
    // Presented in a navigation of its own (the circle notice); otherwise
    // pushed on the opener's navigation.
    bool isPrentTo = false;
    // The opener's reload, called with true when the room is left after the
    // item was rated there (the business forms).
    std::function<void(bool)> isReloadTableView;

    // A project item of the found page.
    static ProjectRoomOpening fromFoundItem(const foundation::Json& item);
    // A circle notice (the local notification 110029), presented.
    static ProjectRoomOpening fromCircleNotice(const foundation::Json& notice);
    // A business order's row of the question lists, opened by the signed-in
    // user (`ownMobile`).
    static ProjectRoomOpening fromQuestionRow(const foundation::Json& row, const std::string& ownMobile);

    // The record names a project room (the room prefix and an id after it);
    // any other opening is refused, as the forms' buttons do nothing for
    // such an id: a room without an address would make a conversation row
    // of its own and send into nowhere.
    bool opensRoom() const;
};
