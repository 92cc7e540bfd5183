/*
 * Builds ready-made question and answer records for tests that need forum data without a forum.
 * The two questions contrast in type, cost, read mark and attachments, and between them hold a
 * picture, a video, a voice clip and a scanned code. Counts, costs and flags are texts, not
 * numbers.
 */
#pragma once
// Square records as the forum sends them, for the screen tests.

#include <string>

#include "platform/foundation/Json.h"

namespace community::testing {

// Unread by default and with a cost above zero; pass "1" as `read` for one already read. Pictures
// and videos share the `camera` array and are told apart by TYPE. The attachment addresses are
// loopback ones, so loading them never leaves the machine.
inline foundation::Json featuredQuestion(const char* id = "SQ1", const char* read = "0") {
    return {{"QUESTION_ID", id},
            {"TYPE", "2"},
            {"READ_COST", "5"},
            {"READ_RECODE", read},
            {"READ_COUNT", "12"},
            {"ANSWER_COUNT", "2"},
            {"ANSWER_MAN", "王芳"},
            {"CREATER", "李娜"},
            {"EDIT_DATE", "2026-01-05 09:30:00"},
            {"SPECIAL_TAGS", "网络 交换机 环路"},
            {"QUES_DESC", "园区网络频繁掉线，交换机日志里全是环路告警，怎样快速定位环路？"},
            {"camera", foundation::Json::array({{{"TYPE", "image"}, {"VALUE", "http://127.0.0.1:1/download/a.jpg"}},
                                                {{"TYPE", "video"}, {"VALUE", "http://127.0.0.1:1/download/b.mp4"}}})},
            {"voices", foundation::Json::array({{{"ATTACHMENT_URL", "http://127.0.0.1:1/download/v.caf"}}})},
            {"scanCodes", foundation::Json::array()}};
}

// Costs nothing, is already read and has an empty ANSWER_MAN, so it exercises the case without an
// answerer's name. Its only attachment is a scanned code.
inline foundation::Json ordinaryQuestion(const char* id = "SQ2") {
    return {{"QUESTION_ID", id},
            {"TYPE", "1"},
            {"READ_COST", "0"},
            {"READ_RECODE", "1"},
            {"READ_COUNT", "3"},
            {"ANSWER_COUNT", "1"},
            {"ANSWER_MAN", ""},
            {"CREATER", "张伟"},
            {"EDIT_DATE", "2026-01-06 14:00:00"},
            {"SPECIAL_TAGS", "终端 视频会议"},
            {"QUES_DESC", "视频会议终端开机后一直提示注册失败，应该先检查哪些配置？"},
            {"camera", foundation::Json::array()},
            {"voices", foundation::Json::array()},
            {"scanCodes", foundation::Json::array({{{"TYPE", "text"}, {"VALUE", "SN-0042"}}})}};
}

// The defaults give a named answer not yet praised. `type` comes last, so setting it means passing
// `anonymous` and `praised` too.
inline foundation::Json answer(const char* id, const char* phone, const char* name, const char* text,
                               const char* anonymous = "0", const char* praised = "0",
                               const char* type = "7") {
    return {{"COMMENT_ID", id},       {"COMMENT_DESC", text},  {"IS_ANONYMITY", anonymous},
            {"PHONE_NO", phone},      {"COMMENTATOR_NAME", name}, {"ROLE_TYPE", "2"},
            {"DEPT", "技术支持部"},   {"CREATE_DATE", "2026-01-05 10:02:00"},
            {"COMMENT_COUNT", "1"},   {"PRAISE_COUNT", "3"},   {"IS_PRAISED", praised},
            {"OPR_TYPE", type}};
}

}  // namespace community::testing
