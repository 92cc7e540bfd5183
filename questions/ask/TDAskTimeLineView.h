#pragma once
// The date tab of the ask screen in short-process mode: today and the days
// after it on one wheel; the chosen row's day ("yyyy-MM-dd") is the date by
// which the process should be done.
//
// The default row is the process type's lead time in whole days. The lead
// time comes from the server, so it is clamped to 0..kMaxDefaultDays: a
// huge value would build a wheel of millions of rows and a negative one
// would choose a row outside the list.

#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/View.h"

namespace questions {

class TDAskTimeLineView : public ui::View,
                          public ui::PickerViewDataSource,
                          public ui::PickerViewDelegate {
  public:
    static constexpr int kMaxDefaultDays = 366;
    static constexpr int kExtraDays = 30;
    static constexpr double kHeight = 162;

    struct Row {
        std::string value;  // "yyyy-MM-dd"
        std::string title;  // " yyyy    MM月    dd日"
    };

    // The whole days of a catalogue node's `default_time_line` (minutes,
    // truncated towards zero, 0 when missing), clamped.
    static int defaultDaysOf(const foundation::Json& node);

    TDAskTimeLineView();

    void setDefault_time_line(int days);
    int default_time_line() const { return defaultDays_; }
    // Places the wheel in the middle of `host`, builds the rows, chooses the
    // default row.
    void initWithQueImageCellBySupView(ui::View& host);
    void showTimeLineView() { setHidden(false); }
    void hiddenTimeLineView() { setHidden(true); }
    // Today and the following default + 30 days.
    void initTimeLineDataList();

    const std::string& timeLineValue() const { return timeLineValue_; }
    const std::vector<Row>& timeLineList() const { return timeLineList_; }
    ui::PickerView* timeLinePicker() const { return picker_.get(); }

    int numberOfComponents(ui::PickerView& picker) override;
    int numberOfRows(ui::PickerView& picker, int component) override;
    std::string titleForRow(ui::PickerView& picker, int row, int component) override;
    void didSelectRow(ui::PickerView& picker, int row, int component) override;

  private:
    int defaultDays_ = 0;
    std::vector<Row> timeLineList_;
    std::string timeLineValue_;
    std::shared_ptr<ui::PickerView> picker_;
};

}  // namespace questions
