#pragma once
// The opportunity of the second business service: in its new mode the form
// that raises one ("提商机": eight fields, three of them required, the
// description bound to 1000 characters, the contract date from the date
// picker); in its show mode the opportunity's sheet of ten or twenty-four
// rows with its rooms, the operating unit and the end bar.

#include <memory>
#include <optional>
#include <string>

#include "business/TDBusiness.h"
#include "business/forms/BusinessFormScreen.h"
#include "business/forms/TDBaseInfoCell.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"

namespace business {

// The description's bound, in characters.
inline constexpr std::size_t kMaxDescriptionChars = 1000;
std::size_t characterCount(std::string_view text);

// The show mode's rows from a detail reply: 10 below version 1, else 24.
LabelRows secondServiceRows(const foundation::Json& detail);
// The operating unit of a getManageUtil reply, "<parent>-=-<unit>".
std::string operatingUnit(const foundation::Json& reply);

class TDNPBusinessViewController : public BusinessFormScreen,
                                   public ui::TextFieldDelegate,
                                   public ui::TextViewDelegate {
  public:
    // `businesType` 3 new, 4 show.
    TDNPBusinessViewController(BusinessFormContext context, int businesType);

    int businesType() const { return businesType_; }
    const LabelRows& addBusAry() const { return addBusAry_; }
    const LabelRows& busDetailAry() const { return busDetailAry_; }
    TDDateView* dateView() const { return dateView_.get(); }
    ui::View* backDateView() const { return backDateView_.get(); }

    // New mode.
    void submit();
    void showDatePicker();
    void hideDatePicker();
    void chooseDate(foundation::Date date);
    void setRowText(int row, const std::string& text);
    void popNewForm();

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    // New mode: the field being edited stays above the keyboard (`keyboardTop`
    // in window coordinates); when it goes the table returns to the top.
    void keyboardWillShow(double keyboardTop);
    void keyboardWillHide();

    int numberOfRows(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table,
                                                  const ui::IndexPath& path) override;
    double heightForRow(ui::TableView& table, const ui::IndexPath& path) override;
    void didSelectRow(ui::TableView& table, const ui::IndexPath& path) override;
    void scrollViewWillBeginDragging(ui::ScrollView& view) override;

    void didBeginEditing(ui::TextField& field) override;
    bool shouldReturn(ui::TextField& field) override;
    void didBeginEditing(ui::TextView& view) override;
    void didChange(ui::TextView& view) override;
    bool shouldChangeText(ui::TextView& view, foundation::Range range,
                          std::string_view replacement) override;

  protected:
    void getBusinessDetail() override;
    std::string stateOfDetail(const foundation::Json& detail) const override;
    std::string itemQuestionKey() const override { return "SHEET_ID"; }
    std::string creatorPhoneKey() const override { return "CREATE_PHONE"; }

  private:
    void getManageUnit();
    // Sends the new opportunity; a connection failure leaves its result
    // unknown (it may stand on the server).
    void send(foundation::Json fields);
    void submitted();

    int businesType_;
    int selectTextNum_ = 0;
    LabelRows addBusAry_;
    LabelRows busDetailAry_;
    std::shared_ptr<TDDateView> dateView_;
    std::shared_ptr<ui::View> backDateView_;
    // The form's rows as a submission sends them.
    foundation::Json formFields() const;

    // The request id of the submission under way or whose answer never came,
    // and what it sent: every retry sends the same, so the server makes the
    // opportunity once and as it was first sent. A new id only after an answer.
    std::string requestId_;
    foundation::Json sentFields_;
};

}  // namespace business
