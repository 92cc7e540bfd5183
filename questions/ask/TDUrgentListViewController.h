/*
 * Declares a screen that lists JSON records in a table under a header with a rule text, and the
 * cell used for its rows. The caller hands in the records with `setDataSource` and the text with
 * `setUrgentRule`; the controller keeps both and serves the table as data source and delegate
 * through its overrides. Nothing in the interface reports a choice back to the caller.
 */
#pragma once
// Who has urged and when: the urging records the urgent panel handed over
// (`LOGIN_NAME`, `OPR_TIME`), under the rule text when there is one. The
// screen only shows them.

#include <memory>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/ViewController.h"

namespace questions {

// The cell shares ownership of its parts, while the accessors lend raw pointers: use them while
// the cell lives and never delete them.
class UrgentListCell : public ui::TableViewCell {
  public:
    static constexpr const char* kIdentifier = "UrgentListCellIdentifier";

    UrgentListCell();
    ui::View* myContentView() const { return myContentView_.get(); }
    ui::Label* nameLabel() const { return nameLabel_.get(); }
    ui::ImageView* logoImageView() const { return logoImageView_.get(); }
    ui::Label* dateLabel() const { return dateLabel_.get(); }
    void layoutSubviews() override;

  private:
    std::shared_ptr<ui::View> myContentView_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::ImageView> logoImageView_;
    std::shared_ptr<ui::Label> dateLabel_;
};

class TDUrgentListViewController : public ui::ViewController,
                                   public ui::TableViewDataSource,
                                   public ui::TableViewDelegate {
  public:
    static constexpr double kRowHeight = 44;

    TDUrgentListViewController();

    // The records, in the given order; a record that is no object shows nothing.
    void setDataSource(foundation::Json records);
    // Only stores the text; it does not touch `ruleLabel_`, so a label already filled keeps its
    // old words.
    void setUrgentRule(std::string rule) { urgentRule_ = std::move(rule); }
    const foundation::Json& dataSource() const { return dataSource_; }
    const std::string& urgentRule() const { return urgentRule_; }

    void loadView() override;
    void viewDidLoad() override;
    void backAction();

    // Null as long as the view's parts have not been built.
    ui::TableView* tableView() const { return tableView_.get(); }
    ui::View* headView() const { return headView_.get(); }
    ui::Label* ruleLabel() const { return ruleLabel_.get(); }

    int numberOfRows(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table,
                                                  const ui::IndexPath& path) override;
    double heightForRow(ui::TableView& table, const ui::IndexPath& path) override;
    void didSelectRow(ui::TableView& table, const ui::IndexPath& path) override;

  private:
    void initWithView();

    // Starts as an empty array rather than null, so `dataSource()` returns a list even before any
    // records are set.
    foundation::Json dataSource_ = foundation::Json::array();
    std::string urgentRule_;
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<ui::View> headView_;
    std::shared_ptr<ui::Label> ruleLabel_;
};

}  // namespace questions
