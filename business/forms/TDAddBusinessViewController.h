#pragma once
// The opportunity of the first business service, read-only: three titled
// sections (basic information, project type, support needs), the further
// information behind "更多非必填项", and a row too long for its line opening
// its whole text.

#include <memory>
#include <string>

#include "business/TDBusiness.h"
#include "business/forms/BusinessFormScreen.h"

namespace business {

// The three sections' rows from a detail reply (or none).
struct FirstServiceRows {
    LabelRows infoAry;  // 11 rows
    LabelRows typeAry;  // 2 rows
    LabelRows needAry;  // 5 rows
};
FirstServiceRows firstServiceRows(const foundation::Json* detail);
// The further information's 14 rows from a detail reply (or none).
LabelRows otherBusinessRows(const foundation::Json* detail);

class TDAddBusinessViewController : public BusinessFormScreen {
  public:
    explicit TDAddBusinessViewController(BusinessFormContext context);

    const FirstServiceRows& rows() const { return rows_; }

    void loadView() override;

    int numberOfSections(ui::TableView& table) override;
    int numberOfRows(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table,
                                                  const ui::IndexPath& path) override;
    double heightForRow(ui::TableView& table, const ui::IndexPath& path) override;
    double heightForHeader(ui::TableView& table, int section) override;
    std::shared_ptr<ui::View> viewForHeader(ui::TableView& table, int section) override;
    void didSelectRow(ui::TableView& table, const ui::IndexPath& path) override;

  protected:
    void getBusinessDetail() override;
    std::string stateOfDetail(const foundation::Json& detail) const override;
    std::string itemQuestionKey() const override { return "BUSINESS_NO"; }
    std::string creatorPhoneKey() const override { return "BUSINESS_CREATE_PHONE"; }

  private:
    const LabelRows& section(int index) const;
    FirstServiceRows rows_ = firstServiceRows(nullptr);
};

// The further information: fourteen read-only rows of the stored detail.
class TDOtherBusViewController : public ui::ViewController,
                                 public ui::TableViewDataSource,
                                 public ui::TableViewDelegate {
  public:
    TDOtherBusViewController(BusinessFormContext context, std::optional<foundation::Json> infoDic);
    ~TDOtherBusViewController() override;

    const LabelRows& dataAry() const { return dataAry_; }
    ui::TableView* listTableView() const { return table_.get(); }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    int numberOfRows(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table,
                                                  const ui::IndexPath& path) override;
    double heightForRow(ui::TableView& table, const ui::IndexPath& path) override;
    void didSelectRow(ui::TableView& table, const ui::IndexPath& path) override;

  private:
    BusinessFormContext context_;
    std::optional<foundation::Json> infoDic_;
    LabelRows dataAry_;
    std::shared_ptr<ui::TableView> table_;
};

}  // namespace business
