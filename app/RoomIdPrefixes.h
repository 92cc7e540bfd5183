#pragma once
// The beginnings of conversation keys that tell the work-item conversations
// apart: question, short-process, project and business-item rooms, the
// system account's invitation, red-packet and grab keys. Defined here only;
// the store, the engine, the badges and the screens read them. They are
// stored in conversation rows and come from the server, so they never change.

#include <string_view>

// Every room id of a business conversation begins with it.
inline constexpr std::string_view kWorkRoomFamilyPreStr = "dorva_";
// Question rooms. "dorva_0" (short processes) differs only in its last
// character, so a prefix test takes the whole text.
inline constexpr std::string_view kQueRoomIDPreStr = "dorva_1";
inline constexpr std::string_view kShortProRoomIDPreStr = "dorva_0";
// Project rooms (a project circle's group room).
inline constexpr std::string_view kICTRoomIDPreStr = "dorva_5_";
// Business-item rooms (the service desk of a business opportunity).
inline constexpr std::string_view kBusinessItemRoomIDStr = "dorva_7_";
// Expert discussion rooms, made from the find-expert screen's selection.
inline constexpr std::string_view kExpertRoomIDPreStr = "dv_2_";
// The question-notice conversation, compared whole, never as a prefix.
inline constexpr std::string_view kTDNoticeRoomIDPreStr = "dorva_t1_900";
// The one key of all project invitations, used whole.
inline constexpr std::string_view kInviteMessagePreStr = "900_invite_";
inline constexpr std::string_view kRedPacketsRoomIDPreStr = "900_redpackets_";
inline constexpr std::string_view kGrabQueRoomIDPreStr = "900_que_grab_";

inline bool isICTRoomID(std::string_view roomId) {
    return roomId.starts_with(kICTRoomIDPreStr);
}
inline bool isBusinessItemRoomID(std::string_view roomId) {
    return roomId.starts_with(kBusinessItemRoomIDStr);
}
inline bool isShortProRoomID(std::string_view roomId) {
    return roomId.starts_with(kShortProRoomIDPreStr);
}
// Project rooms, service desks and short-process rooms carry item ids in
// their conversation rows as questions do, but their own screens list,
// open and count them: the question lists and their badge leave them out.
inline bool isQuestionListConversation(std::string_view key) {
    return !isICTRoomID(key) && !isBusinessItemRoomID(key) && !isShortProRoomID(key);
}
