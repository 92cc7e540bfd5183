#pragma once
// A question's status code ("0" to "7", a decimal text compared as text):
// its text and picture as the question screens show them, the closed set,
// the state a chat of the question is opened with, and the operation codes
// of the question service.

#include <string>
#include <string_view>

namespace questions {

// Operation codes of handlequestion.
inline constexpr std::string_view kOperationUrge = "5";
inline constexpr std::string_view kOperationClose = "7";
inline constexpr std::string_view kOperationReopen = "8";
inline constexpr std::string_view kOperationCancel = "9";

// The status's own text; empty for "2" and for any code without one.
std::string questionStatusText(std::string_view status);
// What the question screens show: "0" and "1" read "处理中" with a handler
// (`current_no`) and "待处理" without; "4" without a handler "退单待撤单".
std::string questionStatusDisplayText(std::string_view status, std::string_view currentNo);
// The status picture; "TDShortProDetailStatus1.png" for codes without one.
std::string questionStatusPicture(std::string_view status, std::string_view currentNo);
// "3", "4" and "5"; every other value is open.
bool isClosedQuestionStatus(std::string_view status);
// The state a chat of the question is opened with: "6" (awaiting the
// asker's closing) becomes "2", the rest stay.
std::string chatStateOfQuestionStatus(std::string_view status);

}  // namespace questions
