#pragma once
// One level of the enterprise directory as a list, one screen per level:
// the people directly in a department gathered in a first row, its
// sub-departments, or, at a level without sub-departments, the people
// themselves. Selecting the people row or a sub-department pushes the next
// level; the levels below are read from the contacts store, synchronously.

#include <memory>
#include <string>
#include <vector>

#include "experts/DirectoryCells.h"
#include "platform/foundation/Json.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

class DBAction;

namespace experts {

class TDDepartmentViewController : public ui::ViewController,
                                   public ui::TableViewDataSource,
                                   public ui::TableViewDelegate {
  public:
    // `store` gives the levels below; without it departments do not open.
    explicit TDDepartmentViewController(std::shared_ptr<DBAction> store);

    // A level's entries for an enterprise and a department, as the store
    // lists them: the department's own people as one leading list, then its
    // sub-departments; the people themselves when it has no sub-departments.
    static std::vector<foundation::Json> levelEntries(DBAction& store, const std::string& enterCode,
                                                      const std::string& deptId);

    void setEnterCode(std::string code) { enterCode_ = std::move(code); }
    const std::string& enterCode() const { return enterCode_; }
    // Entries: a list of staff records (first only), department records
    // (`deptid`, `deptname`), staff records (`name`, `phone`, `isSelectKey`).
    void setDataSource(std::vector<foundation::Json> entries);
    const std::vector<foundation::Json>& dataSource() const { return entries_; }
    ui::TableView* tableView() const { return table_.get(); }
    // Puts a person's avatar, by the row's `phone`, into the row's picture;
    // the deeper levels get it too. None: the default face.
    AvatarShower showAvatar;

    void loadView() override;

    int numberOfRows(ui::TableView&, int) override { return static_cast<int>(entries_.size()); }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table,
                                                  const ui::IndexPath& path) override;
    double heightForRow(ui::TableView&, const ui::IndexPath&) override { return 60; }
    void didSelectRow(ui::TableView& table, const ui::IndexPath& path) override;

  private:
    std::shared_ptr<DBAction> store_;
    std::string enterCode_;
    std::vector<foundation::Json> entries_;
    std::shared_ptr<ui::TableView> table_;
};

}  // namespace experts
