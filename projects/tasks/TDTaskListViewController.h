#pragma once
// "任务列表": every task of one project circle, an ordinary task as its card
// row, a business task as its stage row; a tap opens the task's detail. The
// list is fetched on every appearance, so a change made in a detail shows on
// return.

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "projects/ProjectContext.h"

namespace projects {

class TDTaskListViewController : public ui::ViewController,
                                 public ui::TableViewDataSource,
                                 public ui::TableViewDelegate {
  public:
    TDTaskListViewController(ProjectContext context, std::string itemId);

    const std::string& itemid() const { return itemid_; }
    const std::vector<foundation::Json>& dataAry() const { return dataAry_; }
    ui::TableView* listTableView() const { return table_.get(); }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void loadTasks();

    int numberOfRows(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, const ui::IndexPath& path) override;
    double heightForRow(ui::TableView& table, const ui::IndexPath& path) override;
    void didSelectRow(ui::TableView& table, const ui::IndexPath& path) override;

  private:
    ProjectContext context_;
    std::string itemid_;
    std::vector<foundation::Json> dataAry_;
    std::shared_ptr<ui::TableView> table_;
};

}  // namespace projects
