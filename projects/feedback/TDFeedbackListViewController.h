/*
 * Declares a table screen that is its own data source and delegate, and the state its handlers
 * share. Two vectors hold the rows, selectTextNum_ says what is being edited, and feedbackId_
 * separates an amend from a new feedback. The views are built in viewDidLoad and the picker in
 * viewWillAppear, so the actions need both to have run first.
 */
#pragma once
// "月度反馈" of one project circle: the feedback of one month, stepped month
// by month or chosen in the picker; a member writes the month's feedback
// and amends it while it is ungraded, the circle's customer manager grades
// each feedback 0 to 100.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"
#include "projects/ProjectContext.h"

// Declared here at global scope because the class is only held by pointer; the .cpp includes the
// full type.
class TDYearAndMonth;

namespace projects {

// The text view callbacks are inherited privately: they serve the feedback box alone, and only the
// class itself can pass itself as that delegate.
class TDFeedbackListViewController : public ui::ViewController,
                                     public ui::TableViewDataSource,
                                     public ui::TableViewDelegate,
                                     private ui::TextViewDelegate {
  public:
    // Stands for no selection. It shares selectTextNum_ with real rows, so it must stay above any
    // row count.
    static constexpr long kNoRow = 12340000;
    // Stands for the feedback box being edited, under the same condition as kNoRow.
    static constexpr long kEditingBox = 123456000;

    TDFeedbackListViewController(ProjectContext context, std::string itemId);
    ~TDFeedbackListViewController() override;

    const std::string& itemId() const { return itemId_; }
    const std::vector<foundation::Json>& dataAry() const { return dataAry_; }
    const std::vector<std::string>& gradeAry() const { return gradeAry_; }
    // The month bar's text, such as "2016.03"; empty until the view is loaded.
    const std::string& month() const;
    const std::string& contentStr() const { return contentStr_; }
    // Holds an id only while an amend is in progress.
    const std::optional<std::string>& feedbackId() const { return feedbackId_; }
    bool isShowInput() const { return isShowInput_; }
    // May be one of the two marks above, so check it against dataAry() before using it as an
    // index.
    long selectTextNum() const { return selectTextNum_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    // `keyboardTop` in screen coordinates.
    void keyboardWillShow(double keyboardTop);
    void keyboardWillHide();

    void getFeedbackList();
    void getTopMonthData();     // one month back
    void getBottomMonthData();  // one month forward
    void chooseTime();
    // The picker's choice (its year and month texts).
    void pickerChose(const std::string& year, const std::string& month);
    void setFeedbackText(const std::string& text);
    void submitFeedback();
    // These handlers take a control's tag, not a row, and each subtracts its own offset from
    // TDFeedbackCell: row 2 is 67802 here and 56702 for showMarkView. A tag outside the list is
    // ignored.
    void amentFeedbackContent(int tag);
    void showMarkView(int tag);
    void textFieldDidBeginEditing(int tag);
    void textFieldDidChange(int tag, const std::string& text);
    void addGradeForFeedback(int tag);

    // The view getters give null until viewDidLoad, and yearMonthView until the first
    // viewWillAppear. The screen keeps ownership.
    ui::Label* timeLabel() const { return timeLabel_.get(); }
    ui::Button* leftBtn() const { return leftBtn_.get(); }
    ui::Button* rightBtn() const { return rightBtn_.get(); }
    ui::View* inputView() const { return inputView_.get(); }
    ui::TextView* contentTextV() const { return contentTextV_.get(); }
    ui::Label* backLabel() const { return backLabel_.get(); }
    ui::Label* nowTimeLabel() const { return nowTimeLabel_.get(); }
    ui::TableView* listTableView() const { return table_.get(); }
    TDYearAndMonth* yearMonthView() const { return picker_.get(); }

    int numberOfRows(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, const ui::IndexPath& path) override;
    double heightForRow(ui::TableView& table, const ui::IndexPath& path) override;

  private:
    void didBeginEditing(ui::TextView& view) override;
    void didChange(ui::TextView& view) override;
    void changeMonth(const std::string& month);
    void placeInput();
    void updatePlaceholder();
    // The row of a control's tag, when it names one.
    std::optional<std::size_t> rowOf(int tag, int offset) const;
    // The row whose score entry is open, if any.
    std::optional<std::size_t> entryRow() const;
    void closeOtherEntry(std::size_t row);
    void redrawRow(std::size_t row);

    ProjectContext context_;
    std::string itemId_;
    // The server's records with "IsShowAdd" added to each.
    std::vector<foundation::Json> dataAry_;
    // The score text of each row as typed. It must keep the length and order of dataAry_, since
    // the same index is used for both.
    std::vector<std::string> gradeAry_;
    std::string isCanGradeStr_;
    std::string isCreater_;
    bool isShowInput_ = false;
    // Follows the text view's content; this is what gets submitted.
    std::string contentStr_;
    std::optional<std::string> feedbackId_;
    long selectTextNum_ = kNoRow;

    std::shared_ptr<ui::View> topView_;
    std::shared_ptr<ui::Button> leftBtn_;
    std::shared_ptr<ui::Label> timeLabel_;
    std::shared_ptr<ui::Button> rightBtn_;
    std::shared_ptr<ui::View> inputView_;
    std::shared_ptr<ui::TextView> contentTextV_;
    std::shared_ptr<ui::Label> backLabel_;
    std::shared_ptr<ui::Label> nowTimeLabel_;
    std::shared_ptr<ui::TableView> table_;
    std::shared_ptr<TDYearAndMonth> picker_;
};

}  // namespace projects
