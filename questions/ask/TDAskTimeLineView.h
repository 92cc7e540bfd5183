#pragma once
// The date picker on the system's own wheel (systems 7 and later): one
// column, rows 32 points high in the bold system font of 17, in the middle
// of the ask screen's content area.

#include <memory>
#include <string>

#include "platform/ui/PickerView.h"
#include "questions/ask/TDAskTimeLineViewSuper.h"

namespace questions {

class TDAskTimeLineView : public TDAskTimeLineViewSuper,
                          public ui::PickerViewDataSource,
                          public ui::PickerViewDelegate {
  public:
    static constexpr double kHeight = 162;

    TDAskTimeLineView();

    void initWithQueImageCellBySupView(ui::View& host) override;
    void showTimeLineView() override { setHidden(false); }
    void hiddenTimeLineView() override { setHidden(true); }

    ui::PickerView* timeLinePicker() const { return picker_.get(); }

    int numberOfComponents(ui::PickerView& picker) override;
    int numberOfRows(ui::PickerView& picker, int component) override;
    std::string titleForRow(ui::PickerView& picker, int row, int component) override;
    void didSelectRow(ui::PickerView& picker, int row, int component) override;

  private:
    std::shared_ptr<ui::PickerView> picker_;
};

}  // namespace questions
