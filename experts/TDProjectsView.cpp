/*
 * Shows projects and their staff as one flat list of rows, taken from the whole tree or from a
 * search result depending on kind_. The setters replace the data and reload the table, which then
 * asks back for heights and cells by row number, an index into rows_. Taps arrive through
 * didSelectRow or through callbacks stored in the cells, and end in a row opening or closing or in
 * one of the host's handlers. A staff row holds just an index into tree_->staff, so rows_ and
 * tree_ have to change together.
 */
#include "experts/TDProjectsView.h"

#include <algorithm>

#include "experts/DirectoryCells.h"
#include "experts/SingletonSharedData.h"

namespace experts {

TDProjectsView::TDProjectsView(const ui::Rect& frame, Kind kind) : ui::View(frame), kind_(kind) {
    table_ = std::make_shared<ui::TableView>(bounds());
    table_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    table_->setDataSource(this);
    table_->setDelegate(this);
    addSubview(table_);
}

void TDProjectsView::setProjectTree(std::shared_ptr<const ProjectTree> tree) {
    // A null tree becomes an empty one, so the other methods can dereference tree_ without a
    // check.
    tree_ = tree ? std::move(tree) : std::make_shared<const ProjectTree>();
    // A search view gets no rows from the tree alone. Its old rows are dropped all the same, since
    // their staff indices belonged to the previous tree.
    rows_ = kind_ == Kind::kTree ? RowList(projectTreeTop(*tree_)) : RowList();
    table_->reloadData();
}

void TDProjectsView::setSearchResult(std::shared_ptr<ProjectSearchResult> result) {
    search_ = std::move(result);
    // The rows index into the staff of the result's own tree, so that tree takes over. With no
    // result the old tree stays, but no row is left to refer to it.
    if (search_ && search_->tree)
        tree_ = search_->tree;
    rows_ = search_ ? search_->rows : RowList();
    table_->reloadData();
}

void TDProjectsView::setOnlineDic(std::unordered_set<std::string> online) {
    online_ = std::move(online);
    table_->reloadData();
}

// One person can stand in several rows, so the scan does not stop at the first match: hits at rows
// 2 and 7 give the paths {0, 2} and {0, 7}. The index is checked against the staff list before it
// is used.
void TDProjectsView::reloadCellByMobile(const std::string& mobile) {
    std::vector<ui::IndexPath> paths;
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].kind == DirectoryRow::Kind::kExpert && rows_[i].expert < tree_->staff.size() &&
            tree_->staff[rows_[i].expert].mobile == mobile)
            paths.push_back({0, static_cast<int>(i)});
    if (!paths.empty())
        table_->reloadRows(paths);
}

void TDProjectsView::addDropDownRefreshView1() { pullRefresh_.attach(*table_, kRefreshType); }

void TDProjectsView::scrollViewDidScroll(ui::ScrollView& list) {
    // Scrolling is passed on just for this view's own table, and not while a refresh is already
    // loading.
    if (&list == table_.get() && !isLoading())
        pullRefresh_.scrollViewDidScroll(list);
}

void TDProjectsView::scrollViewWillEndDragging(ui::ScrollView& list, ui::Point, ui::Point* target) {
    if (&list == table_.get() && !isLoading())
        pullRefresh_.scrollViewWillEndDragging(list, target);
}

// Null for a staff row, so callers can use the result both as a test for a project and as the
// project itself.
const Project* TDProjectsView::projectOf(const DirectoryRow& row) const {
    return row.kind == DirectoryRow::Kind::kDepartment ? tree_->project(row.code) : nullptr;
}

std::vector<DirectoryRow> TDProjectsView::childrenOf(const DirectoryRow& row, int level,
                                                     bool onlyStaff) const {
    // A search answers for its own rows, so opening a project there can list fewer people than the
    // tree holds.
    if (kind_ == Kind::kSearch)
        return search_ ? search_->childrenOf(row, level, onlyStaff) : std::vector<DirectoryRow>{};
    return projectTreeChildren(*tree_, row, level, onlyStaff);
}

double TDProjectsView::heightForRow(ui::TableView&, const ui::IndexPath& path) {
    const Project* project = projectOf(rows_[static_cast<std::size_t>(path.row)]);
    // The lower height is for rows whose project has hasDeptid set; staff rows, and groups without
    // a project, get 66.
    return project && project->hasDeptid ? 50 : 66;
}

