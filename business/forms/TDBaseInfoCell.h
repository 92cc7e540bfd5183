#pragma once
// The one row type of the business forms: a label with an editable value
// (the new form), a long-text value (the description) or a read-only value
// (the show forms, with an operating unit on two lines), and the pop-up
// date picker of the new form.

#include <functional>
#include <memory>
#include <string>

#include "business/TDBusiness.h"
#include "platform/foundation/Date.h"
#include "platform/ui/Button.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"

namespace business {

// The row's mode: the first service (its forms), the second service's new
// form, the second service's show form.
enum BusType { kFirstService = 2, kSecondServiceNew = 3, kSecondServiceShow = 4 };

// The operating unit's two names joined as the show form keeps them.
inline constexpr const char* kUnitSeparator = "-=-";
inline constexpr const char* kDescPlaceholder = "请输入商机详情（1000字以内）";

class TDBaseInfoCell : public ui::TableViewCell {
  public:
    static const char* getIdentifier() { return "baseInfoCell"; }
    TDBaseInfoCell();

    int busType = kFirstService;
    void setProjectForCell(const LabelRow& row, const ui::IndexPath& path, bool isNeed);
    // Whether label and value do not fit side by side.
    bool getCanPush(const LabelRow& row) const;

    ui::Label* nameLabel() const { return nameLabel_.get(); }
    ui::TextField* contentText() const { return contentText_.get(); }
    ui::TextView* detailTextV() const { return detailTextV_.get(); }
    ui::Label* backLabel() const { return backLabel_.get(); }
    ui::Label* topLabel() const { return topLabel_.get(); }
    ui::Label* bottomLabel() const { return bottomLabel_.get(); }
    // The arrow of a row that opens more.
    ui::Label* canClickView() const { return canClickView_.get(); }
    ui::View* lineView() const { return lineView_.get(); }
    ui::View* backView() const { return backView_.get(); }

    void layoutSubviews() override;

  private:
    void layoutValues();

    std::shared_ptr<ui::View> backView_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::TextField> contentText_;
    std::shared_ptr<ui::TextView> detailTextV_;
    std::shared_ptr<ui::Label> backLabel_;
    std::shared_ptr<ui::Label> topLabel_;
    std::shared_ptr<ui::Label> bottomLabel_;
    std::shared_ptr<ui::Label> canClickView_;
    std::shared_ptr<ui::View> lineView_;
};

// The date picker panel: cancel and choose.
class TDDateView : public ui::View {
  public:
    TDDateView();
    std::function<void()> cancelChoose;
    std::function<void(foundation::Date)> successShoose;

    void cancelClickDown();
    void chooseTime();
    ui::DatePicker* timePicker() const { return timePicker_.get(); }
    ui::Button* cancelBtn() const { return cancelBtn_.get(); }
    ui::Button* sureBtn() const { return sureBtn_.get(); }

  private:
    std::shared_ptr<ui::DatePicker> timePicker_;
    std::shared_ptr<ui::Button> cancelBtn_;
    std::shared_ptr<ui::Button> sureBtn_;
};

}  // namespace business
