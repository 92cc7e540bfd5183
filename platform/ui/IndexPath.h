#pragma once
// A row (or item) in a section of a table or collection.

#include <compare>
#include <iosfwd>

namespace ui {

struct IndexPath {
    int section = 0;
    int row = 0;

    constexpr IndexPath() = default;
    constexpr IndexPath(int section, int row) : section(section), row(row) {}
    // Collections call the row an item.
    constexpr int item() const { return row; }

    friend constexpr auto operator<=>(const IndexPath&, const IndexPath&) = default;
};

std::ostream& operator<<(std::ostream& os, const IndexPath& p);

}  // namespace ui
