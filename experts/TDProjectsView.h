#pragma once
// The project lists: the project directory as a tree (top projects opening
// into their sub-projects and staff) and its keyword search result, drawn
// with the directory lists' cells. Only top projects open; tapping a
// sub-project hands its staff to the host. Staff rows are ticked through the
// host like experts, keyed by their mobile (PHONE_NO).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "experts/DirectoryPullRefresh.h"
#include "experts/DirectoryCells.h"
#include "experts/DirectoryRows.h"
#include "experts/ProjectSearch.h"
#include "experts/ProjectTree.h"
#include "platform/ui/TableView.h"
#include "platform/ui/View.h"

namespace experts {

class TDProjectsView : public ui::View,
                       public ui::TableViewDataSource,
                       public ui::TableViewDelegate {
  public:
    enum class Kind { kTree, kSearch };
    // The refresh type a taken pull reports.
    static constexpr int kRefreshType = 2;

    TDProjectsView(const ui::Rect& frame, Kind kind);

    // The tree (tree view: its top projects, every row closed).
    void setProjectTree(std::shared_ptr<const ProjectTree> tree);
    const std::shared_ptr<const ProjectTree>& projectTree() const { return tree_; }
    // The search's rows and marks (search view).
    void setSearchResult(std::shared_ptr<ProjectSearchResult> result);
    void clearSearchResultData() { setSearchResult(nullptr); }

    void setDidSelectExpert(const std::vector<std::string>* selected) { selected_ = selected; }
    void setOnlineDic(std::unordered_set<std::string> online);
    // Redraws the rows of the staff member of that mobile.
    void reloadCellByMobile(const std::string& mobile);
    void reloadDepartmentTableView() { table_->reloadData(); }

    // Pull refresh (tree view): a taken pull raises handleDidRefreshListEvent
    // with kRefreshType; one refused by the shared interval only ends.
    void addDropDownRefreshView1();
    void reLayoutDropDownRefreshView(double width) { pullRefresh_.setWidth(width); }
    void dropDownLoadingStart() { pullRefresh_.loadingStart(); }
    void dropDownLoadingEnd() { pullRefresh_.loadingEnd(); }
    void slimeRefreshStartRefresh() { pullRefresh_.pull(handleDidRefreshListEvent, {}); }
    bool isLoading() const { return pullRefresh_.isLoading(); }
    PullRefreshView* refreshView() const { return pullRefresh_.view(); }

    std::function<void(int refreshType)> handleDidRefreshListEvent;
    std::function<void(const std::string& mobile)> handleDidSelectExpertEvent;
    std::function<void(const std::string& mobile, const std::optional<std::string>& levelIcon)>
        handleDidClickAvatarImageEvent;
    AvatarShower showAvatar;
    // id and "0" (top project) or "1" (sub-project).
    std::function<void(const std::string& id, const std::string& subType)>
        handleDidClickDeptInfoEvent;
    // A sub-project was tapped: its id, name and staff (indices into the
    // tree's staff; in the search, only those that matched).
    std::function<void(const std::string& id, const std::string& name,
                       const std::vector<std::size_t>& staff)>
        handleDidShowProjectExpertEvent;

    const RowList& rows() const { return rows_; }
    void tapRow(std::size_t index);
    void tapAvatar(std::size_t index);
    void tapDeptInfo(std::size_t index);
    ui::TableView* tableView() const { return table_.get(); }

    int numberOfRows(ui::TableView&, int) override { return static_cast<int>(rows_.size()); }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table,
                                                  const ui::IndexPath& path) override;
    double heightForRow(ui::TableView&, const ui::IndexPath& path) override;
    void didSelectRow(ui::TableView& table, const ui::IndexPath& path) override;
    void scrollViewDidScroll(ui::ScrollView& list) override;
    void scrollViewWillEndDragging(ui::ScrollView& list, ui::Point velocity,
                                   ui::Point* target) override;

  private:
    std::vector<DirectoryRow> childrenOf(const DirectoryRow& row, int level, bool onlyStaff) const;
    const Project* projectOf(const DirectoryRow& row) const;

    Kind kind_;
    std::shared_ptr<ui::TableView> table_;
    std::shared_ptr<const ProjectTree> tree_ = std::make_shared<const ProjectTree>();
    std::shared_ptr<ProjectSearchResult> search_;
    RowList rows_;
    const std::vector<std::string>* selected_ = nullptr;
    std::unordered_set<std::string> online_;
    DirectoryPullRefresh pullRefresh_{[this] { slimeRefreshStartRefresh(); }};
};

}  // namespace experts
