#pragma once
// Mentions in rooms: the "@" typed into the draft that opens the member
// picker, the "@name " the picker (or a long press on an avatar) writes, and
// the text of the bar that tells the user a room message mentions them.
//
// A mention is written "@name" directly followed by a space: that is what
// the receiving store looks for ("@" and the user's own name), so no other
// spelling ("@ name") may be written.

#include <string>
#include <vector>

#include "platform/foundation/Json.h"

namespace chatcore {

// A text field of a member or mention record; empty when missing or not text.
std::string recordText(const foundation::Json& record, const char* key);

// "@" + name + " ".
std::string mentionText(const std::string& name);

// The draft just received an "@" from the keyboard (not uncovered by a
// deletion, and not while an input method is composing).
bool typedMentionSign(const std::string& text, const std::string& previousText, bool composing);

// The draft after the picker chose `name`: the "@" typed last is kept and
// the name and one space follow it. Without a trailing "@" the whole
// mention is appended.
std::string draftWithPickedMember(const std::string& draft, const std::string& name);

// The members to offer: every member but the user, in order.
std::vector<foundation::Json> membersExceptSelf(const foundation::Json& members,
                                                const std::string& ownMobile);

// The bar's text for the newest mention record: " name:message" of the
// sender among the room's members (empty when the sender is not a member).
std::string mentionBarText(const foundation::Json& mentionRecords,
                           const foundation::Json& roomMembers);

}  // namespace chatcore
