/*
 * Turns a lead time in minutes into a default row and a list of days, and keeps the value of the
 * chosen one. The order is setDefault_time_line, then initTimeLineDataList, then chooseRow, since
 * a later change of the default does not rebuild the rows.
 */
#include "questions/ask/TDAskTimeLineViewSuper.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/Date.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/JsonText.h"
#include "questions/ask/TDAskTimeLineView.h"
#include "questions/ask/TDAskTimeLineViewIOS6.h"

namespace questions {

int TDAskTimeLineViewSuper::defaultDaysOf(const foundation::Json& node) {
    const double minutes = foundation::jsonMemberNumber(node, "default_time_line").value_or(0);
    // NaN would pass through the clamp unchanged, and converting it to int is undefined.
    if (!std::isfinite(minutes))
        return 0;
    // 1440 minutes make a day: 4320 gives 3, 2000 gives 1, and -3000 gives -2, which the clamp
    // raises to 0. Clamping comes before the cast so that the double always fits an int.
    const double days = std::trunc(minutes / 1440);
    return static_cast<int>(std::clamp(days, 0.0, static_cast<double>(kMaxDefaultDays)));
}

std::shared_ptr<TDAskTimeLineViewSuper> TDAskTimeLineViewSuper::makeForSystem(bool ios7OrLater) {
    if (ios7OrLater)
        return std::make_shared<TDAskTimeLineView>();
    return std::make_shared<TDAskTimeLineViewIOS6>();
}

void TDAskTimeLineViewSuper::setDefault_time_line(int days) {
    defaultDays_ = std::clamp(days, 0, kMaxDefaultDays);
}

void TDAskTimeLineViewSuper::initTimeLineDataList(bool ios6Titles) {
    timeLineList_.clear();
    const char* titleFormat = ios6Titles ? "yyyy     MM月     dd日" : " yyyy    MM月    dd日";
    const foundation::Date today = foundation::Date::now();
    // The upper bound is included: a default of 3 gives i = 0..33, so 34 rows, and row 3 is the
    // default day.
    for (int i = 0; i <= defaultDays_ + kExtraDays; ++i) {
        const foundation::Date day = today.addingSeconds(86400.0 * i);
        timeLineList_.push_back(
            {foundation::formatDate(day, "yyyy-MM-dd"), foundation::formatDate(day, titleFormat)});
    }
    // The list holds at least today, so front() is valid. This also drops any earlier choice.
    timeLineValue_ = timeLineList_.front().value;
}

void TDAskTimeLineViewSuper::chooseRow(int row) {
    // A row outside the list leaves the previous value in place.
    if (row >= 0 && row < static_cast<int>(timeLineList_.size()))
        timeLineValue_ = timeLineList_[static_cast<std::size_t>(row)].value;
}

}  // namespace questions
