/*
 * Serves the base class's rows to the wheel, acting as its data source and its delegate at once.
 * Showing and hiding toggle the whole view and leave the rows and the chosen day as they are.
 */
#pragma once
// The date picker of systems before 7: the wheel drawn here (MyPickerView)
// over the whole content area of the ask screen.

#include <memory>
#include <string>

#include "questions/ask/MyPickerView.h"
#include "questions/ask/TDAskTimeLineViewSuper.h"

namespace questions {

class TDAskTimeLineViewIOS6 : public TDAskTimeLineViewSuper,
                              public MyPickerViewDataSource,
                              public MyPickerViewDelegate {
  public:
    TDAskTimeLineViewIOS6();

    void initWithQueImageCellBySupView(ui::View& host) override;
    void showTimeLineView() override { setHidden(false); }
    void hiddenTimeLineView() override { setHidden(true); }

    // Both accessors lend plain pointers and give up no ownership. typePicker() is null until
    // initWithQueImageCellBySupView has run, while the container exists from construction.
    ui::View* timLinePickerView() const { return container_.get(); }
    MyPickerView* typePicker() const { return typePicker_.get(); }

    int numberOfComponentsInPickerView(MyPickerView& picker) override;
    int numberOfRowsInComponent(MyPickerView& picker, int component) override;
    std::string titleForRow(MyPickerView& picker, int row, int component) override;
    void didSelectRow(MyPickerView& picker, int row, int component) override;

  private:
    std::shared_ptr<ui::View> container_;
    std::shared_ptr<MyPickerView> typePicker_;
};

}  // namespace questions
