#pragma once
// Picks a date, a time or both on wheels (year 年, month 月, day 日; hour and
// minute), in the device's calendar. A date the user settles on is kept
// within the minimum and maximum and sends ValueChanged; dates set in code
// send nothing.

#include <optional>

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Date.h"
#include "platform/ui/Control.h"
#include "platform/ui/PickerView.h"

namespace ui {

class DatePicker : public Control, private PickerViewDataSource, private PickerViewDelegate {
  public:
    enum class Mode { Time, Date, DateAndTime };

    explicit DatePicker(const Rect& frame = {0, 0, 320, PickerView::kDefaultHeight});
    ~DatePicker() override;

    Mode mode() const { return mode_; }
    void setMode(Mode mode);
    foundation::Date date() const { return date_; }
    void setDate(foundation::Date date, bool animated = false);
    const std::optional<foundation::Date>& minimumDate() const { return min_; }
    void setMinimumDate(std::optional<foundation::Date> date);
    const std::optional<foundation::Date>& maximumDate() const { return max_; }
    void setMaximumDate(std::optional<foundation::Date> date);
    const foundation::Calendar& calendar() const { return calendar_; }
    void setCalendar(foundation::Calendar calendar);

    PickerView* pickerView() const { return picker_.get(); }

    void layoutSubviews() override;

  private:
    enum class Part { Year, Month, Day, Hour, Minute };
    std::vector<Part> parts() const;
    int firstYear() const;
    int lastYear() const;
    int valueAt(Part part, int row) const;
    void showDate(bool animated);
    foundation::Date clampDate(foundation::Date d) const;

    // PickerView
    int numberOfComponents(PickerView&) override;
    int numberOfRows(PickerView&, int component) override;
    std::string titleForRow(PickerView&, int row, int component) override;
    void didSelectRow(PickerView&, int row, int component) override;

    Mode mode_ = Mode::DateAndTime;
    foundation::Date date_;
    std::optional<foundation::Date> min_;
    std::optional<foundation::Date> max_;
    foundation::Calendar calendar_;
    std::shared_ptr<PickerView> picker_;
};

}  // namespace ui
