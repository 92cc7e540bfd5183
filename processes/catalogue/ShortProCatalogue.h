#pragma once
// The process catalogue behind the catalogue screen: the server's tree of
// categories and process types made flat node records, the top-level row
// list ordered by whether a category holds processes (`usercount`), the
// child rows an expanded row inserts in the main and the search table, the
// search by name and description with its levels and "展开其他短流程"
// groups, and the favourite flags.
//
// One node record is shared by every list that shows it, so an expansion or
// a favourite set through one list shows in all of them.
//
// Mended against the phone's way: categories and processes have a code map
// each (a process whose code equals its category's no longer replaces the
// category and points at itself), and every walk up the parents stops at a
// code it has already met, so a cycle of parents cannot hang the ordering
// or the search. The nesting of the reply is bounded.
//
// Pure data; the screen builds a catalogue off the main queue and installs
// it there.

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"

namespace processes {

struct ShortProNode {
    enum class Type { kCategory, kProcess, kGroup };  // node_type "1", "9", "2"

    std::string nodeId;        // node_id
    std::string nodeName;      // node_name
    std::string parentNodeId;  // parent_node_id
    std::string nodeDesc;      // node_desc
    Type type = Type::kCategory;
    int showLevel = 0;                // show_level: depth in the catalogue
    std::optional<int> relLevel;      // rel_level: depth in the main table
    std::optional<int> relSLevel;     // rel_s_level: depth in the search table
    bool isExpanded = false;          // is_expanded
    bool isSExpanded = false;         // is_s_expanded
    int usercount = 0;                // categories: 1 when a process lies below
    std::string defaultTimeLine;      // processes: timelimit in minutes
    std::string searchLevel;          // "3", "2", "1" or ""
    std::optional<std::string> isFav; // processes: "1" or "0" once changed here

    // The record handed to the ask screen and the description page.
    foundation::Json toJson() const;
};

using NodePtr = std::shared_ptr<ShortProNode>;
using NodeList = std::vector<NodePtr>;

inline constexpr const char* kExpandOthers = "展开其他短流程";
inline constexpr const char* kCollapseOthers = "收拢其他短流程";

class ShortProCatalogue {
  public:
    // Reads a `results` array; anything else is an empty catalogue.
    static ShortProCatalogue fromResults(const foundation::Json& results);

    // Every category and process node in pre-order.
    const NodeList& allNodes() const { return all_; }
    // The top-level categories, those holding processes first (stable).
    const NodeList& firstNodes() const { return first_; }
    NodePtr category(const std::string& code) const;
    NodePtr process(const std::string& code) const;
    // A category or, failing that, a process.
    NodePtr node(const std::string& code) const;

    // Rows to insert below an expanded category of the main table at `level`.
    NodeList childList(const std::string& parentId, int level);
    // The same for the search table: level-3 sub-categories, level-3
    // processes, level-2 sub-categories, and one expand-others group for
    // everything else.
    NodeList searchChildList(const std::string& parentId, int level);
    // The contents of an expand-others group.
    NodeList virtualChildList(const std::string& groupId, int level);

    // The top-level rows of the search table for `text`.
    NodeList search(const std::string& text);

    // Records a favourite change on the process ("1" or "0"); false when
    // there is no such process.
    bool setFavourite(const std::string& code, const std::string& flag);

    // What an expansion or collapse did to a table's rows.
    struct RowChange {
        bool expanded = false;
        int first = 0;  // first row inserted or removed
        int count = 0;
    };
    // Expands or collapses the row of `rows` at `row` (main table, or the
    // search table when `search`); nothing for a process row or a row
    // outside the list.
    std::optional<RowChange> toggle(NodeList& rows, int row, bool search);

  private:
    NodeList all_;
    NodeList first_;
    std::map<std::string, NodePtr> categories_;
    std::map<std::string, NodePtr> processes_;
    std::map<std::string, NodeList> childDirs_;
    std::map<std::string, NodeList> childProcesses_;
    std::set<std::string> level3_;
    std::set<std::string> level2_;
};

// Sorts categories by `usercount`, "1" before "0", keeping equal ones in order.
void sortByUsercount(NodeList& nodes);

}  // namespace processes
