#pragma once
// The date tab of the ask screen in short-process mode: today and the days
// after it as one wheel of rows; the chosen row's day ("yyyy-MM-dd") is the
// date by which the process should be done. Two pickers share this: the
// system's own wheel (TDAskTimeLineView) and, on systems before 7, a wheel
// drawn here (TDAskTimeLineViewIOS6).
//
// The default row is the process type's lead time in whole days. The lead
// time comes from the server, so it is clamped to 0..kMaxDefaultDays: a
// huge value would build a wheel of millions of rows and a negative one
// would choose a row outside the list.

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/ui/View.h"

namespace questions {

class TDAskTimeLineViewSuper : public ui::View {
  public:
    static constexpr int kMaxDefaultDays = 366;
    static constexpr int kExtraDays = 30;

    struct Row {
        std::string value;  // "yyyy-MM-dd"
        std::string title;  // the day as the wheel shows it
    };

    // The whole days of a catalogue node's `default_time_line` (minutes,
    // truncated towards zero, 0 when missing), clamped.
    static int defaultDaysOf(const foundation::Json& node);
    // The picker the system version calls for: the system's wheel from 7 on.
    static std::shared_ptr<TDAskTimeLineViewSuper> makeForSystem(bool ios7OrLater);

    void setDefault_time_line(int days);
    int default_time_line() const { return defaultDays_; }
    // Places the picker in `host`, builds the rows, chooses the default row.
    virtual void initWithQueImageCellBySupView(ui::View& host) = 0;
    virtual void showTimeLineView() = 0;
    virtual void hiddenTimeLineView() = 0;
    // Today and the following default + 30 days; the older systems' titles
    // set their parts further apart.
    void initTimeLineDataList(bool ios6Titles);

    const std::string& timeLineValue() const { return timeLineValue_; }
    const std::vector<Row>& timeLineList() const { return timeLineList_; }

  protected:
    explicit TDAskTimeLineViewSuper(ui::Rect frame) : ui::View(frame) {}
    // The chosen row, when it is one of the list.
    void chooseRow(int row);

    int defaultDays_ = 0;
    std::vector<Row> timeLineList_;
    std::string timeLineValue_;
};

}  // namespace questions
