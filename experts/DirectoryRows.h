#pragma once
// The rows of the expandable directory lists (department tree, subject tree,
// search result): opening a row inserts its children below it, closing it
// removes every deeper row after it and closes those rows too.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "experts/ExpertDirectory.h"

namespace experts {

// How a search row matched; drawn as "star_0", "star_1", "star_2".
enum class Mark { kNone, kDirect, kByName, kOther };

struct DirectoryRow {
    enum class Kind { kDepartment, kSubject, kExpert, kPlaceholder };
    Kind kind = Kind::kExpert;
    std::string code;                // department, subject or placeholder id
    std::size_t expert = kNone;      // expert rows
    int level = 0;
    bool open = false;
    std::string superMiddle;         // a subject row shown inside this department
    std::vector<std::size_t> members; // the experts a subject row or placeholder opens into
    Mark mark = Mark::kNone;

    bool expandable() const { return kind != Kind::kExpert; }
    static DirectoryRow forExpert(std::size_t index, int level) {
        DirectoryRow row;
        row.expert = index;
        row.level = level;
        return row;
    }
};

using ChildrenOf = std::function<std::vector<DirectoryRow>(const DirectoryRow&, int level)>;

class RowList {
  public:
    RowList() = default;
    explicit RowList(std::vector<DirectoryRow> rows) : rows_(std::move(rows)) {}

    const std::vector<DirectoryRow>& rows() const { return rows_; }
    std::size_t size() const { return rows_.size(); }
    const DirectoryRow& operator[](std::size_t i) const { return rows_[i]; }

    // Opens a closed row (its children at its level + 1) or closes an open
    // one; answers how many rows were inserted (> 0) or removed (< 0).
    long toggle(std::size_t index, const ChildrenOf& children);
    // The first row of the expert, or kNone.
    std::size_t findExpert(std::size_t expert) const;

  private:
    std::vector<DirectoryRow> rows_;
};

// The department tree: its top rows, and the children of its rows.
std::vector<DirectoryRow> departmentTreeTop(const ExpertDirectory& directory);
std::vector<DirectoryRow> departmentTreeChildren(const ExpertDirectory& directory,
                                                 const DirectoryRow& row, int level);
// The subject tree: every subject group, and its experts.
std::vector<DirectoryRow> subjectTreeTop(const ExpertDirectory& directory);
std::vector<DirectoryRow> subjectTreeChildren(const ExpertDirectory& directory,
                                              const DirectoryRow& row, int level);

}  // namespace experts
