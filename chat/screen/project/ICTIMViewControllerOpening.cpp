// The project room's openings: where each opener's record gives the room,
// the circle, the business item and its state.

#include "chat/screen/project/ICTIMViewController.h"

#include "platform/foundation/JsonText.h"

namespace {

using foundation::Json;

// Turns three kinds of JSON record into the Opening a project room starts from, with one factory
// for each record shape and its key spelling. A field that a factory does not assign keeps the
// default of a fresh Opening. Absent text is read as an empty string, so a thin record yields
// blanks and no error.
std::string text(const Json& object, const char* key) {
    return foundation::jsonMemberTextOr(object, key, "");
}

}  // namespace

ICTIMViewController::Opening ICTIMViewController::Opening::fromFoundItem(const Json& item) {
    Opening o;
    o.imJID = text(item, "GROUP_ID");
    o.imCircleId = text(item, "CIRCLE_ID");
    const Json& first = foundation::jsonElement(foundation::jsonMemberArray(item, "BUSINESS_DETAILS"), 0);
    o.imBusinessId = text(first, "BUSINESS_ID");
    o.imCreatPhone = text(first, "CREATOR_PHONE");
    // Only this factory fills businessType and itemStatus: the title code compares the first with
    // "0" to choose the stage strip, and the strip draws the second.
    o.businessType = text(item, "PROJECT_TYPE");
    o.itemStatus = text(item, "PRO_LIFECIRCLE");
    o.imCProjectState = text(item, "PROJECT_STATUS");
    o.imCQueId = text(item, "QUESTION_ID");
    o.otherName = text(item, "CIRCLE_NAME");
    return o;
}

ICTIMViewController::Opening ICTIMViewController::Opening::fromCircleNotice(const Json& notice) {
    Opening o;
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

ICTIMViewController::Opening ICTIMViewController::Opening::fromQuestionRow(const Json& row,
                                                                          const std::string& ownMobile) {
    Opening o;
    o.imJID = text(row, "group_id");
    o.imCircleId = text(row, "handler_phone");
    o.imBusinessId = text(row, "serial_no");
    // Taken from the caller, not from the row; chooseIsShowStatusBtn later compares it with the
    // user's mobile.
    o.imCreatPhone = ownMobile;
    o.imCProjectState = text(row, "question_status");
    o.imCQueId = text(row, "question_id");
    o.otherName = text(row, "handler");
    return o;
}

