// Paging a long history keeps cells only for the rows near the screen:
// a cell the row window drops is released, not pooled by the table for a
// reuse that chat rows never make.

#include <gtest/gtest.h>

#include <set>

#include "chat/screen/testing/IMInfoTest.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Window.h"

namespace chatscreen {
namespace {

class IMInfoPagingCells : public testing::IMInfoTest {};

TEST_F(IMInfoPagingCells, DroppedCellsAreReleased) {
    constexpr const char* kPeer = "13800000002";
    for (int i = 1; i <= 400; ++i)
        storeMessage("chat", kPeer, "m" + std::to_string(i), "hello " + std::to_string(i),
                     i % 2 ? "1" : "2", i);
    open("chat", kPeer);
    auto& rows = chat->core().rows();
    std::vector<std::weak_ptr<ui::TableViewCell>> built;
    while (rows.hasOlder()) {
        chat->core().loadOlderPage();
        window->layoutIfNeeded();
        for (int r = 0; r < rows.size(); ++r)
            if (auto cell = rows.builtCellAt(r))
                built.push_back(cell);
    }
    ASSERT_EQ(rows.size(), 400);
    std::set<const ui::TableViewCell*> held;
    for (int r = 0; r < rows.size(); ++r)
        if (auto cell = rows.builtCellAt(r))
            held.insert(cell.get());
    std::set<const ui::TableViewCell*> alive;
    for (const auto& cell : built)
        if (auto living = cell.lock())
            alive.insert(living.get());
    EXPECT_LE(held.size(), static_cast<std::size_t>(chatcore::ChatRowWindow::kMaxBuiltCells));
    EXPECT_EQ(alive, held);  // nothing outside the window keeps a cell
}

}  // namespace
}  // namespace chatscreen
