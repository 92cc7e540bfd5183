#pragma once
// The expandable expert-directory lists of the find-expert screen: the
// department tree, the subject tree and the search result share one view,
// configured with the rows' children and, for the search, its match marks.
// Department and subject rows open and close in place; tapping an expert row
// ticks or unticks it through the host; tapping its avatar opens the card.

#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "experts/DirectoryPullRefresh.h"
#include "experts/DirectoryCells.h"
#include "experts/DirectoryRows.h"
#include "experts/ExpertDirectory.h"
#include "experts/ExpertSearch.h"
#include "platform/ui/TableView.h"
#include "platform/ui/View.h"

namespace experts {

class TDDepartmentView : public ui::View,
                         public ui::TableViewDataSource,
                         public ui::TableViewDelegate {
  public:
    enum class Kind { kDepartmentTree, kSubjectTree, kSearch, kFavourites };
    explicit TDDepartmentView(const ui::Rect& frame, Kind kind);

    // The rows to show over a directory; every row starts closed.
    void setDirectory(std::shared_ptr<const ExpertDirectory> directory);
    // The search's rows and marks (search view only).
    void setSearchResult(std::shared_ptr<SearchResult> result);
    void clearSearchResultData();
    // The favourite experts (favourites view only), in their order: those of
    // another region than the directory's too, as their favourite record
    // names them.
    void setFavourites(std::vector<Expert> favourites);
    const std::vector<Expert>& favourites() const { return favourites_; }

    // The shared selection list (owned by the selection bar).
    void setDidSelectExpert(const std::vector<std::string>* selected) { selected_ = selected; }
    void setOnlineDic(std::unordered_set<std::string> online);
    void reloadCellByMobile(const std::string& mobile);
    void reloadDepartmentTableView() { table_->reloadData(); }

    // Pull refresh. The control is put into the list on first use (the
    // favourites' fill puts it in); an accepted pull raises
    // handleDidRefreshListEvent and the control keeps refreshing until the
    // host calls dropDownLoadingEnd(). A pull within five minutes of the last
    // accepted one in any directory list is refused with a toast.
    void addDropDownRefreshView1(int refreshType);
    void reLayoutDropDownRefreshView(double width);
    void dropDownLoadingStart();
    void dropDownLoadingEnd();
    void slimeRefreshStartRefresh();
    bool isLoading() const { return pullRefresh_.isLoading(); }
    PullRefreshView* refreshView() const { return pullRefresh_.view(); }
    std::function<void(int refreshType)> handleDidRefreshListEvent;
    std::function<void(const std::string& text)> showToast;

    std::function<void(const std::string& mobile)> handleDidSelectExpertEvent;
    std::function<void(const std::string& mobile, const std::optional<std::string>& levelIcon)>
        handleDidClickAvatarImageEvent;
    AvatarShower showAvatar;
    std::function<void(const std::string& id, const std::string& subType)>
        handleDidClickDeptInfoEvent;

    const RowList& rows() const { return rows_; }
    // A tap on the row, as the list reports it.
    void tapRow(std::size_t index);
    // A tap on an expert row's avatar.
    void tapAvatar(std::size_t index);
    // A department's or subject group's information icon: its description.
    void tapDeptInfo(std::size_t index);
    ui::TableView* tableView() const { return table_.get(); }

    // Table.
    int numberOfRows(ui::TableView&, int) override { return static_cast<int>(rows_.size()); }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table,
                                                  const ui::IndexPath& path) override;
    double heightForRow(ui::TableView&, const ui::IndexPath& path) override;
    void didSelectRow(ui::TableView& table, const ui::IndexPath& path) override;
    void scrollViewDidScroll(ui::ScrollView& list) override;
    void scrollViewWillEndDragging(ui::ScrollView& list, ui::Point velocity,
                                   ui::Point* target) override;

  private:
    std::vector<DirectoryRow> childrenOf(const DirectoryRow& row, int level) const;
    // The expert an expert row shows: the favourites view's own list, else
    // the directory's.
    const Expert& expertOf(const DirectoryRow& row) const;

    Kind kind_;
    std::shared_ptr<ui::TableView> table_;
    std::shared_ptr<const ExpertDirectory> directory_ = ExpertDirectory::empty();
    std::shared_ptr<SearchResult> search_;
    RowList rows_;
    std::vector<Expert> favourites_;
    const std::vector<std::string>* selected_ = nullptr;
    std::unordered_set<std::string> online_;
    DirectoryPullRefresh pullRefresh_{[this] { slimeRefreshStartRefresh(); }};
};

}  // namespace experts
