/*
 * Shows a directory as a flat list of rows that open and close in place, for the department tree,
 * the subject tree, a search result or the favourites. A setter stores the data and rebuilds the
 * rows, and the table then asks for heights and cells by position. Expert rows hold an index into
 * the directory or the favourites, so rows and their source have to be replaced together. Taps go
 * to the host through optional callbacks, except on group rows, which are expanded here.
 */
#include "experts/TDDepartmentView.h"

#include <algorithm>

#include "experts/DirectoryCells.h"
#include "experts/SingletonSharedData.h"
#include "platform/foundation/LocalizedStrings.h"

namespace experts {

TDDepartmentView::TDDepartmentView(const ui::Rect& frame, Kind kind)
    : ui::View(frame), kind_(kind) {
    table_ = std::make_shared<ui::TableView>(bounds());
    table_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    table_->setDataSource(this);
    table_->setDelegate(this);
    addSubview(table_);
}

// A null directory becomes the empty one, so the other methods can use directory_ without a check.
// Search and favourites views get no rows here; theirs come from setSearchResult and
// setFavourites, which must therefore run after this.
void TDDepartmentView::setDirectory(std::shared_ptr<const ExpertDirectory> directory) {
    directory_ = directory ? std::move(directory) : ExpertDirectory::empty();
    if (kind_ == Kind::kDepartmentTree)
        rows_ = RowList(departmentTreeTop(*directory_));
    else if (kind_ == Kind::kSubjectTree)
        rows_ = RowList(subjectTreeTop(*directory_));
    else
        rows_ = RowList();
    table_->reloadData();
}

void TDDepartmentView::setSearchResult(std::shared_ptr<SearchResult> result) {
    search_ = std::move(result);
    // The rows' indexes and codes belong to the directory the search ran on, so that one replaces
    // the current one. Clearing the search keeps the last directory and just empties the rows.
    if (search_ && search_->directory)
        directory_ = search_->directory;
    rows_ = search_ ? search_->rows : RowList();
    table_->reloadData();
}

void TDDepartmentView::clearSearchResultData() { setSearchResult(nullptr); }

// Row i points at favourites_[i] at level 0, so the list is stored before the rows are built and
// the table is reloaded last.
void TDDepartmentView::setFavourites(std::vector<Expert> favourites) {
    favourites_ = std::move(favourites);
    std::vector<DirectoryRow> rows;
    for (std::size_t i = 0; i < favourites_.size(); ++i)
        rows.push_back(DirectoryRow::forExpert(i, 0));
    rows_ = RowList(std::move(rows));
    // The favourites offer their pull control from the first fill on.
    addDropDownRefreshView1(pullRefresh_.refreshType());
    table_->reloadData();
}

void TDDepartmentView::addDropDownRefreshView1(int refreshType) {
    pullRefresh_.attach(*table_, refreshType);
}

void TDDepartmentView::reLayoutDropDownRefreshView(double width) { pullRefresh_.setWidth(width); }
void TDDepartmentView::dropDownLoadingStart() { pullRefresh_.loadingStart(); }
void TDDepartmentView::dropDownLoadingEnd() { pullRefresh_.loadingEnd(); }

// The pull control's start callback, bound when pullRefresh_ is constructed. The host's handler
// and the toast callback are looked up at pull time, so both may be set after the view is created.
void TDDepartmentView::slimeRefreshStartRefresh() {
    pullRefresh_.pull(handleDidRefreshListEvent, [this] {
        if (showToast)
            showToast(foundation::localizedString(kPullTooSoonText));
    });
}

void TDDepartmentView::scrollViewDidScroll(ui::ScrollView& list) {
    if (&list == table_.get())
        pullRefresh_.scrollViewDidScroll(list);
}

void TDDepartmentView::scrollViewWillEndDragging(ui::ScrollView& list, ui::Point,
                                                 ui::Point* target) {
    if (&list == table_.get())
        pullRefresh_.scrollViewWillEndDragging(list, target);
}

void TDDepartmentView::setOnlineDic(std::unordered_set<std::string> online) {
    online_ = std::move(online);
    table_->reloadData();
}

// Valid for expert rows only, as other kinds have no expert index to follow. The reference points
// into favourites_ or the directory and dies when that is replaced.
const Expert& TDDepartmentView::expertOf(const DirectoryRow& row) const {
    return kind_ == Kind::kFavourites ? favourites_[row.expert] : directory_->experts()[row.expert];
}

void TDDepartmentView::reloadCellByMobile(const std::string& mobile) {
    // A mobile the directory doesn't know can have no row, which saves the walk. Favourites skip
    // this test because they may include experts from another region's directory.
    if (kind_ != Kind::kFavourites && directory_->expertIndex(mobile) == kNone)
        return;
    std::vector<ui::IndexPath> paths;
    // One expert can appear in several open groups, so every matching row is collected, not just
    // the first.
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].kind == DirectoryRow::Kind::kExpert && expertOf(rows_[i]).mobile == mobile)
            paths.push_back({0, static_cast<int>(i)});
    if (!paths.empty())
        table_->reloadRows(paths);
}

// Gives the rows that opening a group inserts below it. A search answers from its own result, so
// that only its rows appear. In the subject tree, a row with superMiddle set is expanded the way
// the department tree does it.
std::vector<DirectoryRow> TDDepartmentView::childrenOf(const DirectoryRow& row, int level) const {
    if (kind_ == Kind::kSearch)
        return search_ ? search_->childrenOf(row, level) : std::vector<DirectoryRow>{};
    if (kind_ == Kind::kSubjectTree && row.superMiddle.empty())
        return subjectTreeChildren(*directory_, row, level);
    return departmentTreeChildren(*directory_, row, level);
}