std::shared_ptr<ui::TableViewCell> TDProjectsView::cellForRow(ui::TableView& table,
                                                              const ui::IndexPath& path) {
    const DirectoryRow& row = rows_[static_cast<std::size_t>(path.row)];
    const bool searching = kind_ == Kind::kSearch;
    const Mark mark = search_ ? search_->markOf(row) : Mark::kNone;
    if (row.kind != DirectoryRow::Kind::kExpert) {
        // Group and person rows use different identifiers, and so do the tree and the search, so a
        // cell is not asked for under the name of another layout.
        auto cell = directoryCell(table, searching ? "S_TDProjectsCellIdentifier"
                                                   : "TDProjectsCellIdentifier");
        GroupCellLook look;
        if (const Project* project = projectOf(row))
            look.name = project->name;
        look.level = row.level;
        look.open = row.open;
        look.mark = mark;
        // The callback keeps the row number of this drawing. Opening or closing a row shifts the
        // numbers below it, which is why tapRow reloads the whole table after a toggle.
        look.onInfo = [this, index = static_cast<std::size_t>(path.row)] { tapDeptInfo(index); };
        drawGroupCell(*cell, bounds().width(), heightForRow(table, path), look);
        return cell;
    }
    auto cell = directoryCell(table, searching ? "S_ProjectsExpertCellIdentifier"
                                               : "ProjectsExpertCellIdentifier");
    // row.expert must be a valid index into the current tree's staff here.
    const ProjectStaff& person = tree_->staff[row.expert];
    PersonCellLook look;
    look.name = person.name;
    look.level = row.level;
    // selected_ points to a list the host owns: it must outlive its use here, and a change in it
    // shows once the row is drawn again.
    look.ticked = selected_ &&
                  std::find(selected_->begin(), selected_->end(), person.mobile) != selected_->end();
    look.online = online_.count(person.mobile) > 0;
    look.expertLevel = person.level;
    look.mark = mark;
    look.onAvatar = [this, index = static_cast<std::size_t>(path.row)] { tapAvatar(index); };
    if (showAvatar)
        look.showAvatar = [this, mobile = person.mobile](const std::shared_ptr<ui::ImageView>& view) {
            showAvatar(view, mobile);
        };
    drawPersonCell(*cell, bounds().width(), look);
    return cell;
}

void TDProjectsView::tapRow(std::size_t index) {
    if (index >= rows_.size())
        return;
    // The row, and the mobile below, are copies because a handler may replace rows_ or tree_ while
    // it runs.
    const DirectoryRow row = rows_[index];
    if (row.kind == DirectoryRow::Kind::kExpert) {
        const std::string mobile = tree_->staff[row.expert].mobile;
        if (handleDidSelectExpertEvent)
            handleDidSelectExpertEvent(mobile);
        // Redrawing comes after the handler, so that a tick the host has just changed is picked
        // up. The search redraws everything, the tree just this person's rows.
        if (kind_ == Kind::kSearch)
            table_->reloadData();
        else
            reloadCellByMobile(mobile);
        return;
    }
    const Project* project = projectOf(row);
    if (project && !project->top) {
        // A sub-project does not open: its people go to the host.
        if (handleDidShowProjectExpertEvent) {
            std::vector<std::size_t> staff;
            for (const auto& child : childrenOf(row, row.level + 1, true))
                staff.push_back(child.expert);
            handleDidShowProjectExpertEvent(project->id, project->name, staff);
        }
        return;
    }
    // Reached by top projects and by groups without a project. The children are fetched one level
    // deeper through the callback, sub-projects included, since onlyStaff is false.
    rows_.toggle(index, [this](const DirectoryRow& r, int level) { return childrenOf(r, level, false); });
    table_->reloadData();
}

void TDProjectsView::tapAvatar(std::size_t index) {
    // The index was stored when the cell was drawn, so both its range and the kind of row are
    // checked again.
    if (index >= rows_.size() || rows_[index].kind != DirectoryRow::Kind::kExpert)
        return;
    const ProjectStaff& person = tree_->staff[rows_[index].expert];
    if (handleDidClickAvatarImageEvent)
        handleDidClickAvatarImageEvent(person.mobile, SingletonSharedData::levelImageName(person.level));
}

void TDProjectsView::tapDeptInfo(std::size_t index) {
    // A row number out of range, a staff row and a code without a project all end as null, and the
    // tap does nothing.
    const Project* project = index < rows_.size() ? projectOf(rows_[index]) : nullptr;
    if (project && handleDidClickDeptInfoEvent)
        handleDidClickDeptInfoEvent(project->id, project->top ? "0" : "1");
}

void TDProjectsView::didSelectRow(ui::TableView& table, const ui::IndexPath& path) {
    table.deselectRow(path, true);
    tapRow(static_cast<std::size_t>(path.row));
}

}  // namespace experts
