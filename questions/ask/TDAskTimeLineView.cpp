/*
 * Shows the day list kept by the base class on the system's picker wheel, answers the wheel's
 * questions from that list and passes the user's choice to chooseRow.
 */
#include "questions/ask/TDAskTimeLineView.h"

#include <algorithm>

namespace questions {

TDAskTimeLineView::TDAskTimeLineView() : TDAskTimeLineViewSuper(ui::Rect{0, 0, 320, kHeight}) {
    picker_ = std::make_shared<ui::PickerView>(ui::Rect{0, 0, 320, kHeight});
    picker_->setDataSource(this);
    picker_->setDelegate(this);
    addSubview(picker_);
}

void TDAskTimeLineView::initWithQueImageCellBySupView(ui::View& host) {
    const double W = host.bounds().width();
    const double h = std::min(kHeight, host.bounds().height());
    // Centred in the host: a height of 200 leaves (200 - 162) / 2 = 19 above, and a host lower
    // than 162 shrinks the wheel.
    setFrame({0, (host.bounds().height() - h) / 2, W, h});
    picker_->setFrame({0, 0, W, h});
    host.addSubview(shared_from_this());
    // The list comes before the reload, which takes its row count from it.
    initTimeLineDataList(false);
    picker_->reloadAllComponents();
    chooseRow(defaultDays_);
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
    chooseRow(row);
}

}  // namespace questions
