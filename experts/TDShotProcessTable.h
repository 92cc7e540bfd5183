#pragma once
// The names of the short processes a person is responsible for, one row
// each, for reading only; the person card pushes it when it lists two or
// more.

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace experts {

class TDShotProcessTable : public ui::ViewController,
                           public ui::TableViewDataSource,
                           public ui::TableViewDelegate {
  public:
    TDShotProcessTable();

    void setListArray(std::vector<std::string> names);
    const std::vector<std::string>& listArray() const { return listArray_; }
    ui::TableView* TDShotTable() const { return table_.get(); }
    void backAction();

    void loadView() override;
    void viewWillAppear(bool animated) override;

    int numberOfRows(ui::TableView&, int) override { return static_cast<int>(listArray_.size()); }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table,
                                                  const ui::IndexPath& path) override;
    double heightForRow(ui::TableView&, const ui::IndexPath&) override { return 60; }
    void didSelectRow(ui::TableView& table, const ui::IndexPath& path) override;

  private:
    std::vector<std::string> listArray_;
    std::shared_ptr<ui::TableView> table_;
};

}  // namespace experts
