#pragma once
// The monthly feedback's rules, apart from its screen: the month texts, the
// controls a row shows, the checks of a score and the row height.

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Json.h"

namespace projects {

// The month `text` ("yyyy.MM", or "yyyy.M") moved by `delta` months, as
// "yyyy.MM"; nothing for a text of another shape.
std::optional<std::string> stepMonth(std::string_view text, int delta);
// The picker's year and month texts as one month text "yyyy.MM", whatever
// the wheels wrote (a month without its leading zero names the same month);
// nothing when they name no month.
std::optional<std::string> pickedMonth(std::string_view year, std::string_view month);
// "yyyy.MM" of a date.
std::string monthOf(std::string_view yyyyMMdd);

// The controls of a feedback row for the viewer: `gradingOpen` is the
// month's SCORE_PERMISSI, `manager` the viewer's IS_CUSMANAGER.
struct FeedbackControls {
    bool gradeBtn = false;     // opens the score entry
    bool markView = false;     // the score box
    bool scoreEnabled = false;
    bool addBtn = false;       // submits the score
    bool amentBtn = false;     // amends own feedback
};
FeedbackControls feedbackControls(const foundation::Json& row, bool gradingOpen, bool manager);

// A score as typed against the row's grade: the alert that refuses it, or
// the score to send (the whole number, without blanks).
struct ScoreCheck {
    std::string refusal;  // empty when accepted
    std::string score;
};
ScoreCheck checkScore(std::string_view entry, std::string_view grade);

// A row's height for a feedback text in a list `width` wide.
double feedbackRowHeight(const std::string& text, double width);

}  // namespace projects
