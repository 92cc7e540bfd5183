#include "chat/screen/core/ChatRowWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>

#include "platform/ui/TableViewCell.h"

namespace chatcore {
namespace {

MessageInfo message(int n) {
    MessageInfo m;
    m.mMessageID = "m" + std::to_string(n);
    m.mMessage = "text " + std::to_string(n);
    m.mFrom = "2";
    m.mMessageStatus = "model_0";
    return m;
}

// The stored messages of one conversation, oldest first.
class VectorSource : public ChatRowSource {
  public:
    std::vector<MessageInfo> stored;
    int newestReads = 0;
    int pageReads = 0;
    int keyReads = 0;
    mutable int counts = 0;

    void store(int from, int to) {
        for (int n = from; n <= to; ++n)
            stored.push_back(message(n));
    }
    // Runs once after the next count, as the engine storing arrivals
    // between the window's count and its read.
    std::function<void()> afterCount;

    int count() override {
        ++counts;
        const int counted = size();
        if (auto then = std::exchange(afterCount, nullptr))
            then();
        return counted;
    }
    int size() const { return static_cast<int>(stored.size()); }
    std::vector<MessageInfo> page(int count, int start) override {
        ++pageReads;
        return slice(count, start);
    }
    std::vector<MessageInfo> slice(int count, int start) const {
        std::vector<MessageInfo> out;
        for (int i = start; i < start + count && i < size(); ++i)
            out.push_back(stored[static_cast<std::size_t>(i)]);
        return out;
    }
    std::vector<MessageInfo> newest(int number) override {
        ++newestReads;
        const int from = std::max(0, size() - number);
        return slice(size() - from, from);
    }
    std::optional<std::vector<MessageInfo>> before(const std::string& id, int count) override {
        ++keyReads;
        for (int i = 0; i < size(); ++i) {
            if (stored[static_cast<std::size_t>(i)].mMessageID == id) {
                const int from = std::max(0, i - count);
                return slice(i - from, from);
            }
        }
        return std::nullopt;
    }
    std::optional<MessageInfo> byId(const std::string& id) override {
        for (const auto& m : stored)
            if (m.mMessageID == id)
                return m;
        return std::nullopt;
    }
};

std::vector<std::string> ids(const ChatRowWindow& window) {
    std::vector<std::string> out;
    for (const auto& row : window.rows())
        out.push_back(*row.mMessageID);
    return out;
}

std::vector<std::string> range(int from, int to) {
    std::vector<std::string> out;
    for (int n = from; n <= to; ++n)
        out.push_back("m" + std::to_string(n));
    return out;
}

struct Fixture : ::testing::Test {
    VectorSource source;
    int builds = 0;
    ChatRowWindow window{source, nullptr, [this](const MessageInfo&, int) {
                             ++builds;
                             return std::make_shared<ui::TableViewCell>();
                         }};
};

TEST_F(Fixture, PagesOfThirteenFromTheNewestEnd) {
    source.store(1, 30);
    window.loadFirstPage();
    EXPECT_EQ(ids(window), range(18, 30));
    EXPECT_TRUE(window.hasOlder());
    EXPECT_EQ(builds, 0);  // the first page builds no cell

    EXPECT_EQ(window.loadOlderPage(), 13);
    EXPECT_EQ(ids(window), range(5, 30));
    EXPECT_TRUE(window.hasOlder());

    EXPECT_EQ(window.loadOlderPage(), 4);
    EXPECT_EQ(ids(window), range(1, 30));
    EXPECT_FALSE(window.hasOlder());
    EXPECT_EQ(window.loadOlderPage(), 0);
    EXPECT_FALSE(window.isLoading());
}

// Opening a long conversation reads its newest rows over the index and
// never counts it; the count waits for the first older page.
TEST_F(Fixture, OpeningReadsOneNewestPageAndCountsNothing) {
    source.store(1, 100000);
    window.loadFirstPage();
    EXPECT_EQ(source.counts, 0);
    EXPECT_EQ(source.newestReads, 1);
    EXPECT_EQ(ids(window), range(99988, 100000));
    EXPECT_TRUE(window.hasOlder());
    source.store(100001, 100003);  // arrivals before any paging, one announced
    EXPECT_EQ(window.appendStored(1).size(), 3u);
    EXPECT_EQ(source.counts, 0);
    EXPECT_EQ(window.loadOlderPage(), 13);
    EXPECT_EQ(window.row(0).mMessageID, "m99975");
    EXPECT_EQ(window.rows().back().mMessageID, "m100003");
}

// Scrolling through a long history keeps cells only near the rows in use;
// a row that comes back gets a new cell of its own.
TEST_F(Fixture, CellsOfFarRowsAreDropped) {
    source.store(1, 400);
    window.loadFirstPage();
    while (window.loadOlderPage() > 0) {
    }
    window.cellAt(0);
    for (int i = window.size() - 1; i >= 0; --i)
        window.cellAt(i);
    int held = 0;
    for (int i = 0; i < window.size(); ++i)
        held += window.builtCellAt(i) != nullptr;
    EXPECT_LE(held, ChatRowWindow::kMaxBuiltCells);
    EXPECT_NE(window.builtCellAt(0), nullptr);
    EXPECT_EQ(window.builtCellAt(window.size() - 1), nullptr);
    const int before = builds;
    auto last = window.cellAt(window.size() - 1);
    EXPECT_EQ(builds, before + 1);
    for (int i = 0; i < window.size() - 1; ++i)
        EXPECT_NE(window.builtCellAt(i), last);
}

TEST_F(Fixture, ThirteenFitOnePageWithoutHeader) {
    source.store(1, 13);
    window.loadFirstPage();
    EXPECT_EQ(window.size(), 13);
    EXPECT_FALSE(window.hasOlder());
}

// Messages stored but not yet announced shift the pages; paging neither
// skips nor repeats a row, and no page leaves the loading flag set.
TEST_F(Fixture, UnannouncedArrivalsNeitherSkipNorRepeat) {
    source.store(1, 20);
    window.loadFirstPage();
    // Seven arrivals stored but not yet announced shift the page onto shown rows.
    source.store(21, 27);
    window.loadOlderPage();
    EXPECT_FALSE(window.isLoading());
    window.appendStored(7);
    while (window.loadOlderPage() > 0) {
    }
    EXPECT_EQ(ids(window), range(1, 27));
}

// A message stored between two notices is appended too, exactly once.
// History deleted elsewhere while the chat is open: paging ends cleanly,
// with the loading flag down, and arrivals still come in.
TEST_F(Fixture, DeletedHistoryEndsPagingCleanly) {
    source.store(1, 20);
    window.loadFirstPage();  // 8..20
    source.stored.erase(source.stored.begin(), source.stored.begin() + 7);
    EXPECT_EQ(window.loadOlderPage(), 0);
    EXPECT_FALSE(window.isLoading());
    EXPECT_FALSE(window.hasOlder());
    source.store(21, 22);
    EXPECT_EQ(window.appendStored(1).size(), 2u);
    EXPECT_EQ(window.size(), 15);
}

// An open chat that missed notices (or got them late) shows every arrival
// once, in store order, and never takes history for an arrival.
TEST_F(Fixture, LateNoticesLoseNothing) {
    source.store(1, 20);
    window.loadFirstPage();  // 8..20, history 1..7
    source.store(21, 90);
    window.appendStored(2);
    EXPECT_EQ(window.size(), 13 + 70);
    EXPECT_EQ(window.row(13).mMessageID, "m21");
    EXPECT_EQ(window.rows().back().mMessageID, "m90");
    EXPECT_TRUE(window.appendStored(5).empty());
    while (window.loadOlderPage() > 0) {
    }
    EXPECT_EQ(ids(window), range(1, 90));
}

// Arrivals stored between the window's count and its read: every one is
// shown once, in store order, whether the window showed rows or none yet.
TEST_F(Fixture, ArrivalsStoredWhileTheWindowReadsAreNeitherSkippedNorReordered) {
    struct Case {
        int shownAtOpen;  // rows stored when the chat opens (none paged)
        int announced;    // what the notice says
        int storedBefore, storedDuring;
    };
    for (const Case c : {Case{5, 2, 5, 3}, Case{0, 1, 4, 6}, Case{5, 1, 2, 40}, Case{20, 2, 3, 2}}) {
        SCOPED_TRACE(testing::Message() << c.shownAtOpen << " " << c.storedBefore << " "
                                        << c.storedDuring);
        source.stored.clear();
        source.store(1, c.shownAtOpen);
        window.loadFirstPage();
        if (window.hasOlder())
            window.loadOlderPage();  // the count path needs known history
        int next = c.shownAtOpen + 1;
        source.store(next, next + c.storedBefore - 1);
        next += c.storedBefore;
        source.afterCount = [&, from = next] { source.store(from, from + c.storedDuring - 1); };
        next += c.storedDuring;
        window.appendStored(c.announced);
        window.appendStored(1);  // a later notice finds nothing more to add
        EXPECT_EQ(ids(window), range(1, next - 1));
        EXPECT_FALSE(source.afterCount);
    }
}

// The newest shown message deleted from the store behind the window's back:
// arrivals after it still come in, and no history with them.
TEST_F(Fixture, ArrivalsAfterADeletedLastRowComeInWithoutHistory) {
    source.store(1, 40);
    window.loadFirstPage();
    window.loadOlderPage();  // 15..40 shown, 1..14 history
    source.stored.pop_back();
    source.store(41, 43);
    window.appendStored(1);
    EXPECT_EQ(window.size(), 26 + 3);
    EXPECT_EQ(window.rows().back().mMessageID, "m43");
    EXPECT_EQ(window.row(26).mMessageID, "m41");
    EXPECT_EQ(window.row(0).mMessageID, "m15");
}

TEST_F(Fixture, AppendTakesEveryStoredRowNotYetShown) {
    source.store(1, 5);
    window.loadFirstPage();
    source.store(6, 8);  // three stored, one announced
    const auto added = window.appendStored(1);
    EXPECT_EQ(added, (std::vector<int>{5, 6, 7}));
    EXPECT_EQ(ids(window), range(1, 8));
    EXPECT_TRUE(window.appendStored(3).empty());
    EXPECT_EQ(window.size(), 8);
}

TEST_F(Fixture, AppendBuildsNoOldCell) {
    source.store(1, 5);
    window.loadFirstPage();
    for (int i = 0; i < window.size(); ++i)
        window.cellAt(i);
    builds = 0;
    source.store(6, 6);
    window.appendStored(1);
    EXPECT_EQ(builds, 0);
    window.cellAt(5);
    window.cellAt(5);
    EXPECT_EQ(builds, 1);
}

TEST_F(Fixture, CellsBelongToTheirRow) {
    source.store(1, 3);
    window.loadFirstPage();
    auto a = window.cellAt(0);
    auto b = window.cellAt(1);
    EXPECT_NE(a, b);
    EXPECT_EQ(window.cellAt(0), a);
}

TEST_F(Fixture, StatusChangesTheRecordOfItsRowOnly) {
    source.store(1, 3);
    window.loadFirstPage();
    EXPECT_EQ(window.changeStatus("m2", "3"), 1);
    EXPECT_EQ(window.row(1).mMessageStatus, "3");
    EXPECT_FALSE(window.changeStatus("other", "3"));
}

TEST_F(Fixture, RemoveAndReloadByMessageId) {
    source.store(1, 4);
    window.loadFirstPage();
    source.stored[2].mMessage = "edited";
    EXPECT_EQ(window.reloadById("m3"), 2);
    EXPECT_EQ(window.row(2).mMessage, "edited");
    EXPECT_EQ(window.removeById("m2"), 1);
    EXPECT_EQ(ids(window), (std::vector<std::string>{"m1", "m3", "m4"}));
    EXPECT_EQ(window.indexOf("m4"), 2);
    EXPECT_FALSE(window.indexOf("m2"));
}

// An older page keeps every built cell but the former first row's, and
// that one only when the page changed its date line.
TEST(ChatRowWindowPaging, AnOlderPageRebuildsTheFormerFirstCellOnlyWhenItsDateLineChanged) {
    struct Case {
        const char* name;
        bool firstOfPageShowsDate;  // what the rule says of the oldest row of a page
        bool formerFirstKeepsItsCell;
    };
    for (const Case c : {Case{"date line kept", true, true}, Case{"date line lost", false, false}}) {
        SCOPED_TRACE(c.name);
        VectorSource source;
        source.store(1, 20);
        // The first row of what is handed over shows a date, the rest as the case says.
        const bool rest = c.firstOfPageShowsDate;
        ChatRowWindow window{source,
                             [rest](std::vector<MessageInfo>& rows, const MessageInfo*) {
                                 for (std::size_t i = 0; i < rows.size(); ++i)
                                     rows[i].isShowMsgDate = i == 0 || rest;
                             },
                             [](const MessageInfo&, int) { return std::make_shared<ui::TableViewCell>(); }};
        window.loadFirstPage();
        for (int i = 0; i < window.size(); ++i)
            window.cellAt(i);
        auto first = window.builtCellAt(0);
        auto second = window.builtCellAt(1);
        window.loadOlderPage();
        ASSERT_EQ(window.size(), 20);
        EXPECT_EQ(window.builtCellAt(7) == first, c.formerFirstKeepsItsCell);
        EXPECT_EQ(window.builtCellAt(8), second);
    }
}

// A long history is counted once, at the first older page; every later page
// is read by the key of the first shown row, never by position.
TEST_F(Fixture, ScrollingALongHistoryCountsItOnce) {
    source.store(1, 1000);
    window.loadFirstPage();
    int pages = 0;
    while (window.hasOlder()) {  // as the chat asks, at the list's top
        ASSERT_GT(window.loadOlderPage(), 0);
        ++pages;
    }
    EXPECT_EQ(ids(window), range(1, 1000));
    EXPECT_EQ(pages, 76);
    EXPECT_FALSE(window.hasOlder());
    EXPECT_EQ(source.counts, 1);
    EXPECT_EQ(source.pageReads, 1);
    EXPECT_EQ(source.keyReads, 75);
}

// Paging by key: history deleted meanwhile ends it cleanly, rows already
// shown (arrivals dated among the history) are stepped over, and a first
// row deleted from the store hands over to the next shown one.
TEST_F(Fixture, PagingByKeyFollowsTheStore) {
    source.store(1, 60);
    window.loadFirstPage();  // 48..60
    window.loadOlderPage();  // 35..60, counted
    source.stored.erase(source.stored.begin(), source.stored.begin() + 30);  // 1..30 gone
    EXPECT_EQ(window.loadOlderPage(), 4);  // 31..34
    EXPECT_FALSE(window.hasOlder());
    EXPECT_FALSE(window.isLoading());
    EXPECT_EQ(window.loadOlderPage(), 0);

    source.stored.clear();
    source.store(1, 80);
    window.loadFirstPage();  // 68..80
    window.loadOlderPage();  // 55..80
    // Fourteen arrivals stored right before the first shown row, shown at the bottom.
    std::vector<MessageInfo> early;
    for (int n = 101; n <= 114; ++n)
        early.push_back(message(n));
    source.stored.insert(source.stored.begin() + 54, early.begin(), early.end());
    window.appendStored(14);
    ASSERT_EQ(window.size(), 26 + 14);
    EXPECT_EQ(window.rows().back().mMessageID, "m114");
    EXPECT_EQ(window.loadOlderPage(), 13);
    EXPECT_EQ(window.row(0).mMessageID, "m42");

    // The first shown row deleted from the store: paging goes on from the
    // next shown one, loses nothing and counts nothing.
    std::erase_if(source.stored, [](const MessageInfo& m) { return m.mMessageID == "m42"; });
    const int counted = source.counts;
    EXPECT_EQ(window.loadOlderPage(), 13);
    EXPECT_EQ(window.row(0).mMessageID, "m29");
    while (window.hasOlder())
        ASSERT_GT(window.loadOlderPage(), 0);
    EXPECT_EQ(source.counts, counted);
    EXPECT_EQ(window.size(), 94);
    EXPECT_EQ(window.row(0).mMessageID, "m1");
}

// A window trimmed at the top while arrivals come keeps the newest rows;
// arrivals still come in once each, and paging up brings back every
// dropped row in order, once, whether the history was counted or not.
TEST_F(Fixture, TrimmedRowsComeBackByPagingAndArrivalsGoOn) {
    for (const bool counted : {false, true}) {
        SCOPED_TRACE(counted ? "history counted" : "history not counted");
        source.stored.clear();
        source.store(1, 100);
        window.loadFirstPage();  // 88..100
        if (counted)
            window.loadOlderPage();  // 75..100
        source.store(101, 400);
        for (int n = 101; n <= 400; n += 50)
            window.appendStored(50);
        ASSERT_EQ(window.rows().back().mMessageID, "m400");
        for (int i = 0; i < window.size(); ++i)
            window.setCachedHeight(i, std::stod(window.row(i).mMessageID->substr(1)));
        const int before = window.size();
        EXPECT_EQ(window.trimTop(40), before - 40);
        EXPECT_EQ(ids(window), range(361, 400));
        EXPECT_TRUE(window.hasOlder());
        // The heights kept stay with their rows.
        EXPECT_EQ(window.cachedHeight(0), 361);
        EXPECT_EQ(window.cachedHeight(39), 400);

        source.store(401, 405);
        EXPECT_EQ(window.appendStored(5).size(), 5u);
        source.store(406, 407);
        window.appendStored(1);  // announced fewer: the store is asked
        EXPECT_EQ(window.rows().back().mMessageID, "m407");

        while (window.hasOlder())
            ASSERT_GT(window.loadOlderPage(), 0);
        EXPECT_EQ(ids(window), range(1, 407));
        EXPECT_EQ(window.trimTop(window.size()), 0);
    }
}

}  // namespace
}  // namespace chatcore
