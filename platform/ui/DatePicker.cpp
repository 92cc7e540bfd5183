#include "platform/ui/DatePicker.h"

#include <algorithm>
#include <cstdio>

namespace ui {

namespace {

bool leap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int daysIn(int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && leap(year))
        return 29;
    return kDays[std::clamp(month, 1, 12) - 1];
}

}  // namespace

DatePicker::DatePicker(const Rect& frame) : Control(frame), date_(foundation::Date::now()) {
    picker_ = std::make_shared<PickerView>(bounds());
    picker_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    addSubview(picker_);
    picker_->setDataSource(this);
    picker_->setDelegate(this);
    showDate(false);
}

DatePicker::~DatePicker() {
    picker_->setDataSource(nullptr);
    picker_->setDelegate(nullptr);
}

std::vector<DatePicker::Part> DatePicker::parts() const {
    switch (mode_) {
        case Mode::Time:
            return {Part::Hour, Part::Minute};
        case Mode::Date:
            return {Part::Year, Part::Month, Part::Day};
        case Mode::DateAndTime:
            return {Part::Year, Part::Month, Part::Day, Part::Hour, Part::Minute};
    }
    return {};
}

int DatePicker::firstYear() const {
    return min_ ? calendar_.components(*min_).year : 1970;
}

int DatePicker::lastYear() const {
    return max_ ? calendar_.components(*max_).year : 2100;
}

void DatePicker::setMode(Mode mode) {
    mode_ = mode;
    picker_->reloadAllComponents();
    showDate(false);
}

foundation::Date DatePicker::clampDate(foundation::Date d) const {
    if (min_ && d < *min_)
        d = *min_;
    if (max_ && d > *max_)
        d = *max_;
    return d;
}

void DatePicker::setDate(foundation::Date date, bool animated) {
    date_ = clampDate(date);
    showDate(animated);
}

void DatePicker::setMinimumDate(std::optional<foundation::Date> date) {
    min_ = date;
    date_ = clampDate(date_);
    picker_->reloadAllComponents();
    showDate(false);
}

void DatePicker::setMaximumDate(std::optional<foundation::Date> date) {
    max_ = date;
    date_ = clampDate(date_);
    picker_->reloadAllComponents();
    showDate(false);
}

void DatePicker::setCalendar(foundation::Calendar calendar) {
    calendar_ = std::move(calendar);
    picker_->reloadAllComponents();
    showDate(false);
}

void DatePicker::showDate(bool animated) {
    foundation::DateComponents c = calendar_.components(date_);
    std::vector<Part> p = parts();
    picker_->reloadAllComponents();
    for (int i = 0; i < static_cast<int>(p.size()); ++i) {
        int row = 0;
        switch (p[static_cast<std::size_t>(i)]) {
            case Part::Year:
                row = c.year - firstYear();
                break;
            case Part::Month:
                row = c.month - 1;
                break;
            case Part::Day:
                row = c.day - 1;
                break;
            case Part::Hour:
                row = c.hour;
                break;
            case Part::Minute:
                row = c.minute;
                break;
        }
        picker_->selectRow(row, i, animated);
    }
}

int DatePicker::valueAt(Part part, int row) const {
    switch (part) {
        case Part::Year:
            return firstYear() + row;
        case Part::Month:
        case Part::Day:
            return row + 1;
        case Part::Hour:
        case Part::Minute:
            return row;
    }
    return row;
}

int DatePicker::numberOfComponents(PickerView&) {
    return static_cast<int>(parts().size());
}

int DatePicker::numberOfRows(PickerView&, int component) {
    std::vector<Part> p = parts();
    if (component < 0 || component >= static_cast<int>(p.size()))
        return 0;
    foundation::DateComponents c = calendar_.components(date_);
    switch (p[static_cast<std::size_t>(component)]) {
        case Part::Year:
            return std::max(1, lastYear() - firstYear() + 1);
        case Part::Month:
            return 12;
        case Part::Day:
            return daysIn(c.year, c.month);
        case Part::Hour:
            return 24;
        case Part::Minute:
            return 60;
    }
    return 0;
}

std::string DatePicker::titleForRow(PickerView&, int row, int component) {
    std::vector<Part> p = parts();
    if (component < 0 || component >= static_cast<int>(p.size()))
        return {};
    Part part = p[static_cast<std::size_t>(component)];
    int v = valueAt(part, row);
    char buf[32];
    switch (part) {
        case Part::Year:
            std::snprintf(buf, sizeof buf, "%d年", v);
            break;
        case Part::Month:
            std::snprintf(buf, sizeof buf, "%d月", v);
            break;
        case Part::Day:
            std::snprintf(buf, sizeof buf, "%d日", v);
            break;
        case Part::Hour:
        case Part::Minute:
            std::snprintf(buf, sizeof buf, "%02d", v);
            break;
    }
    return buf;
}

void DatePicker::didSelectRow(PickerView&, int, int) {
    // Read every wheel, keep the day within its month and the date within
    // its bounds.
    foundation::DateComponents c = calendar_.components(date_);
    std::vector<Part> p = parts();
    for (int i = 0; i < static_cast<int>(p.size()); ++i) {
        int v = valueAt(p[static_cast<std::size_t>(i)], picker_->selectedRow(i));
        switch (p[static_cast<std::size_t>(i)]) {
            case Part::Year:
                c.year = v;
                break;
            case Part::Month:
                c.month = v;
                break;
            case Part::Day:
                c.day = v;
                break;
            case Part::Hour:
                c.hour = v;
                break;
            case Part::Minute:
                c.minute = v;
                break;
        }
    }
    c.day = std::min(c.day, daysIn(c.year, c.month));
    foundation::Result<foundation::Date> d = calendar_.date(c);
    if (!d)
        return;
    foundation::Date next = clampDate(*d);
    bool moved = !(next == *d);
    date_ = next;
    if (moved || mode_ != Mode::Time)
        showDate(moved);
    sendActions(ControlEvent::ValueChanged);
}

void DatePicker::layoutSubviews() {
    picker_->setFrame(bounds());
}

}  // namespace ui
