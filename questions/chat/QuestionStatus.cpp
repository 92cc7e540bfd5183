/*
 * Turns a question's status code into its text, picture, closed flag and chat state. Texts and
 * pictures come from one constant table, but the cases that depend on whether the question has a
 * handler are decided before the lookup. Unlisted codes are no error: they give an empty text and
 * the default picture.
 */
#include "questions/chat/QuestionStatus.h"

#include <array>
#include <utility>

namespace questions {

namespace {

constexpr const char* kDefaultPicture = "TDShortProDetailStatus1.png";

struct StatusRow {
    std::string_view code;
    std::string_view text;
    std::string_view picture;  // empty: the default picture
};

constexpr std::array<StatusRow, 9> kStatuses{{
    {"0", "待分配", "TDShortProDetailStatus1.png"},
    {"1", "待处理", "TDShortProDetailStatus1.png"},
    {"2", "", ""},
    {"3", "已结案", "TDShortProDetailStatus3.png"},
    {"4", "已退单", "TDShortProDetailStatus1.png"},
    {"5", "已撤单", "TDShortProDetailStatus3.png"},
    {"6", "待结案", "TDShortProDetailStatus2.png"},
    {"7", "待阅", "TDShortProDetailStatus1.png"},
    // A returned question without a handler (a picture key only).
    {"4_1", "", "TDShortProDetailStatus2.png"},
}};

const StatusRow* rowOf(std::string_view code) {
    for (const auto& row : kStatuses)
        if (row.code == code)
            return &row;
    // Null for an unlisted code; both callers check for it.
    return nullptr;
}

}  // namespace

std::string questionStatusText(std::string_view status) {
    if (status == "4_1")
        return "";
    const auto* row = rowOf(status);
    return row ? std::string(row->text) : std::string();
}

std::string questionStatusDisplayText(std::string_view status, std::string_view currentNo) {
    if (status == "0" || status == "1")
        return currentNo.empty() ? "待处理" : "处理中";
    if (status == "4" && currentNo.empty())
        return "退单待撤单";
    return questionStatusText(status);
}

std::string questionStatusPicture(std::string_view status, std::string_view currentNo) {
    // "4" without a handler looks up "4_1" and gets the Status2 picture; with a handler it stays
    // "4" and gets Status1.
    const std::string_view key = status == "4" && currentNo.empty() ? "4_1" : status;
    const auto* row = rowOf(key);
    // "2" has a row with an empty picture, so it ends at the default just like an unlisted code
    // such as "9".
    return row && !row->picture.empty() ? std::string(row->picture) : kDefaultPicture;
}

bool isClosedQuestionStatus(std::string_view status) {
    return status == "3" || status == "4" || status == "5";
}

std::string chatStateOfQuestionStatus(std::string_view status) {
    return status == "6" ? std::string("2") : std::string(status);
}

}  // namespace questions
