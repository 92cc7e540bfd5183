// Changes to a table's rows and sections: queued between beginUpdates() and
// endUpdates(), then applied to the cells on screen.
#include "platform/ui/TableView.h"

#include <algorithm>
#include <set>

namespace ui {

void TableView::insertRows(const std::vector<IndexPath>& paths, RowAnimation) {
    pending_.push_back({Update::InsertRows, paths, {}});
    if (updateDepth_ == 0)
        applyUpdates(std::move(pending_));
}

void TableView::deleteRows(const std::vector<IndexPath>& paths, RowAnimation) {
    pending_.push_back({Update::DeleteRows, paths, {}});
    if (updateDepth_ == 0)
        applyUpdates(std::move(pending_));
}

void TableView::reloadRows(const std::vector<IndexPath>& paths, RowAnimation) {
    pending_.push_back({Update::ReloadRows, paths, {}});
    if (updateDepth_ == 0)
        applyUpdates(std::move(pending_));
}

void TableView::insertSections(const std::vector<int>& sections, RowAnimation) {
    pending_.push_back({Update::InsertSections, {}, sections});
    if (updateDepth_ == 0)
        applyUpdates(std::move(pending_));
}

void TableView::deleteSections(const std::vector<int>& sections, RowAnimation) {
    pending_.push_back({Update::DeleteSections, {}, sections});
    if (updateDepth_ == 0)
        applyUpdates(std::move(pending_));
}

void TableView::reloadSections(const std::vector<int>& sections, RowAnimation) {
    pending_.push_back({Update::ReloadSections, {}, sections});
    if (updateDepth_ == 0)
        applyUpdates(std::move(pending_));
}

void TableView::beginUpdates() {
    ++updateDepth_;
}

void TableView::endUpdates() {
    if (updateDepth_ == 0)
        return;
    if (--updateDepth_ == 0)
        applyUpdates(std::move(pending_));
}

void TableView::applyUpdates(std::vector<Update> updates) {
    pending_.clear();
    if (!loaded_) {
        // Nothing shown yet: the next layout loads everything.
        return;
    }
    hideDeleteConfirmation();
    std::set<int> delSections, insSections, relSections;
    std::map<int, std::set<int>> delRows, insRows, relRows;
    for (const Update& u : updates) {
        switch (u.kind) {
            case Update::InsertRows:
                for (const IndexPath& p : u.rows)
                    insRows[p.section].insert(p.row);
                break;
            case Update::DeleteRows:
                for (const IndexPath& p : u.rows)
                    delRows[p.section].insert(p.row);
                break;
            case Update::ReloadRows:
                for (const IndexPath& p : u.rows)
                    relRows[p.section].insert(p.row);
                break;
            case Update::InsertSections:
                insSections.insert(u.sections.begin(), u.sections.end());
                break;
            case Update::DeleteSections:
                delSections.insert(u.sections.begin(), u.sections.end());
                break;
            case Update::ReloadSections:
                relSections.insert(u.sections.begin(), u.sections.end());
                break;
        }
    }

    // Check the changes against the data source; a mismatch reloads.
    const int oldCount = static_cast<int>(sections_.size());
    const int newCount = dataSource_ ? std::max(0, dataSource_->numberOfSections(*this)) : 0;
    auto fail = [this] { reloadData(); };
    if (newCount !=
        oldCount - static_cast<int>(delSections.size()) + static_cast<int>(insSections.size())) {
        return fail();
    }
    for (int s : delSections) {
        if (s < 0 || s >= oldCount)
            return fail();
    }
    for (int s : relSections) {
        if (s < 0 || s >= oldCount || delSections.count(s))
            return fail();
    }
    for (int s : insSections) {
        if (s < 0 || s >= newCount)
            return fail();
    }
    // Old section -> new section (-1: deleted).
    std::vector<int> sectionMap(static_cast<std::size_t>(oldCount), -1);
    {
        int next = 0;
        for (int s = 0; s < oldCount; ++s) {
            if (delSections.count(s))
                continue;
            while (insSections.count(next))
                ++next;
            sectionMap[static_cast<std::size_t>(s)] = next++;
        }
    }
    for (auto& [s, rows] : delRows) {
        if (s < 0 || s >= oldCount || delSections.count(s))
            return fail();
        for (int r : rows) {
            if (r < 0 || r >= sections_[static_cast<std::size_t>(s)].rows)
                return fail();
        }
    }
    for (auto& [s, rows] : relRows) {
        if (s < 0 || s >= oldCount || delSections.count(s))
            return fail();
        for (int r : rows) {
            if (r < 0 || r >= sections_[static_cast<std::size_t>(s)].rows)
                return fail();
        }
    }
    std::vector<int> newRows(static_cast<std::size_t>(newCount));
    for (int s = 0; s < newCount; ++s)
        newRows[static_cast<std::size_t>(s)] = std::max(0, dataSource_->numberOfRows(*this, s));
    for (auto& [s, rows] : insRows) {
        if (s < 0 || s >= newCount || insSections.count(s))
            return fail();
        for (int r : rows) {
            if (r < 0 || r >= newRows[static_cast<std::size_t>(s)])
                return fail();
        }
    }
    for (int s = 0; s < oldCount; ++s) {
        int t = sectionMap[static_cast<std::size_t>(s)];
        if (t < 0 || relSections.count(s))
            continue;
        int expected = sections_[static_cast<std::size_t>(s)].rows -
                       static_cast<int>(delRows[s].size()) + static_cast<int>(insRows[t].size());
        if (expected != newRows[static_cast<std::size_t>(t)])
            return fail();
    }

    // Where each old row goes (or nothing when it went or is reloaded).
    auto mapRow = [&](const IndexPath& p) -> std::optional<IndexPath> {
        if (p.section < 0 || p.section >= oldCount)
            return std::nullopt;
        int t = sectionMap[static_cast<std::size_t>(p.section)];
        if (t < 0 || relSections.count(p.section))
            return std::nullopt;
        const auto& del = delRows[p.section];
        if (del.count(p.row))
            return std::nullopt;
        int kept = p.row - static_cast<int>(std::distance(del.begin(), del.lower_bound(p.row)));
        // The kept-th new row that is not an insertion.
        const auto& ins = insRows[t];
        int row = kept;
        for (int i : ins) {
            if (i <= row) {
                ++row;
            } else {
                break;
            }
        }
        return IndexPath{t, row};
    };

    auto cells = std::move(visible_);
    visible_.clear();
    for (auto& [path, cell] : cells) {
        std::optional<IndexPath> to = mapRow(path);
        bool reloaded = relRows.count(path.section) && relRows[path.section].count(path.row);
        if (to && !reloaded) {
            visible_[*to] = cell;
        } else {
            enqueue(cell, path);
        }
    }
    if (selected_) {
        std::optional<IndexPath> to = mapRow(*selected_);
        bool reloaded =
            relRows.count(selected_->section) && relRows[selected_->section].count(selected_->row);
        selected_ = reloaded ? std::nullopt : to;
    }
    touched_.reset();
    for (auto& [s, v] : headers_)
        v->removeFromSuperview();
    for (auto& [s, v] : footers_)
        v->removeFromSuperview();
    headers_.clear();
    footers_.clear();
    computeGeometry();
    layoutCells();
}

}  // namespace ui
