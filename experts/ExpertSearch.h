#pragma once
// The keyword search of the find-expert screen: in memory over a built
// directory, by name, description, mobile or pinyin subsequence ("zs" finds
// "zhang san"), showing the result as a tree of subject groups or
// departments with a mark on every row of how it matched.
//
// A search runs on a background queue over the directory it was given (read
// only) and makes a new result; the controller hands the main queue only the
// result of the newest keyword, so a slow search of an older keystroke never
// replaces a newer one and the list being drawn is never rebuilt under it.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "experts/DirectoryRows.h"
#include "experts/ExpertDirectory.h"
#include "experts/LatestSearch.h"
#include "platform/foundation/DispatchQueue.h"

namespace experts {

// Subject mode when searching began on the subject page, else department mode.
enum class SearchMode { kDepartment, kSubject };

struct SearchResult {
    std::uint64_t generation = 0;
    std::string keyword;
    SearchMode mode = SearchMode::kDepartment;
    std::shared_ptr<const ExpertDirectory> directory;
    RowList rows;

    // What matched, by index into the directory's lists. An expert matched
    // the keyword; a subject group holds a match (direct) or its name matched
    // (by name); a department's flags below.
    enum DepartmentFlag : std::uint8_t {
        kFirstLevelDirect = 1,  // a first-level department above a matching expert
        kOwnDirect = 2,         // the own department of a matching expert, below first level
        kNameMatched = 4,       // its name matched and its first-level department holds no match
        kFirstLevelByName = 8,  // a first-level department above such a name
    };
    std::vector<bool> expertMatched;
    std::vector<Mark> subjectMarks;             // subject mode: kDirect, kByName or kOther
    std::vector<std::uint8_t> departmentFlags;  // department mode

    bool matched(std::size_t expert) const {
        return expert < expertMatched.size() && expertMatched[expert];
    }
    // The mark a row is drawn with.
    Mark markOf(const DirectoryRow& row) const;
    // The rows a result row opens into.
    std::vector<DirectoryRow> childrenOf(const DirectoryRow& row, int level) const;

  private:
    std::uint8_t flagsOf(const std::string& department) const;
};

// Whether every code point of `keyword` appears in `text` in order.
bool isSubsequence(std::string_view text, std::string_view keyword);

// One search, on the calling thread.
std::shared_ptr<SearchResult> searchExperts(std::shared_ptr<const ExpertDirectory> directory,
                                            const std::string& keyword, SearchMode mode);

class ExpertSearchController {
  public:
    using Deliver = std::function<void(std::shared_ptr<SearchResult>)>;

    ExpertSearchController(foundation::QueuePtr background, foundation::QueuePtr main);

    void setDirectory(std::shared_ptr<const ExpertDirectory> directory);
    // Starts a search; `deliver` runs on the main queue, and only for the
    // newest keyword. An empty keyword gives an empty result.
    void search(const std::string& keyword, SearchMode mode, Deliver deliver);
    // Drops every search still running.
    void cancel() { runner_.cancel(); }
    std::uint64_t generation() const { return runner_.generation(); }

  private:
    LatestSearch<SearchResult> runner_;
    std::shared_ptr<const ExpertDirectory> directory_;  // main thread
};

}  // namespace experts
