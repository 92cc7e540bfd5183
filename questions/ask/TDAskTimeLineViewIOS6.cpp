/*
 * Shows the date wheel inside a host view and turns its callbacks into the chosen day.
 * initWithQueImageCellBySupView builds the rows before the picker exists, because the wheel reads
 * them back through the data source methods here. Turning the wheel reaches didSelectRow, which
 * passes the row to chooseRow in the base class, where the chosen value is kept. The lead time has
 * to be set before the view is placed, since both the rows and the starting row come from it.
 */
#include "questions/ask/TDAskTimeLineViewIOS6.h"

namespace questions {

TDAskTimeLineViewIOS6::TDAskTimeLineViewIOS6() : TDAskTimeLineViewSuper(ui::Rect{0, 0, 320, 216}) {
    setBackgroundColor(ui::Color::white());
    container_ = std::make_shared<ui::View>(bounds());
    container_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                    ui::Autoresizing::FlexibleHeight);
    addSubview(container_);
}

void TDAskTimeLineViewIOS6::initWithQueImageCellBySupView(ui::View& host) {
    setFrame({0, 0, host.bounds().width(), host.bounds().height()});
    container_->setFrame(bounds());
    host.addSubview(shared_from_this());
    initTimeLineDataList(true);
    // The wheel is made once; placing the view again keeps it and only refills the rows behind it.
    if (!typePicker_) {
        typePicker_ = std::make_shared<MyPickerView>(
            ui::Rect{0, 0, container_->bounds().width(), container_->bounds().height()});
        typePicker_->setDelegate(this);
        typePicker_->setDataSource(this);
        container_->addSubview(typePicker_);
        typePicker_->setCurrentIndex(defaultDays_);
    }
    // Building the rows left the value at today, so the default row is chosen explicitly.
    chooseRow(defaultDays_);
    typePicker_->update();
}

int TDAskTimeLineViewIOS6::numberOfComponentsInPickerView(MyPickerView&) {
    return 1;
}

int TDAskTimeLineViewIOS6::numberOfRowsInComponent(MyPickerView&, int) {
    return static_cast<int>(timeLineList_.size());
}

std::string TDAskTimeLineViewIOS6::titleForRow(MyPickerView&, int row, int) {
    // A row outside the list gets an empty title instead of an out-of-bounds read.
    return row >= 0 && row < static_cast<int>(timeLineList_.size())
               ? timeLineList_[static_cast<std::size_t>(row)].title
               : std::string();
}

void TDAskTimeLineViewIOS6::didSelectRow(MyPickerView&, int row, int) {
    chooseRow(row);
}

}  // namespace questions
