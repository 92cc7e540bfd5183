#pragma once
// What the found page offers whom: its entry tables by business mode and
// role, what a tap on an entry does, and the three sizes of an unread count
// badge shared by the page's entries and strip items.

#include <cstdint>
#include <string>
#include <vector>

class MySingleton;

namespace processes {

struct FoundEntry {
    std::string imagename;
    std::string titlename;  // "" for a blank entry, which still takes its place
    bool blank() const { return titlename.empty(); }
};

struct FoundTables {
    std::vector<FoundEntry> top;   // the main row: three entries
    std::vector<FoundEntry> more;  // the grid: two lines of four
};

// Business mode: the customer-city flag is "0" and the may-add-business
// flag "1"; read again at every decision.
bool isBusinessMode(MySingleton& app);
FoundTables foundTables(bool business, bool leader);

enum class FoundTap {
    kNothing,
    kAskQuestion,
    kFindExpert,
    kNewBusiness,
    kCatalogue,
    kCommunity,
    kProcessList,
    kInvitations,
};
FoundTap foundTap(std::int64_t row, std::int64_t col, bool business, bool leader);

// An unread count's badge: hidden at 0 and below, the picture and text of
// its size class otherwise ("99+" from 100 on).
struct CountBadge {
    bool hidden = true;
    int sizeClass = 0;  // 0: 1-9, 1: 10-99, 2: 100 and more
    std::string picture;
    std::string text;
};
CountBadge countBadge(std::int64_t count);

}  // namespace processes
