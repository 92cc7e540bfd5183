#pragma once
// The rows a chat shows: a window over the stored messages of one
// conversation that starts with the newest page, grows at the top a page at
// a time and at the bottom as messages are stored. Each row keeps its record,
// its height as a number and, while it is on or near the screen, its own
// cell: cells are never shared between rows, and the cells of rows far off
// screen are dropped, so memory follows the records, not the rows shown;
// while the reader follows the newest, the records far above go too.
//
// Rows are matched by message id. A message id is never shown twice, and an
// append takes exactly the stored messages not yet shown, so a message
// stored between two notices is never lost from view.

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "chat/screen/core/ChatRowSource.h"
#include "store/messages/MessageInfo.h"

namespace ui {
class TableViewCell;
}

namespace chatcore {

class ChatRowWindow {
  public:
    static constexpr int kPageSize = 13;
    // Rows with a built cell before those far from the rows in use go.
    static constexpr int kMaxBuiltCells = 64;
    // A window grown past this many rows while its reader follows the
    // newest drops its oldest down to kKeptRows: a chat left open for days
    // holds its newest rows, and the rest is paged in again on the way up.
    static constexpr int kMaxRows = 400;
    static constexpr int kKeptRows = 200;

    // Sets the date line of each row of `rows`, given the row shown above
    // the first of them (null: none).
    using DateLines = std::function<void(std::vector<MessageInfo>& rows, const MessageInfo* above)>;
    // Builds the cell of a row.
    using CellBuilder =
        std::function<std::shared_ptr<ui::TableViewCell>(const MessageInfo& row, int index)>;

    ChatRowWindow(ChatRowSource& source, DateLines dateLines, CellBuilder builder);

    // Where the rows come from: every stored row of the conversation as this
    // screen shows it.
    ChatRowSource& source() { return source_; }

    // --- Paging ---
    // The newest page; every cell a placeholder. Clears the loading flag.
    void loadFirstPage();
    // Adds the next older page at the top and returns how many rows it
    // added (0 when nothing older is left or every row was already shown).
    // The loading flag is set while it runs and cleared on every exit.
    int loadOlderPage();
    // More stored history than shown: the loading header is due.
    bool hasOlder() const { return hasOlder_; }
    bool isLoading() const { return loading_; }
    // Drops the oldest rows, with their cells and heights, so that `keep`
    // remain; they are history again, paged in like any other. Returns how
    // many went.
    int trimTop(int keep);

    // --- Live rows ---
    // Appends every message stored since the window opened that is not
    // shown yet, in store order, however many a notice announced
    // (`expected`); returns the new row indexes.
    std::vector<int> appendStored(int expected = 1);

    // --- Single rows, by message id ---
    std::optional<int> indexOf(const std::string& messageId) const;
    // Writes the new status into the row's record (the cell is redrawn by
    // the caller); the row index, or nothing when no row shows the id.
    std::optional<int> changeStatus(const std::string& messageId, const std::string& status);
    // The message took another date (the server's time of its sending, a
    // resend's later than the rows sent meanwhile): the record follows and
    // the row moves to where that date puts it among the rows shown, as the
    // store orders them; the date lines around its old and new place are
    // worked out again and the cells they change are dropped. Its old and
    // new index, or nothing when no row shows the id.
    struct Move {
        int from = 0;
        int to = 0;
    };
    std::optional<Move> changeDate(const std::string& messageId, const std::string& date);
    // Replaces the record by the stored copy and recomputes its date line;
    // `rebuild` drops its cell so it is built again.
    std::optional<int> reloadById(const std::string& messageId, bool rebuild = true);
    // Removes the row; the date lines of the others stay.
    std::optional<int> removeById(const std::string& messageId);
    // Drops every row (the conversation was cleared).
    void clear();

    // --- Cells ---
    // The row's cell, built on first use.
    std::shared_ptr<ui::TableViewCell> cellAt(int index);
    // The row's cell when it has been built.
    std::shared_ptr<ui::TableViewCell> builtCellAt(int index) const;
    void invalidateCell(int index);
    void invalidateAllCells();

    // The row's height as last computed (with its cell, it goes when the
    // row changes); nothing before the first computation.
    std::optional<double> cachedHeight(int index) const;
    void setCachedHeight(int index, double height);

    int size() const { return static_cast<int>(rows_.size()); }
    // A deque: an older page goes in front without moving the rows shown.
    const std::deque<MessageInfo>& rows() const { return rows_; }
    const MessageInfo& row(int index) const { return rows_.at(static_cast<std::size_t>(index)); }
    // The row with the whole of its text: what is copied, forwarded, kept,
    // sent again or read in full. A row whose page cut its text reads it
    // again; the row kept for the screen stays as it is.
    MessageInfo wholeRow(int index) const;

  private:
    // Size and offset of the next older page (the screen pages from the
    // newest end backwards).
    struct PageSpan {
        int count = 0;
        int start = 0;
    };
    PageSpan nextPage();
    // The next older page read by key, or nothing when it goes by count.
    std::optional<std::vector<MessageInfo>> olderByKey();
    void dropCellsAwayFrom(int index);
    // Puts new rows (already remembered) at the bottom with their date lines.
    void appendRows(std::vector<MessageInfo>& fresh, std::vector<int>& added);
    // Arrivals while the window still shows only what it opened with.
    std::vector<int> appendAfterFirstRow(std::vector<int>& added);
    std::vector<int> appendAfterHistory(int history, std::vector<int>& added);
    bool isShown(const MessageInfo& row) const;
    void remember(const MessageInfo& row);

    ChatRowSource& source_;
    DateLines dateLines_;
    CellBuilder builder_;
    std::deque<MessageInfo> rows_;
    std::vector<std::shared_ptr<ui::TableViewCell>> cells_;
    // Cells built since the last trim (an upper bound of those held).
    int built_ = 0;
    // Heights by row; negative: not computed.
    std::vector<double> heights_;
    std::unordered_set<std::string> shown_;
    bool hasOlder_ = false;
    // Stored rows older than the first shown one, not shown yet; unknown
    // until the first older page (opening does not count the conversation).
    std::optional<int> history_;
    bool loading_ = false;
};

}  // namespace chatcore
