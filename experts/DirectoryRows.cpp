/*
 * Keeps an expandable tree as one flat vector, in which the rows below an open row follow it
 * directly with greater levels. RowList opens and closes rows, and the functions after it supply
 * the top rows and, one level at a time, the children of a row being opened. Expert rows hold
 * positions in the directory, so children must come from the same directory as the rows.
 */
#include "experts/DirectoryRows.h"

namespace experts {

long RowList::toggle(std::size_t index, const ChildrenOf& children) {
    // An index out of range or an expert row changes nothing and answers 0.
    if (index >= rows_.size() || !rows_[index].expandable())
        return 0;
    DirectoryRow& row = rows_[index];
    if (row.open) {
        const int level = row.level;
        // The first row at the same or a lesser level ends the branch. With levels 0, 1, 2, 1, 0
        // and index 0, end becomes 4, three rows go and the answer is -3.
        std::size_t end = index + 1;
        while (end < rows_.size() && rows_[end].level > level)
            ++end;
        row.open = false;
        rows_.erase(rows_.begin() + static_cast<long>(index) + 1,
                    rows_.begin() + static_cast<long>(end));
        if (row.kind == DirectoryRow::Kind::kPlaceholder)
            row.open = false;
        return -static_cast<long>(end - index - 1);
    }
    // The children are fetched before the insertion, which may move the rows and leave the
    // reference dangling. A row without children still becomes open, although the answer is 0.
    std::vector<DirectoryRow> added = children ? children(row, row.level + 1) : std::vector<DirectoryRow>{};
    rows_[index].open = true;
    const long count = static_cast<long>(added.size());
    rows_.insert(rows_.begin() + static_cast<long>(index) + 1,
                 std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
    return count;
}

std::size_t RowList::findExpert(std::size_t expert) const {
    // An expert in several open groups has several rows; the topmost one is found, and none while
    // its groups are closed.
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].kind == DirectoryRow::Kind::kExpert && rows_[i].expert == expert)
            return i;
    return kNone;
}

std::vector<DirectoryRow> departmentTreeTop(const ExpertDirectory& directory) {
    std::vector<DirectoryRow> rows;
    for (const TopRow& top : directory.topRows()) {
        if (top.isExpert) {
            rows.push_back(DirectoryRow::forExpert(top.expert, 0));
        } else {
            DirectoryRow row;
            row.kind = DirectoryRow::Kind::kDepartment;
            row.code = top.code;
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

std::vector<DirectoryRow> departmentTreeChildren(const ExpertDirectory& directory,
                                                 const DirectoryRow& row, int level) {
    std::vector<DirectoryRow> children;
    if (row.kind == DirectoryRow::Kind::kSubject) {
        // A subject group inside a department: the department's experts in it,
        // as worked out when the department was opened.
        for (const std::size_t e : row.members)
            children.push_back(DirectoryRow::forExpert(e, level));
        return children;
    }
    const Department* dept = directory.department(row.code);
    if (row.kind != DirectoryRow::Kind::kDepartment || !dept)
        return children;
    // The department's experts appear only inside their subject groups.
    for (const auto& subject : directory.subjectsOfDepartment(*dept)) {
        DirectoryRow child;
        child.kind = DirectoryRow::Kind::kSubject;
        child.code = subject.group->code;
        // The same subject can appear under several departments, so its code alone does not tell
        // which row is meant.
        child.superMiddle = dept->code;
        child.level = level;
        // Only this department's share of the group; the group's own list, which the subject tree
        // opens into, also holds experts from elsewhere.
        child.members = subject.experts;
        children.push_back(std::move(child));
    }
    for (const auto& code : dept->children) {
        const Department* sub = directory.department(code);
        // Skips codes the directory does not know and departments with neither experts of their
        // own nor a tree below.
        if (!sub || (sub->experts.empty() && !sub->hasTree))
            continue;
        DirectoryRow child;
        child.kind = DirectoryRow::Kind::kDepartment;
        child.code = code;
        child.level = level;
        children.push_back(std::move(child));
    }
    return children;
}

std::vector<DirectoryRow> subjectTreeTop(const ExpertDirectory& directory) {
    std::vector<DirectoryRow> rows;
    // Groups without experts are listed too, and open into nothing.
    for (const SubjectGroup& group : directory.subjects()) {
        DirectoryRow row;
        row.kind = DirectoryRow::Kind::kSubject;
        row.code = group.code;
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<DirectoryRow> subjectTreeChildren(const ExpertDirectory& directory,
                                              const DirectoryRow& row, int level) {
    std::vector<DirectoryRow> children;
    const SubjectGroup* group = directory.subject(row.code);
    if (row.kind != DirectoryRow::Kind::kSubject || !group)
        return children;
    for (const std::size_t e : group->experts)
        children.push_back(DirectoryRow::forExpert(e, level));
    return children;
}

}  // namespace experts