double TDDepartmentView::heightForRow(ui::TableView&, const ui::IndexPath& path) {
    const auto& row = rows_[static_cast<std::size_t>(path.row)];
    switch (row.kind) {
        case DirectoryRow::Kind::kExpert: return 66;
        case DirectoryRow::Kind::kPlaceholder: return 44;
        default: return 50;
    }
}

// Builds group and expert rows from two separate reuse pools, since their layouts differ. The
// callbacks capture the row's position at drawing time, so any change of rows_ needs a table
// reload; the tap methods check index and kind again.
std::shared_ptr<ui::TableViewCell> TDDepartmentView::cellForRow(ui::TableView& table,
                                                                const ui::IndexPath& path) {
    const DirectoryRow& row = rows_[static_cast<std::size_t>(path.row)];
    const Mark mark = search_ ? search_->markOf(row) : Mark::kNone;
    if (row.kind != DirectoryRow::Kind::kExpert) {
        auto cell = directoryCell(table, "TDDepartmentCellIdentifier");
        GroupCellLook look;
        if (row.kind == DirectoryRow::Kind::kDepartment) {
            // A code the directory doesn't know leaves the name at its default instead of failing.
            if (const Department* d = directory_->department(row.code))
                look.name = d->name;
        } else if (row.kind == DirectoryRow::Kind::kSubject) {
            if (const SubjectGroup* g = directory_->subject(row.code))
                look.name = g->name;
        } else {
            // The placeholder row stands for the other staff of a group: its text offers to fold
            // them when open and to unfold them when closed. It has no arrow and no information
            // icon.
            look.name = foundation::localizedString(row.open ? "收拢其他人员" : "展开其他人员");
            look.arrow = false;
        }
        look.level = row.level;
        look.open = row.open;
        look.subject = row.kind == DirectoryRow::Kind::kSubject;
        look.mark = mark;
        if (row.kind != DirectoryRow::Kind::kPlaceholder)
            look.onInfo = [this, index = static_cast<std::size_t>(path.row)] { tapDeptInfo(index); };
        drawGroupCell(*cell, bounds().width(), heightForRow(table, path), look);
        return cell;
    }
    auto cell = directoryCell(table, "FindExpertCellIdentifier");
    const Expert& e = expertOf(row);
    PersonCellLook look;
    look.name = e.name;
    // Experts shown directly under a subject group carry their department.
    const bool withDept = (kind_ == Kind::kSearch && search_ && search_->mode == SearchMode::kSubject) ||
                          (kind_ != Kind::kSearch && row.level == 1 && kind_ == Kind::kSubjectTree);
    // In the subject tree an expert at level 1 shows the department, one at level 2 does not. In a
    // search by subject, experts at any level show it.
    if (withDept)
        look.department = e.deptNameForSub;
    look.level = row.level;
    // Ticks are read from the host's list at each drawing, so that list must outlive this view,
    // and a changed selection shows only after the row is reloaded.
    look.ticked =
        selected_ && std::find(selected_->begin(), selected_->end(), e.mobile) != selected_->end();
    look.online = online_.count(e.mobile) > 0;
    look.expertLevel = e.level;
    look.mark = mark;
    look.onAvatar = [this, index = static_cast<std::size_t>(path.row)] { tapAvatar(index); };
    if (showAvatar)
        look.showAvatar = [this, mobile = e.mobile](const std::shared_ptr<ui::ImageView>& view) {
            showAvatar(view, mobile);
        };
    drawPersonCell(*cell, bounds().width(), look);
    return cell;
}

void TDDepartmentView::tapRow(std::size_t index) {
    if (index >= rows_.size())
        return;
    const DirectoryRow row = rows_[index];
    if (row.kind == DirectoryRow::Kind::kExpert) {
        // Copied because the handler may replace the favourites or the directory, which would
        // leave a reference dangling before the reload below.
        const std::string mobile = expertOf(row).mobile;
        if (handleDidSelectExpertEvent)
            handleDidSelectExpertEvent(mobile);
        // Runs after the handler has changed the selection, so the row is drawn with its new tick.
        reloadCellByMobile(mobile);
        return;
    }
    // Opening or closing changes the number of rows and shifts those below, so the whole table is
    // reloaded afterwards.
    rows_.toggle(index, [this](const DirectoryRow& r, int level) { return childrenOf(r, level); });
    table_->reloadData();
}

void TDDepartmentView::tapAvatar(std::size_t index) {
    if (index >= rows_.size() || rows_[index].kind != DirectoryRow::Kind::kExpert)
        return;
    const Expert& e = expertOf(rows_[index]);
    // The icon is absent for a level outside 0 to 5, and the host must expect that.
    if (handleDidClickAvatarImageEvent)
        handleDidClickAvatarImageEvent(e.mobile, SingletonSharedData::levelImageName(e.level));
}

void TDDepartmentView::tapDeptInfo(std::size_t index) {
    if (index >= rows_.size() || !handleDidClickDeptInfoEvent)
        return;
    const DirectoryRow& row = rows_[index];
    if (row.kind == DirectoryRow::Kind::kDepartment) {
        handleDidClickDeptInfoEvent(row.code, "0");
    } else if (row.kind == DirectoryRow::Kind::kSubject) {
        const SubjectGroup* group = directory_->subject(row.code);
        // A department always sends "0". A subject group sends its own subType, say "2", and falls
        // back to "0" when the group is unknown or its subType is empty.
        const std::string type = group && !group->subType.empty() ? group->subType : "0";
        handleDidClickDeptInfoEvent(row.code, type);
    }
}

void TDDepartmentView::didSelectRow(ui::TableView& table, const ui::IndexPath& path) {
    table.deselectRow(path, true);
    tapRow(static_cast<std::size_t>(path.row));
}

}  // namespace experts
