// Paging a long history keeps cells only for the rows near the screen:
// a cell the row window drops is released, not pooled by the table for a
// reuse that chat rows never make; and a page builds only the cells it
// shows.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "chat/screen/testing/IMInfoTest.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/testing/TouchSynthesizer.h"
#include "platform/ui/Window.h"

namespace chatscreen {
namespace {

class IMInfoPagingCells : public testing::IMInfoTest {
  protected:
    static constexpr const char* kPeer = "13800000002";
    // `count` texts a minute apart, taking turns between the two sides, opened.
    void openChatOf(int count) {
        for (int i = 1; i <= count; ++i)
            storeMessage("chat", kPeer, "m" + std::to_string(i), "hello " + std::to_string(i),
                         i % 2 ? "1" : "2", i);
        open("chat", kPeer);
    }
};

TEST_F(IMInfoPagingCells, DroppedCellsAreReleased) {
    openChatOf(400);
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

// Scrolled to the top, the list brings the older page in above the rows
// on screen and keeps them where they stand. The table is laid out once,
// there: no cell is built for the new rows the list's top would have shown
// before the offset moved.
TEST_F(IMInfoPagingCells, APageBuildsOnlyTheCellsItShows) {
    openChatOf(120);
    window->layoutIfNeeded();
    auto& core = chat->core();
    auto& rows = core.rows();
    // Every text row's build is counted.
    const chatcore::ChatRowKind* text = core.cells().kindFor(rows.row(rows.size() - 1));
    ASSERT_NE(text, nullptr);
    chatcore::ChatRowKind counted = *text;
    std::vector<std::string> built;
    counted.build = [&built, inner = text->build](const MessageInfo& row, int index) {
        built.push_back(row.mMessageID.value_or(""));
        return inner(row, index);
    };
    core.cells().add("1", "", counted);
    auto* table = core.tableView();
    for (int page = 0; page < 3; ++page) {
        ASSERT_TRUE(rows.hasOlder());
        const int before = rows.size();
        const std::string topId = rows.row(0).mMessageID.value_or("");
        const double heightBefore = table->contentSize().height;
        built.clear();
        table->setContentOffset({0, -table->contentInset().top});
        window->layoutIfNeeded();
        ASSERT_GT(rows.size(), before);
        // Below the new rows, the former first row stays on screen.
        const int added = rows.size() - before;
        EXPECT_EQ(rows.row(added).mMessageID.value_or(""), topId);
        EXPECT_DOUBLE_EQ(table->contentOffset().y, table->contentSize().height - heightBefore);
        std::set<std::string> onScreen;
        for (const auto& path : table->indexPathsForVisibleRows())
            onScreen.insert(rows.row(path.row).mMessageID.value_or(""));
        EXPECT_TRUE(onScreen.count(topId));
        EXPECT_FALSE(built.empty());
        for (const auto& id : built)
            EXPECT_TRUE(onScreen.count(id)) << "page " << page << " built " << id << " off screen";
    }
}

// A chat left open while messages keep coming holds only its newest rows
// as its reader follows them; scrolled up, every row comes back once, in
// order. A reader who scrolled away keeps every row where it is.
TEST_F(IMInfoPagingCells, AChatFollowingArrivalsKeepsItsNewestRowsAndPagesTheRestBack) {
    openChatOf(20);
    window->layoutIfNeeded();
    auto& core = chat->core();
    auto& rows = core.rows();
    const int arrivals = chatcore::ChatRowWindow::kMaxRows + 60;
    for (int i = 21; i <= 20 + arrivals; ++i) {
        storeMessage("chat", kPeer, "m" + std::to_string(i), "hello " + std::to_string(i), "2", i);
        core.IMInfoNewMessage({{"RefreshMsgJID", kPeer}, {"RefreshMsgCount", "1"}});
        window->layoutIfNeeded();
        ASSERT_LE(rows.size(), chatcore::ChatRowWindow::kMaxRows) << i;
    }
    const int total = 20 + arrivals;
    EXPECT_EQ(rows.rows().back().mMessageID, "m" + std::to_string(total));
    EXPECT_TRUE(rows.hasOlder());
    // The newest row is in sight once the last scroll has run.
    ui.advance(1);
    window->layoutIfNeeded();
    bool newestShown = false;
    for (const auto& path : core.tableView()->indexPathsForVisibleRows())
        newestShown = newestShown || path.row == rows.size() - 1;
    EXPECT_TRUE(newestShown);

    while (rows.hasOlder()) {
        const int before = rows.size();
        core.loadOlderPage();
        window->layoutIfNeeded();
        ASSERT_GT(rows.size(), before);
    }
    ASSERT_EQ(rows.size(), total);
    for (int r = 0; r < total; ++r)
        ASSERT_EQ(rows.row(r).mMessageID, "m" + std::to_string(r + 1)) << r;

    // Scrolled to the top, arrivals keep every row.
    core.tableView()->setContentOffset({0, 0});
    window->layoutIfNeeded();
    storeMessage("chat", kPeer, "m-last", "hello", "2", total + 1);
    core.IMInfoNewMessage({{"RefreshMsgJID", kPeer}, {"RefreshMsgCount", "1"}});
    EXPECT_EQ(rows.size(), total + 1);
}

// One slow drag that passes the list's top brings in the page above and
// goes on within it: the reader is not thrown back page after page.
TEST_F(IMInfoPagingCells, ADragPastTheTopBringsInOnePage) {
    openChatOf(400);
    window->layoutIfNeeded();
    auto& rows = chat->core().rows();
    auto* table = chat->core().tableView();
    const double top = -table->contentInset().top;
    table->setContentOffset({0, top + 40});
    window->layoutIfNeeded();
    const int before = rows.size();
    const double x = 160, y = table->contentOffset().y;
    ui::testing::drag(*table, {x, y + 40}, {x, y + 460}, 30, 1.5);
    EXPECT_GT(rows.size(), before);
    EXPECT_LE(rows.size(), before + 2 * chatcore::ChatRowWindow::kPageSize);
}

}  // namespace
}  // namespace chatscreen
