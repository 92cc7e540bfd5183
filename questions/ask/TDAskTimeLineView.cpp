#include "questions/ask/TDAskTimeLineView.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/Date.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/JsonText.h"

namespace questions {

int TDAskTimeLineView::defaultDaysOf(const foundation::Json& node) {
    const double minutes = foundation::jsonMemberNumber(node, "default_time_line").value_or(0);
    if (!std::isfinite(minutes))
        return 0;
    const double days = std::trunc(minutes / 1440);
    return static_cast<int>(std::clamp(days, 0.0, static_cast<double>(kMaxDefaultDays)));
}

TDAskTimeLineView::TDAskTimeLineView() : ui::View(ui::Rect{0, 0, 320, kHeight}) {
    picker_ = std::make_shared<ui::PickerView>(ui::Rect{0, 0, 320, kHeight});
    picker_->setDataSource(this);
    picker_->setDelegate(this);
    addSubview(picker_);
}

void TDAskTimeLineView::setDefault_time_line(int days) {
    defaultDays_ = std::clamp(days, 0, kMaxDefaultDays);
}

void TDAskTimeLineView::initTimeLineDataList() {
    timeLineList_.clear();
    const foundation::Date today = foundation::Date::now();
    for (int i = 0; i <= defaultDays_ + kExtraDays; ++i) {
        const foundation::Date day = today.addingSeconds(86400.0 * i);
        timeLineList_.push_back({foundation::formatDate(day, "yyyy-MM-dd"),
                                 foundation::formatDate(day, " yyyy    MM月    dd日")});
    }
    timeLineValue_ = timeLineList_.front().value;
}

void TDAskTimeLineView::initWithQueImageCellBySupView(ui::View& host) {
    const double W = host.bounds().width();
    const double h = std::min(kHeight, host.bounds().height());
    setFrame({0, (host.bounds().height() - h) / 2, W, h});
    picker_->setFrame({0, 0, W, h});
    host.addSubview(shared_from_this());
    initTimeLineDataList();
    picker_->reloadAllComponents();
    timeLineValue_ = timeLineList_[static_cast<std::size_t>(defaultDays_)].value;
    picker_->selectRow(defaultDays_, 0, false);
}

int TDAskTimeLineView::numberOfComponents(ui::PickerView&) {
    return 1;
}

int TDAskTimeLineView::numberOfRows(ui::PickerView&, int) {
    return static_cast<int>(timeLineList_.size());
}

std::string TDAskTimeLineView::titleForRow(ui::PickerView&, int row, int) {
    return row >= 0 && row < static_cast<int>(timeLineList_.size())
               ? timeLineList_[static_cast<std::size_t>(row)].title
               : std::string();
}

void TDAskTimeLineView::didSelectRow(ui::PickerView&, int row, int) {
    if (row >= 0 && row < static_cast<int>(timeLineList_.size()))
        timeLineValue_ = timeLineList_[static_cast<std::size_t>(row)].value;
}

}  // namespace questions
