#include "experts/TDDepartmentView.h"

#include <algorithm>

#include "experts/SingletonSharedData.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

namespace experts {

namespace {

constexpr double kIndent = 20;
const ui::Color kGreen = ui::Color::rgb255(52, 200, 148);
const ui::Color kDeptGreen = ui::Color::rgb255(35, 197, 143);

std::string markText(Mark mark) {
    switch (mark) {
        case Mark::kDirect: return "★★★";
        case Mark::kByName: return "★★";
        case Mark::kOther: return "★";
        case Mark::kNone: return "";
    }
    return "";
}

// The avatar stand-in shows the name's first character.
std::string firstCharacter(const std::string& text) {
    if (text.empty())
        return "?";
    const auto lead = static_cast<unsigned char>(text[0]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    return text.substr(0, length);
}

// A label at a frame inside a cell's content.
ui::Label* label(ui::TableViewCell& cell, int tag, const ui::Rect& frame) {
    if (auto* found = dynamic_cast<ui::Label*>(cell.contentView()->viewWithTag(tag)))
        return found;
    auto made = std::make_shared<ui::Label>(frame);
    made->setTag(tag);
    cell.contentView()->addSubview(made);
    return made.get();
}

}  // namespace

TDDepartmentView::TDDepartmentView(const ui::Rect& frame, Kind kind)
    : ui::View(frame), kind_(kind) {
    table_ = std::make_shared<ui::TableView>(bounds());
    table_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    table_->setDataSource(this);
    table_->setDelegate(this);
    addSubview(table_);
}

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
    if (search_ && search_->directory)
        directory_ = search_->directory;
    rows_ = search_ ? search_->rows : RowList();
    table_->reloadData();
}

void TDDepartmentView::clearSearchResultData() { setSearchResult(nullptr); }

void TDDepartmentView::setFavourites(const std::vector<std::string>& mobiles) {
    std::vector<DirectoryRow> rows;
    for (const auto& mobile : mobiles)
        if (const std::size_t index = directory_->expertIndex(mobile); index != kNone)
            rows.push_back(DirectoryRow::forExpert(index, 0));
    rows_ = RowList(std::move(rows));
    // The favourites offer their pull control from the first fill on.
    addDropDownRefreshView1(refreshType_);
    table_->reloadData();
}

void TDDepartmentView::addDropDownRefreshView1(int refreshType) {
    refreshType_ = refreshType;
    if (!refreshView_) {
        refreshView_ = std::make_shared<PullRefreshView>();
        refreshView_->onPull = [this] { slimeRefreshStartRefresh(); };
    }
    refreshView_->attachTo(*table_);
}

void TDDepartmentView::reLayoutDropDownRefreshView(double width) {
    if (refreshView_)
        refreshView_->setWidth(width);
}

void TDDepartmentView::dropDownLoadingStart() {
    isLoading_ = true;
    if (refreshView_)
        refreshView_->onPull = nullptr;
}

void TDDepartmentView::dropDownLoadingEnd() {
    isLoading_ = false;
    if (!refreshView_)
        return;
    refreshView_->endRefreshing();
    refreshView_->onPull = [this] { slimeRefreshStartRefresh(); };
}

void TDDepartmentView::slimeRefreshStartRefresh() {
    if (isLoading_)
        return;
    if (SingletonSharedData::instance().acceptPullRefresh()) {
        if (handleDidRefreshListEvent)
            handleDidRefreshListEvent(refreshType_);
        else if (refreshView_)
            refreshView_->endRefreshing();  // nobody reloads: do not spin forever
        return;
    }
    if (refreshView_)
        refreshView_->endRefreshing();
    if (showToast)
        showToast(foundation::localizedString(kPullTooSoonText));
    isLoading_ = false;
}

void TDDepartmentView::scrollViewDidScroll(ui::ScrollView& list) {
    if (refreshView_ && &list == table_.get())
        refreshView_->scrollViewDidScroll(list);
}

void TDDepartmentView::scrollViewWillEndDragging(ui::ScrollView& list, ui::Point,
                                                 ui::Point* target) {
    if (refreshView_ && &list == table_.get())
        refreshView_->scrollViewWillEndDragging(list, target);
}

void TDDepartmentView::setOnlineDic(std::unordered_set<std::string> online) {
    online_ = std::move(online);
    table_->reloadData();
}

void TDDepartmentView::reloadCellByMobile(const std::string& mobile) {
    const std::size_t index = directory_->expertIndex(mobile);
    if (index == kNone)
        return;
    std::vector<ui::IndexPath> paths;
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].kind == DirectoryRow::Kind::kExpert && rows_[i].expert == index)
            paths.push_back({0, static_cast<int>(i)});
    if (!paths.empty())
        table_->reloadRows(paths);
}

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

