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
#include <unordered_set>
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
    // Match keys "0_<department>", "1_<department>", "2_<group or first-level
    // department>": direct matches and name matches. Experts that matched are
    // marked by their index instead of by "0_<mobile>".
    std::unordered_set<std::string> direct;
    std::unordered_set<std::string> byName;
    std::vector<bool> expertMatched;

    bool matched(std::size_t expert) const {
        return expert < expertMatched.size() && expertMatched[expert];
    }

    Mark markOf(const std::string& key) const;
    // The mark a row is drawn with.
    Mark markOf(const DirectoryRow& row) const;
    // The rows a result row opens into.
    std::vector<DirectoryRow> childrenOf(const DirectoryRow& row, int level) const;
};

// Whether every code point of `keyword` appears in `text` in order.
bool isSubsequence(std::string_view text, std::string_view keyword);
// The same with the keyword cut into its code points once (a keystroke's
// keyword is tested against every expert).
std::vector<std::string_view> codePoints(std::string_view text);
bool isSubsequence(std::string_view text, const std::vector<std::string_view>& keyword);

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
