#pragma once
// "流程": the older single list of the user's open short processes, with its
// own paging, pull-to-refresh and the list cache: it opens on the rows kept
// when it was last left, then asks the server for the first page.

#include <memory>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/ui/Alive.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "questions/lists/TDQueAndShortContentView.h"
#include "ui/controls/AutoLoadMoreFooter.h"

class PullRefreshView;

namespace processes {

class TDShortProViewController : public ui::ViewController,
                                 public ui::TableViewDataSource,
                                 public ui::TableViewDelegate {
  public:
    enum class Load { kRefresh, kLoadMore };

    explicit TDShortProViewController(questions::ListPageContext context = {});
    ~TDShortProViewController() override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void loadListDataByType(Load type);
    void ListNewMessage(const foundation::Json& object);

    const std::vector<foundation::Json>& dataList() const { return dataList_; }
    std::int64_t currentPage() const { return currentPage_; }
    bool isLoading() const { return isLoading_; }
    bool haveMoreData() const { return haveMoreData_; }
    ui::TableView* tableView() const { return tableView_.get(); }
    PullRefreshView* refreshView() const { return refreshView_.get(); }

    int numberOfRows(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, const ui::IndexPath& path) override;
    double heightForRow(ui::TableView& table, const ui::IndexPath& path) override;
    void didSelectRow(ui::TableView& table, const ui::IndexPath& path) override;
    void scrollViewDidScroll(ui::ScrollView& list) override;
    void scrollViewWillEndDragging(ui::ScrollView& list, ui::Point velocity, ui::Point* target) override;

  private:
    // The rooms' unread counts and the user's name go into every record.
    void prepare(std::vector<foundation::Json>& rows);
    void listFinished(Load type);

    questions::ListPageContext context_;
    std::vector<foundation::Json> dataList_;
    std::int64_t currentPage_ = 1;
    bool isLoading_ = false;
    bool haveMoreData_ = true;
    bool isThisViewDidLoaded_ = false;
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<PullRefreshView> refreshView_;
    AutoLoadMoreFooter footer_;
    ui::Lifetime lifetime_;
};

}  // namespace processes
