/*
 * Turns three JSON shapes, each with key names of its own, into the same room record, and tests
 * whether that record may open a room. The text reads go through one helper that falls back to
 * empty text, so an absent member shows up as an empty field. The builders check nothing
 * themselves; opensRoom() has to be asked before a result is used.
 */
#include "chat/parts/ProjectRoomOpening.h"

#include "app/RoomIdPrefixes.h"
#include "platform/foundation/JsonText.h"

namespace {

using foundation::Json;

std::string text(const Json& object, const char* key) {
    return foundation::jsonMemberTextOr(object, key, "");
}

}  // namespace

ProjectRoomOpening ProjectRoomOpening::fromFoundItem(const Json& item) {
    ProjectRoomOpening o;
    o.imJID = text(item, "GROUP_ID");
    o.imCircleId = text(item, "CIRCLE_ID");
    // The business id and the creator's phone come from the first entry of BUSINESS_DETAILS; later
    // entries are not looked at.
    const Json& first = foundation::jsonElement(foundation::jsonMemberArray(item, "BUSINESS_DETAILS"), 0);
    o.imBusinessId = text(first, "BUSINESS_ID");
    o.imCreatPhone = text(first, "CREATOR_PHONE");
    o.businessType = text(item, "PROJECT_TYPE");
    o.itemStatus = text(item, "PRO_LIFECIRCLE");
    o.imCProjectState = text(item, "PROJECT_STATUS");
    o.imCQueId = text(item, "QUESTION_ID");
    o.otherName = text(item, "CIRCLE_NAME");
    return o;
}

ProjectRoomOpening ProjectRoomOpening::fromCircleNotice(const Json& notice) {
    ProjectRoomOpening o;
    o.imJID = text(notice, "groupid");
    o.imCircleId = text(notice, "circle_id");
    o.imCreatPhone = text(notice, "sjd_cr_user");
    o.imBusinessId = text(notice, "sjd_id");
    o.imCProjectState = text(notice, "sjd_curr_status");
    o.imCQueId = text(notice, "qid");
    o.otherName = text(notice, "circle_name");
    o.isPrentTo = true;
    return o;
}

ProjectRoomOpening ProjectRoomOpening::fromQuestionRow(const Json& row, const std::string& ownMobile) {
    ProjectRoomOpening o;
    o.imJID = text(row, "group_id");
    o.imCircleId = text(row, "handler_phone");
    o.imBusinessId = text(row, "serial_no");
    o.imCreatPhone = ownMobile;
    o.imCProjectState = text(row, "question_status");
    o.imCQueId = text(row, "question_id");
    o.otherName = text(row, "handler");
    return o;
}

bool ProjectRoomOpening::opensRoom() const {
    // The strict comparison refuses a bare prefix: with "dorva_5_", 8 characters, an id needs at
    // least 9.
    return isICTRoomID(imJID) && imJID.size() > kICTRoomIDPreStr.size();
}
