#include "chat/screen/core/ChatRowWindow.h"

#include <algorithm>

#include "platform/ui/TableViewCell.h"

namespace chatcore {

namespace {

const std::string* idOf(const MessageInfo& row) {
    return row.mMessageID && !row.mMessageID->empty() ? &*row.mMessageID : nullptr;
}

// Clears a flag on every way out of a scope.
struct FlagGuard {
    bool& flag;
    explicit FlagGuard(bool& f) : flag(f) { flag = true; }
    ~FlagGuard() { flag = false; }
};

}  // namespace

ChatRowWindow::ChatRowWindow(ChatRowSource& source, DateLines dateLines, CellBuilder builder)
    : source_(source), dateLines_(std::move(dateLines)), builder_(std::move(builder)) {}

bool ChatRowWindow::isShown(const MessageInfo& row) const {
    const std::string* id = idOf(row);
    return id && shown_.count(*id) > 0;
}

void ChatRowWindow::remember(const MessageInfo& row) {
    if (const std::string* id = idOf(row))
        shown_.insert(*id);
}

ChatRowWindow::PageSpan ChatRowWindow::nextPage() {
    // Older than the first shown row: what was stored before the window
    // opened (arrivals since then are not history), and never more than
    // what is stored and not shown (rows deleted meanwhile). Opening does
    // not count the conversation (a long one costs a walk over its whole
    // index); the first older page does. An arrival not shown yet then
    // counts as history for this one read, which only repeats a shown row
    // that the page skips; the page's offset makes the count exact again.
    const int stored = source_.count();
    history_ = std::max(0, std::min(history_.value_or(stored), stored - size()));
    const int remaining = *history_;
    PageSpan span;
    hasOlder_ = remaining > kPageSize;
    span.count = hasOlder_ ? kPageSize : std::max(remaining, 0);
    span.start = std::max(remaining - span.count, 0);
    return span;
}

void ChatRowWindow::loadFirstPage() {
    rows_.clear();
    cells_.clear();
    built_ = 0;
    shown_.clear();
    loading_ = false;
    // The newest rows read from the newest end over the index, one more
    // than a page to learn whether anything older is left.
    auto newest = source_.newest(kPageSize + 1);
    hasOlder_ = static_cast<int>(newest.size()) > kPageSize;
    history_ = hasOlder_ ? std::nullopt : std::optional<int>(0);
    if (hasOlder_)
        newest.erase(newest.begin());
    std::vector<MessageInfo> page;
    for (auto& row : newest) {
        if (isShown(row))
            continue;
        remember(row);
        page.push_back(std::move(row));
    }
    if (dateLines_)
        dateLines_(page, nullptr);
    rows_.assign(std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
    cells_.assign(rows_.size(), nullptr);
    heights_.assign(rows_.size(), -1);
}

std::optional<std::vector<MessageInfo>> ChatRowWindow::olderByKey() {
    // Once the window has paged, the history is counted and every further
    // page is the rows stored right before the first shown one, read by
    // that row's key: counting the conversation and skipping its older rows
    // by position would walk the whole history on every page. A first row
    // deleted from the store meanwhile hands over to the next shown one that
    // is still stored. The first older page, or a window without a stored
    // row near its top, go by count.
    if (!history_ || *history_ <= 0)
        return std::nullopt;
    std::optional<std::vector<MessageInfo>> older;
    std::string anchor;
    for (std::size_t i = 0; i < rows_.size() && i < kPageSize && !older; ++i) {
        if (const std::string* id = idOf(rows_[i])) {
            anchor = *id;
            older = source_.before(anchor, kPageSize + 1);
        }
    }
    if (!older)
        return std::nullopt;
    for (;; older = source_.before(anchor, kPageSize + 1)) {
        if (!older)
            return std::nullopt;
        // The oldest row read, one more than a page, only says whether
        // anything is left.
        hasOlder_ = static_cast<int>(older->size()) > kPageSize;
        std::optional<MessageInfo> probe;
        if (hasOlder_) {
            probe = std::move(older->front());
            older->erase(older->begin());
        }
        // Rows shown already (arrivals dated among the history) are no
        // history; they are stepped over, so a page brings something while
        // anything is left: the next read goes on from the oldest row read
        // when it is shown too, else from the oldest of the page.
        const auto fresh = static_cast<int>(std::count_if(
            older->begin(), older->end(), [&](const MessageInfo& row) { return !isShown(row); }));
        history_ = hasOlder_ ? std::max(*history_ - fresh, 1) : 0;
        if (fresh > 0 || !hasOlder_)
            return older;
        const MessageInfo& from = isShown(*probe) ? *probe : older->front();
        if (!idOf(from))
            return older;
        anchor = *idOf(from);
    }
}

int ChatRowWindow::loadOlderPage() {
    if (loading_)
        return 0;
    FlagGuard guard(loading_);
    auto read = olderByKey();
    if (!read) {
        const PageSpan span = nextPage();
        if (span.count <= 0)
            return 0;
        history_ = span.start;
        read = source_.page(span.count, span.start);
    }
    std::vector<MessageInfo> page;
    for (auto& row : *read) {
        if (isShown(row))
            continue;
        remember(row);
        page.push_back(std::move(row));
    }
    if (page.empty())
        return 0;
    const int added = static_cast<int>(page.size());
    // A row's date line depends on the row above it only: the new rows and
    // the former first row are all that can change.
    bool firstChanged = false;
    if (dateLines_) {
        const bool hadRows = !rows_.empty();
        const bool hadDateLine = hadRows && rows_.front().isShowMsgDate;
        if (hadRows)
            page.push_back(std::move(rows_.front()));
        dateLines_(page, nullptr);
        if (hadRows) {
            firstChanged = page.back().isShowMsgDate != hadDateLine;
            rows_.front() = std::move(page.back());
            page.pop_back();
        }
    }
    rows_.insert(rows_.begin(), std::make_move_iterator(page.begin()),
                 std::make_move_iterator(page.end()));
    // The former first row may have lost its date line: only then is its
    // cell built again.
    if (firstChanged && !cells_.empty()) {
        cells_.front() = nullptr;
        heights_.front() = -1;
    }
    cells_.insert(cells_.begin(), static_cast<std::size_t>(added), nullptr);
    heights_.insert(heights_.begin(), static_cast<std::size_t>(added), -1);
    return added;
}

int ChatRowWindow::trimTop(int keep) {
    keep = std::max(keep, kPageSize);
    const int drop = size() - keep;
    if (drop <= 0 || loading_)
        return 0;
    const auto end = rows_.begin() + drop;
    for (auto it = rows_.begin(); it != end; ++it) {
        if (const std::string* id = idOf(*it))
            shown_.erase(*id);
    }
    rows_.erase(rows_.begin(), end);
    cells_.erase(cells_.begin(), cells_.begin() + drop);
    heights_.erase(heights_.begin(), heights_.begin() + drop);
    built_ = static_cast<int>(std::count_if(cells_.begin(), cells_.end(),
                                            [](const auto& cell) { return cell != nullptr; }));
    // The window still holds the newest rows in store order, so paging by
    // count stays right while the history is uncounted; once counted, the
    // dropped rows join it. The first row keeps its date line until the
    // page above it comes back.
    if (history_)
        *history_ += drop;
    hasOlder_ = true;
    return drop;
}

std::vector<int> ChatRowWindow::appendStored(int expected) {
    std::vector<int> added;
    // Stored since the window opened and not shown yet: every one of them
    // is taken, whatever the notice announced and wherever its date sorts.
    if (expected < 1)
        expected = 1;
    // The usual case, without counting the conversation: the announced rows
    // directly follow the last shown one.
    if (!rows_.empty() && idOf(rows_.back())) {
        auto window = source_.newest(expected + 1);
        const std::string& lastId = *idOf(rows_.back());
        const bool metLast = std::any_of(window.begin(), window.end(), [&](const MessageInfo& row) {
            const std::string* id = idOf(row);
            return id && *id == lastId;
        });
        const auto unseen = std::count_if(window.begin(), window.end(),
                                          [&](const MessageInfo& row) { return !isShown(row); });
        if (metLast && unseen == expected) {
            std::vector<MessageInfo> fresh;
            for (auto& row : window) {
                if (!isShown(row)) {
                    remember(row);
                    fresh.push_back(std::move(row));
                }
            }
            appendRows(fresh, added);
            return added;
        }
    }
    if (!history_ && !rows_.empty() && idOf(rows_.front()))
        return appendAfterFirstRow(added);
    // Otherwise the store says how many are missing (stored since the
    // window opened and not shown). The engine keeps storing while the
    // window reads, so the reads may hold more arrivals than were counted:
    // those are taken too, never traded for older ones.
    const int history = history_.value_or(0);
    const int missing = source_.count() - history - size();
    if (missing <= 0)
        return added;
    if (rows_.empty())
        return appendAfterHistory(history, added);
    int want = missing + 1;
    std::vector<MessageInfo> newest;
    std::ptrdiff_t last = -1;
    for (;;) {
        newest = source_.newest(want);
        // The newest shown row in store order (the last shown one, unless
        // it was deleted meanwhile).
        last = -1;
        for (std::size_t i = newest.size(); i-- > 0;) {
            if (isShown(newest[i])) {
                last = static_cast<std::ptrdiff_t>(i);
                break;
            }
        }
        const bool exhausted = static_cast<int>(newest.size()) < want;
        const int unseen = static_cast<int>(std::count_if(
            newest.begin(), newest.end(), [&](const MessageInfo& row) { return !isShown(row); }));
        // Usually the first read reaches the last shown row and holds them
        // all; arrivals stored meanwhile or dated before the newest shown
        // rows need a wider one.
        if (exhausted || (last >= 0 && unseen >= missing))
            break;
        want *= 2;
    }
    // Every row after the newest shown one is an arrival. Rows not shown
    // before it are history, left to paging, except the newest of them
    // when the count says arrivals sorted in among the shown rows (or
    // when nothing shown is stored any more).
    std::vector<MessageInfo> fresh;
    const auto after = last >= 0 ? static_cast<std::size_t>(last + 1) : newest.size();
    int before = missing;
    for (std::size_t i = after; i < newest.size(); ++i)
        before -= isShown(newest[i]) ? 0 : 1;
    for (std::size_t i = after; i-- > 0 && before > 0;) {
        if (!isShown(newest[i])) {
            fresh.push_back(std::move(newest[i]));
            --before;
        }
    }
    std::reverse(fresh.begin(), fresh.end());
    for (std::size_t i = after; i < newest.size(); ++i) {
        if (!isShown(newest[i]))
            fresh.push_back(std::move(newest[i]));
    }
    for (const auto& row : fresh)
        remember(row);
    appendRows(fresh, added);
    return added;
}

std::vector<int> ChatRowWindow::appendAfterHistory(int history, std::vector<int>& added) {
    // Nothing shown to anchor on: everything stored after the history is
    // an arrival, however many came since the count.
    std::vector<MessageInfo> fresh;
    for (int want = 64;; want *= 2) {
        fresh = source_.page(want, history);
        if (static_cast<int>(fresh.size()) < want || want > (1 << 24))
            break;
    }
    std::erase_if(fresh, [&](const MessageInfo& row) { return isShown(row); });
    for (const auto& row : fresh)
        remember(row);
    appendRows(fresh, added);
    return added;
}

std::vector<int> ChatRowWindow::appendAfterFirstRow(std::vector<int>& added) {
    // The window has not paged: it holds the newest rows since it opened,
    // so every stored row after its first one that it does not show
    // arrived since. Reads widen until they reach that first row.
    const std::string firstId = *idOf(rows_.front());
    int want = size() + 1;
    std::vector<MessageInfo> newest;
    std::ptrdiff_t first = -1;
    for (;;) {
        newest = source_.newest(want);
        for (std::size_t i = 0; i < newest.size(); ++i) {
            const std::string* id = idOf(newest[i]);
            if (id && *id == firstId) {
                first = static_cast<std::ptrdiff_t>(i);
                break;
            }
        }
        if (first >= 0 || static_cast<int>(newest.size()) < want)
            break;
        want *= 2;
    }
    std::vector<MessageInfo> fresh;
    for (std::size_t i = static_cast<std::size_t>(first + 1); i < newest.size(); ++i) {
        if (!isShown(newest[i])) {
            remember(newest[i]);
            fresh.push_back(std::move(newest[i]));
        }
    }
    appendRows(fresh, added);
    return added;
}

void ChatRowWindow::appendRows(std::vector<MessageInfo>& fresh, std::vector<int>& added) {
    if (fresh.empty())
        return;
    if (dateLines_)
        dateLines_(fresh, rows_.empty() ? nullptr : &rows_.back());
    for (auto& row : fresh) {
        added.push_back(size());
        rows_.push_back(std::move(row));
        cells_.push_back(nullptr);
        heights_.push_back(-1);
    }
}

std::optional<int> ChatRowWindow::indexOf(const std::string& messageId) const {
    if (messageId.empty() || shown_.count(messageId) == 0)
        return std::nullopt;
    // Live changes concern the newest rows: search from the end.
    for (int i = size() - 1; i >= 0; --i) {
        const std::string* id = idOf(rows_[static_cast<std::size_t>(i)]);
        if (id && *id == messageId)
            return i;
    }
    return std::nullopt;
}

std::optional<int> ChatRowWindow::changeStatus(const std::string& messageId,
                                               const std::string& status) {
    const auto index = indexOf(messageId);
    if (index)
        rows_[static_cast<std::size_t>(*index)].mMessageStatus = status;
    return index;
}

std::optional<ChatRowWindow::Move> ChatRowWindow::changeDate(const std::string& messageId,
                                                             const std::string& date) {
    const auto index = indexOf(messageId);
    if (!index)
        return std::nullopt;
    Move move{*index, *index};
    auto& moved = rows_[static_cast<std::size_t>(move.from)];
    if (moved.mDate == date)
        return move;
    moved.mDate = date;
    // Dates are "yyyy-MM-dd HH:mm:ss" texts: they compare as the times do.
    // Rows of the same second stay as they are.
    auto dateAt = [this](int i) { return rows_[static_cast<std::size_t>(i)].mDate.value_or(""); };
    while (move.to + 1 < size() && dateAt(move.to + 1) < date)
        ++move.to;
    while (move.to == move.from && move.to > 0 && dateAt(move.to - 1) > date)
        --move.to;
    if (move.to != move.from) {
        auto shift = [&](auto& list) {
            const auto from = list.begin() + move.from;
            const auto to = list.begin() + move.to;
            if (move.to > move.from)
                std::rotate(from, from + 1, to + 1);
            else
                std::rotate(to, from, from + 1);
        };
        shift(rows_);
        shift(cells_);
        shift(heights_);
    }
    // A date line depends on the row above: the moved row, the one under
    // it now and the one that was under it before.
    std::vector<int> touched{move.to, move.to + 1};
    if (move.to != move.from)
        touched.push_back(move.to > move.from ? move.from : move.from + 1);
    for (const int i : touched) {
        if (i < 0 || i >= size())
            continue;
        auto& row = rows_[static_cast<std::size_t>(i)];
        const bool hadDateLine = row.isShowMsgDate;
        if (dateLines_) {
            std::vector<MessageInfo> one{row};
            dateLines_(one, i > 0 ? &rows_[static_cast<std::size_t>(i) - 1] : nullptr);
            row = std::move(one.front());
        }
        // The moved row's date line, when it has one, tells the new time.
        if (row.isShowMsgDate != hadDateLine || (i == move.to && row.isShowMsgDate))
            invalidateCell(i);
    }
    return move;
}

MessageInfo ChatRowWindow::wholeRow(int index) const {
    MessageInfo whole = row(index);
    if (!whole.mMessageCut || !whole.mMessageID)
        return whole;
    if (auto stored = source_.byId(*whole.mMessageID)) {
        whole.mMessage = std::move(stored->mMessage);
        whole.mMessageCut = false;
    }
    return whole;
}

std::optional<int> ChatRowWindow::reloadById(const std::string& messageId, bool rebuild) {
    const auto index = indexOf(messageId);
    if (!index)
        return index;
    const auto i = static_cast<std::size_t>(*index);
    auto stored = source_.byId(messageId);
    rows_[i] = stored ? std::move(*stored) : MessageInfo();
    rows_[i].mMessageID = messageId;  // keeps the row findable even when the message is gone
    if (dateLines_) {
        std::vector<MessageInfo> one{rows_[i]};
        dateLines_(one, i > 0 ? &rows_[i - 1] : nullptr);
        rows_[i] = std::move(one.front());
    }
    if (rebuild) {
        cells_[i] = nullptr;
        heights_[i] = -1;
    }
    return index;
}

std::optional<int> ChatRowWindow::removeById(const std::string& messageId) {
    const auto index = indexOf(messageId);
    if (!index)
        return index;
    rows_.erase(rows_.begin() + *index);
    cells_.erase(cells_.begin() + *index);
    heights_.erase(heights_.begin() + *index);
    shown_.erase(messageId);
    return index;
}

void ChatRowWindow::clear() {
    rows_.clear();
    cells_.clear();
    built_ = 0;
    heights_.clear();
    shown_.clear();
    hasOlder_ = false;
}

std::shared_ptr<ui::TableViewCell> ChatRowWindow::cellAt(int index) {
    if (index < 0 || index >= size())
        return nullptr;
    auto& cell = cells_[static_cast<std::size_t>(index)];
    if (!cell && builder_) {
        cell = builder_(rows_[static_cast<std::size_t>(index)], index);
        if (cell && ++built_ > kMaxBuiltCells)
            dropCellsAwayFrom(index);
    }
    return cell;
}

void ChatRowWindow::dropCellsAwayFrom(int index) {
    // The table asks for the rows on screen, which lie together: cells of
    // rows far from the one just asked for are off screen and go, so a
    // long history holds cells for about a screenful, not for every row
    // ever shown. A row that comes back builds its own cell again.
    // Wider than any screenful of rows, so a row on screen keeps its cell.
    constexpr int kKeep = kMaxBuiltCells / 3;
    built_ = 0;
    for (int i = 0; i < size(); ++i) {
        auto& cell = cells_[static_cast<std::size_t>(i)];
        if (!cell)
            continue;
        if (i < index - kKeep || i > index + kKeep)
            cell = nullptr;
        else
            ++built_;
    }
}

std::shared_ptr<ui::TableViewCell> ChatRowWindow::builtCellAt(int index) const {
    if (index < 0 || index >= size())
        return nullptr;
    return cells_[static_cast<std::size_t>(index)];
}

void ChatRowWindow::invalidateCell(int index) {
    if (index >= 0 && index < size()) {
        cells_[static_cast<std::size_t>(index)] = nullptr;
        heights_[static_cast<std::size_t>(index)] = -1;
    }
}

void ChatRowWindow::invalidateAllCells() {
    std::fill(cells_.begin(), cells_.end(), nullptr);
    built_ = 0;
    std::fill(heights_.begin(), heights_.end(), -1);
}

std::optional<double> ChatRowWindow::cachedHeight(int index) const {
    if (index < 0 || index >= size() || heights_[static_cast<std::size_t>(index)] < 0)
        return std::nullopt;
    return heights_[static_cast<std::size_t>(index)];
}

void ChatRowWindow::setCachedHeight(int index, double height) {
    if (index >= 0 && index < size())
        heights_[static_cast<std::size_t>(index)] = std::max(height, 0.0);
}

}  // namespace chatcore