std::shared_ptr<ui::TableViewCell> TDDepartmentView::cellForRow(ui::TableView& table,
                                                                const ui::IndexPath& path) {
    const DirectoryRow& row = rows_[static_cast<std::size_t>(path.row)];
    const bool isExpert = row.kind == DirectoryRow::Kind::kExpert;
    const std::string identifier = isExpert ? "FindExpertCellIdentifier" : "TDDepartmentCellIdentifier";
    auto cell = table.dequeueReusableCell(identifier);
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Default, identifier);
        cell->setSelectionStyle(ui::TableViewCell::SelectionStyle::None);
    }
    const double width = bounds().width();
    const double indent = kIndent * row.level;
    const std::string mark = search_ ? markText(search_->markOf(row)) : std::string();
    if (!isExpert) {
        std::string name;
        std::string subType = "0";
        if (row.kind == DirectoryRow::Kind::kDepartment) {
            if (const Department* d = directory_->department(row.code))
                name = d->name;
        } else if (row.kind == DirectoryRow::Kind::kSubject) {
            if (const SubjectGroup* g = directory_->subject(row.code)) {
                name = g->name;
                subType = g->subType.empty() ? "0" : g->subType;
            }
        } else {
            name = foundation::localizedString(row.open ? "收拢其他人员" : "展开其他人员");
        }
        cell->contentView()->setBackgroundColor(row.open ? ui::Color::rgb255(240, 240, 240)
                                                         : ui::Color::white());
        auto* title = label(*cell, 1, {});
        title->setFrame({15 + indent, 0, width - 120 - indent, heightForRow(table, path)});
        title->setText(name);
        title->setFont(ui::Font::system(16));
        title->setTextColor(row.open ? kGreen : ui::Color::black());
        auto* info = label(*cell, 2, {});
        info->setFrame({width - 100, 0, 60, heightForRow(table, path)});
        info->setFont(ui::Font::system(12));
        info->setTextColor(ui::Color::rgb255(255, 170, 0));
        info->setText(mark);
        auto* arrow = label(*cell, 3, {});
        arrow->setFrame({width - 30, 0, 20, heightForRow(table, path)});
        arrow->setText(row.kind == DirectoryRow::Kind::kPlaceholder ? "" : (row.open ? "▲" : "▼"));
        arrow->setTextColor(ui::Color::gray());
        arrow->setFont(ui::Font::system(12));
        for (int tag : {11, 12, 13, 14})
            if (auto* v = cell->contentView()->viewWithTag(tag))
                v->setHidden(true);
        for (int tag : {1, 2, 3})
            cell->contentView()->viewWithTag(tag)->setHidden(false);
        (void)subType;
        return cell;
    }
    for (int tag : {1, 2, 3})
        if (auto* v = cell->contentView()->viewWithTag(tag))
            v->setHidden(true);
    const Expert& e = directory_->experts()[row.expert];
    const bool ticked =
        selected_ && std::find(selected_->begin(), selected_->end(), e.mobile) != selected_->end();
    cell->contentView()->setBackgroundColor(ui::Color::white());
    auto* tick = label(*cell, 11, {});
    tick->setFrame({10 + indent, 0, 24, 66});
    tick->setText(ticked ? "✔" : "○");
    tick->setTextColor(ticked ? kGreen : ui::Color::gray());
    tick->setFont(ui::Font::system(18));
    auto* avatar = label(*cell, 12, {});
    avatar->setFrame({40 + indent, 11, 44, 44});
    avatar->setBackgroundColor(ui::Color::rgb255(200, 225, 215));
    avatar->setTextAlignment(ui::TextAlignment::Center);
    avatar->setFont(ui::Font::boldSystem(18));
    avatar->setTextColor(ui::Color::white());
    avatar->setText(firstCharacter(e.name));
    auto* name = label(*cell, 13, {});
    name->setFrame({94 + indent, 0, width - 170 - indent, 66});
    // Experts shown directly under a subject group carry their department.
    const bool withDept = (kind_ == Kind::kSearch && search_ && search_->mode == SearchMode::kSubject) ||
                          (kind_ != Kind::kSearch && row.level == 1 && kind_ == Kind::kSubjectTree);
    if (withDept) {
        ui::AttributedString text(e.name, {ui::Font::system(17), ui::Color::black()});
        text.append(" [" + e.deptNameForSub + "]", {ui::Font::system(12), kDeptGreen});
        name->setAttributedText(std::move(text));
    } else {
        name->setFont(ui::Font::system(17));
        name->setTextColor(ui::Color::black());
        name->setText(e.name);
    }
    auto* side = label(*cell, 14, {});
    side->setFrame({width - 76, 0, 70, 66});
    side->setFont(ui::Font::system(11));
    std::string sideText;
    if (online_.count(e.mobile))
        sideText += "● ";
    if (auto icon = SingletonSharedData::levelImageName(e.level))
        sideText += "Lv" + std::to_string(*e.level);
    if (!mark.empty())
        sideText += "\n" + mark;
    side->setNumberOfLines(2);
    side->setText(sideText);
    side->setTextColor(online_.count(e.mobile) ? kGreen : ui::Color::rgb255(255, 170, 0));
    for (int tag : {11, 12, 13, 14})
        cell->contentView()->viewWithTag(tag)->setHidden(false);
    return cell;
}

void TDDepartmentView::tapRow(std::size_t index) {
    if (index >= rows_.size())
        return;
    const DirectoryRow row = rows_[index];
    if (row.kind == DirectoryRow::Kind::kExpert) {
        const std::string mobile = directory_->experts()[row.expert].mobile;
        if (handleDidSelectExpertEvent)
            handleDidSelectExpertEvent(mobile);
        reloadCellByMobile(mobile);
        return;
    }
    rows_.toggle(index, [this](const DirectoryRow& r, int level) { return childrenOf(r, level); });
    table_->reloadData();
}

void TDDepartmentView::tapAvatar(std::size_t index) {
    if (index >= rows_.size() || rows_[index].kind != DirectoryRow::Kind::kExpert)
        return;
    const Expert& e = directory_->experts()[rows_[index].expert];
    if (handleDidClickAvatarImageEvent)
        handleDidClickAvatarImageEvent(e.mobile, SingletonSharedData::levelImageName(e.level));
}

void TDDepartmentView::didSelectRow(ui::TableView& table, const ui::IndexPath& path) {
    table.deselectRow(path, true);
    tapRow(static_cast<std::size_t>(path.row));
}

}  // namespace experts
