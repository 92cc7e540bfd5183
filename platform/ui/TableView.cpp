#include "platform/ui/TableView.h"

#include <algorithm>
#include <set>

#include "platform/ui/Label.h"
#include "platform/ui/ToolkitStrings.h"

namespace ui {

namespace {

constexpr double kAutomatic = -1;
constexpr double kPlainTitleHeaderHeight = 22;
constexpr double kGroupedTitleHeaderHeight = 38;
constexpr double kGroupedGap = 10;
constexpr std::size_t kPoolLimit = 32;
constexpr double kEditingControlWidth = 38;

}  // namespace

TableView::TableView(const Rect& frame, Style style)
    : ScrollView(frame), style_(style), headerHeight_(kAutomatic), footerHeight_(kAutomatic) {
    setAlwaysBounceVertical(true);
    setBackgroundColor(style == Style::Plain ? Color::white() : Color::rgb255(239, 239, 244));
    swipe_ = std::make_shared<SwipeGestureRecognizer>();
    swipe_->setDirection(SwipeGestureRecognizer::Direction::Left);
    swipe_->addAction([this](GestureRecognizer& g) {
        if (g.state() != GestureState::Ended)
            return;
        if (auto path = indexPathForRowAtPoint(g.locationInView(this))) {
            showDeleteConfirmation(*path);
        }
    });
    addGestureRecognizer(swipe_);
}

TableView::~TableView() = default;

void TableView::setDataSource(TableViewDataSource* dataSource) {
    dataSource_ = dataSource;
    loaded_ = false;
    setNeedsLayout();
}

void TableView::setDelegate(TableViewDelegate* delegate) {
    delegate_ = delegate;
    ScrollView::setDelegate(delegate);
    loaded_ = false;
    setNeedsLayout();
}

// --- Geometry settings ---

void TableView::setRowHeight(double height) {
    rowHeight_ = height;
    if (loaded_)
        reloadData();
}

void TableView::setSectionHeaderHeight(double height) {
    headerHeight_ = height;
    if (loaded_)
        reloadData();
}

void TableView::setSectionFooterHeight(double height) {
    footerHeight_ = height;
    if (loaded_)
        reloadData();
}

void TableView::setTableHeaderView(std::shared_ptr<View> view) {
    if (tableHeader_)
        tableHeader_->removeFromSuperview();
    tableHeader_ = std::move(view);
    if (tableHeader_)
        addSubview(tableHeader_);
    if (loaded_) {
        computeGeometry();
        layoutCells();
    }
}

void TableView::setTableFooterView(std::shared_ptr<View> view) {
    if (tableFooter_)
        tableFooter_->removeFromSuperview();
    tableFooter_ = std::move(view);
    if (tableFooter_)
        addSubview(tableFooter_);
    if (loaded_) {
        computeGeometry();
        layoutCells();
    }
}

void TableView::setBackgroundView(std::shared_ptr<View> view) {
    if (backgroundView_)
        backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(view);
    if (backgroundView_)
        insertSubview(backgroundView_, 0);
    setNeedsLayout();
}

void TableView::setSeparatorStyle(SeparatorStyle style) {
    separatorStyle_ = style;
    setNeedsLayout();
}

void TableView::setSeparatorColor(const Color& color) {
    separatorColor_ = color;
    setNeedsLayout();
}

void TableView::setSeparatorInset(const EdgeInsets& inset) {
    separatorInset_ = inset;
    setNeedsLayout();
}

// --- Data ---

double TableView::headerHeightFor(int section) {
    if (delegate_) {
        double h = delegate_->heightForHeader(*this, section);
        if (h >= 0)
            return h;
    }
    if (headerHeight_ >= 0)
        return headerHeight_;
    bool titled = dataSource_ && !dataSource_->titleForHeader(*this, section).empty();
    if (style_ == Style::Plain)
        return titled ? kPlainTitleHeaderHeight : 0;
    return titled ? kGroupedTitleHeaderHeight : kGroupedGap;
}

double TableView::footerHeightFor(int section) {
    if (delegate_) {
        double h = delegate_->heightForFooter(*this, section);
        if (h >= 0)
            return h;
    }
    if (footerHeight_ >= 0)
        return footerHeight_;
    bool titled = dataSource_ && !dataSource_->titleForFooter(*this, section).empty();
    if (style_ == Style::Plain)
        return titled ? kPlainTitleHeaderHeight : 0;
    return titled ? kGroupedTitleHeaderHeight : kGroupedGap;
}

void TableView::computeGeometry() {
    sections_.clear();
    int count = dataSource_ ? std::max(0, dataSource_->numberOfSections(*this)) : 0;
    double y = tableHeader_ ? tableHeader_->frame().height() : 0;
    sectionsTop_ = y;
    sections_.reserve(static_cast<std::size_t>(count));
    for (int s = 0; s < count; ++s) {
        Section sec;
        sec.rows = std::max(0, dataSource_->numberOfRows(*this, s));
        sec.top = y;
        sec.header = headerHeightFor(s);
        y += sec.header;
        sec.rowTops.reserve(static_cast<std::size_t>(sec.rows) + 1);
        for (int r = 0; r < sec.rows; ++r) {
            sec.rowTops.push_back(y);
            double h = delegate_ ? delegate_->heightForRow(*this, {s, r}) : kAutomatic;
            y += h >= 0 ? h : rowHeight_;
        }
        sec.rowTops.push_back(y);
        sec.footer = footerHeightFor(s);
        y += sec.footer;
        sections_.push_back(std::move(sec));
    }
    if (tableFooter_)
        y += tableFooter_->frame().height();
    contentHeight_ = y;
    setContentSize({bounds().width(), contentHeight_});
    if (!isDragging() && !isDecelerating()) {
        Point o = contentOffset();
        Point hi = maximumContentOffset();
        if (o.y > hi.y)
            setContentOffset({o.x, hi.y});
    }
}

void TableView::reloadData() {
    if (inLayout_) {
        // Asked from inside a data source call: do it once that is over.
        loaded_ = false;
        setNeedsLayout();
        return;
    }
    hideDeleteConfirmation();
    loaded_ = true;
    auto cells = std::move(visible_);
    visible_.clear();
    for (auto& [path, cell] : cells)
        enqueue(cell, path);
    for (auto& [s, v] : headers_)
        v->removeFromSuperview();
    for (auto& [s, v] : footers_)
        v->removeFromSuperview();
    headers_.clear();
    footers_.clear();
    selected_.reset();
    touched_.reset();
    computeGeometry();
    layoutCells();
}

int TableView::numberOfRows(int section) const {
    if (section < 0 || section >= static_cast<int>(sections_.size()))
        return 0;
    return sections_[static_cast<std::size_t>(section)].rows;
}

// --- Cells ---

std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& identifier) {
    auto it = pool_.find(identifier);
    if (it == pool_.end() || it->second.empty())
        return nullptr;
    std::shared_ptr<TableViewCell> cell = std::move(it->second.back());
    it->second.pop_back();
    cell->prepareForReuse();
    return cell;
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& identifier,
                                                              const IndexPath&) {
    if (auto cell = dequeueReusableCell(identifier))
        return cell;
    auto it = factories_.find(identifier);
    if (it == factories_.end() || !it->second)
        return nullptr;
    return it->second();
}

void TableView::registerCellFactory(const std::string& identifier,
                                    std::function<std::shared_ptr<TableViewCell>()> factory) {
    factories_[identifier] = std::move(factory);
}

void TableView::enqueue(std::shared_ptr<TableViewCell> cell, const IndexPath& path) {
    cell->removeFromSuperview();
    if (delegate_)
        delegate_->didEndDisplayingCell(*this, *cell, path);
    if (cell->reuseIdentifier().empty())
        return;
    auto& list = pool_[cell->reuseIdentifier()];
    if (list.size() < kPoolLimit)
        list.push_back(std::move(cell));
}

TableViewCell* TableView::cellForRow(const IndexPath& path) {
    layoutIfNeeded();
    auto it = visible_.find(path);
    return it == visible_.end() ? nullptr : it->second.get();
}

std::vector<TableViewCell*> TableView::visibleCells() {
    layoutIfNeeded();
    std::vector<TableViewCell*> out;
    for (auto& [p, c] : visible_)
        out.push_back(c.get());
    return out;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() {
    layoutIfNeeded();
    std::vector<IndexPath> out;
    for (auto& [p, c] : visible_)
        out.push_back(p);
    return out;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell* cell) const {
    for (auto& [p, c] : visible_) {
        if (c.get() == cell)
            return p;
    }
    return std::nullopt;
}

View* TableView::headerView(int section) const {
    auto it = headers_.find(section);
    return it == headers_.end() ? nullptr : it->second.get();
}

// --- Places ---

Rect TableView::rectForRow(const IndexPath& p) const {
    if (p.section < 0 || p.section >= static_cast<int>(sections_.size()))
        return {};
    const Section& s = sections_[static_cast<std::size_t>(p.section)];
    if (p.row < 0 || p.row >= s.rows)
        return {};
    double top = s.rowTops[static_cast<std::size_t>(p.row)];
    return {0, top, bounds().width(), s.rowTops[static_cast<std::size_t>(p.row) + 1] - top};
}

Rect TableView::rectForSection(int section) const {
    if (section < 0 || section >= static_cast<int>(sections_.size()))
        return {};
    const Section& s = sections_[static_cast<std::size_t>(section)];
    return {0, s.top, bounds().width(), s.rowTops.back() + s.footer - s.top};
}

Rect TableView::rectForHeader(int section) const {
    if (section < 0 || section >= static_cast<int>(sections_.size()))
        return {};
    const Section& s = sections_[static_cast<std::size_t>(section)];
    return {0, s.top, bounds().width(), s.header};
}

Rect TableView::rectForFooter(int section) const {
    if (section < 0 || section >= static_cast<int>(sections_.size()))
        return {};
    const Section& s = sections_[static_cast<std::size_t>(section)];
    return {0, s.rowTops.back(), bounds().width(), s.footer};
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point p) const {
    if (p.x < 0 || p.x >= bounds().width())
        return std::nullopt;
    // The last section starting at or above the point.
    auto it = std::upper_bound(sections_.begin(), sections_.end(), p.y,
                               [](double y, const Section& s) { return y < s.top; });
    if (it == sections_.begin())
        return std::nullopt;
    --it;
    const Section& s = *it;
    if (s.rows == 0 || p.y < s.rowTops.front() || p.y >= s.rowTops.back())
        return std::nullopt;
    auto r = std::upper_bound(s.rowTops.begin(), s.rowTops.end(), p.y);
    int row = static_cast<int>(r - s.rowTops.begin()) - 1;
    return IndexPath{static_cast<int>(it - sections_.begin()), row};
}

std::vector<IndexPath> TableView::indexPathsForRowsInRect(const Rect& rect) const {
    std::vector<IndexPath> out;
    double y0 = rect.minY();
    double y1 = rect.maxY();
    for (std::size_t si = 0; si < sections_.size(); ++si) {
        const Section& s = sections_[si];
        if (s.rows == 0)
            continue;
        if (s.rowTops.back() <= y0)
            continue;
        if (s.rowTops.front() >= y1)
            break;
        // First row ending after y0, up to the last starting before y1.
        auto first = std::upper_bound(s.rowTops.begin(), s.rowTops.end() - 1, y0);
        int r0 = std::max(0, static_cast<int>(first - s.rowTops.begin()) - 1);
        for (int r = r0; r < s.rows && s.rowTops[static_cast<std::size_t>(r)] < y1; ++r) {
            if (s.rowTops[static_cast<std::size_t>(r) + 1] > y0 &&
                s.rowTops[static_cast<std::size_t>(r) + 1] >
                    s.rowTops[static_cast<std::size_t>(r)]) {
                out.push_back({static_cast<int>(si), r});
            }
        }
    }
    return out;
}

void TableView::scrollToRow(const IndexPath& path, TableViewScrollPosition position,
                            bool animated) {
    layoutIfNeeded();
    Rect r = rectForRow(path);
    if (r.isEmpty() && !(path.row == 0 && numberOfRows(path.section) > 0))
        return;
    double h = bounds().height();
    Point o = contentOffset();
    double y = o.y;
    switch (position) {
        case TableViewScrollPosition::Top:
            y = r.minY() - contentInset().top;
            break;
        case TableViewScrollPosition::Middle:
            y = r.midY() - h / 2;
            break;
        case TableViewScrollPosition::Bottom:
            y = r.maxY() - h + contentInset().bottom;
            break;
        case TableViewScrollPosition::None:
            if (r.minY() < o.y + contentInset().top) {
                y = r.minY() - contentInset().top;
            } else if (r.maxY() > o.y + h - contentInset().bottom) {
                y = r.maxY() - h + contentInset().bottom;
            }
            break;
    }
    y = std::clamp(y, minimumContentOffset().y, maximumContentOffset().y);
    setContentOffset({o.x, y}, animated);
}

// --- Layout ---

std::shared_ptr<View> TableView::makeHeaderFooter(int section, bool header) {
    std::shared_ptr<View> v;
    if (delegate_) {
        v = header ? delegate_->viewForHeader(*this, section)
                   : delegate_->viewForFooter(*this, section);
    }
    if (v || !dataSource_)
        return v;
    std::string title = header ? dataSource_->titleForHeader(*this, section)
                               : dataSource_->titleForFooter(*this, section);
    if (title.empty())
        return nullptr;
    double height = header ? sections_[static_cast<std::size_t>(section)].header
                           : sections_[static_cast<std::size_t>(section)].footer;
    auto box = std::make_shared<View>(Rect{0, 0, bounds().width(), height});
    box->setBackgroundColor(style_ == Style::Plain ? Color::white(0.97, 1) : Color::clear());
    // The title sits at the bottom of the header, as on the phone.
    double lineHeight = std::min(height, 22.0);
    auto label = std::make_shared<Label>(
        Rect{15, height - lineHeight, std::max(0.0, bounds().width() - 30), lineHeight});
    label->setFont(style_ == Style::Plain ? Font::boldSystem(17) : Font::system(14));
    label->setTextColor(style_ == Style::Plain ? Color::black() : Color::white(0.43, 1));
    label->setText(title);
    label->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleTopMargin);
    box->addSubview(label);
    return box;
}

void TableView::layoutSubviews() {
    layoutCells();
}

void TableView::contentOffsetDidChange() {
    layoutCells();
}

void TableView::boundsSizeDidChange(Size oldSize) {
    ScrollView::boundsSizeDidChange(oldSize);
    if (oldSize.width != bounds().width() && loaded_) {
        // Rows take the new width; heights may depend on it.
        computeGeometry();
    }
    setNeedsLayout();
}

void TableView::layoutCells() {
    if (inLayout_)
        return;
    inLayout_ = true;
    if (!loaded_) {
        loaded_ = true;
        inLayout_ = false;
        reloadData();
        return;
    }
    Rect visible = bounds();
    double width = visible.width();
    if (backgroundView_)
        backgroundView_->setFrame(visible);
    if (tableHeader_) {
        Rect f = tableHeader_->frame();
        tableHeader_->setFrame({0, 0, width, f.height()});
    }
    if (tableFooter_) {
        Rect f = tableFooter_->frame();
        tableFooter_->setFrame({0, contentHeight_ - f.height(), width, f.height()});
    }

    std::vector<IndexPath> want = indexPathsForRowsInRect(visible);
    std::set<IndexPath> wanted(want.begin(), want.end());
    for (auto it = visible_.begin(); it != visible_.end();) {
        if (!wanted.count(it->first)) {
            auto cell = it->second;
            IndexPath path = it->first;
            it = visible_.erase(it);
            enqueue(cell, path);
        } else {
            ++it;
        }
    }
    bool lines = separatorStyle_ == SeparatorStyle::SingleLine;
    for (const IndexPath& p : want) {
        auto it = visible_.find(p);
        std::shared_ptr<TableViewCell> cell;
        bool fresh = it == visible_.end();
        if (fresh) {
            cell = dataSource_ ? dataSource_->cellForRow(*this, p) : nullptr;
            // A data source that gives no cell gets an empty row, not a crash.
            if (!cell)
                cell = std::make_shared<TableViewCell>();
            visible_[p] = cell;
        } else {
            cell = it->second;
        }
        cell->setFrame(rectForRow(p));
        cell->setSeparator(lines, separatorColor_);
        if (fresh) {
            cell->setSeparatorInset(separatorInset_);
            cell->setEditing(editing_);
            cell->setSelected(selected_ && *selected_ == p);
            if (cell->superview() != this)
                insertSubview(cell, backgroundView_ ? 1 : 0);
            if (delegate_)
                delegate_->willDisplayCell(*this, *cell, p);
        }
    }

    // Headers and footers of the sections on screen; plain headers stay at
    // the top while their section scrolls under them.
    std::set<int> shown;
    double top = contentOffset().y + contentInset().top;
    for (std::size_t si = 0; si < sections_.size(); ++si) {
        const Section& s = sections_[si];
        int section = static_cast<int>(si);
        double end = s.rowTops.back() + s.footer;
        if (end <= visible.minY() || s.top >= visible.maxY())
            continue;
        shown.insert(section);
        if (s.header > 0) {
            auto& v = headers_[section];
            if (!v) {
                v = makeHeaderFooter(section, true);
                if (v)
                    addSubview(v);
            }
            if (v) {
                double y = s.top;
                if (style_ == Style::Plain) {
                    y = std::clamp(top, s.top, std::max(s.top, s.rowTops.back() - s.header));
                }
                v->setFrame({0, y, width, s.header});
                bringSubviewToFront(v.get());
            }
        }
        if (s.footer > 0) {
            auto& v = footers_[section];
            if (!v) {
                v = makeHeaderFooter(section, false);
                if (v)
                    addSubview(v);
            }
            if (v)
                v->setFrame({0, s.rowTops.back(), width, s.footer});
        }
    }
    for (auto* map : {&headers_, &footers_}) {
        for (auto it = map->begin(); it != map->end();) {
            if (!shown.count(it->first) || !it->second) {
                if (it->second)
                    it->second->removeFromSuperview();
                it = map->erase(it);
            } else {
                ++it;
            }
        }
    }
    inLayout_ = false;
}

// --- Selection ---

void TableView::select(const IndexPath& path, bool tellDelegate) {
    IndexPath target = path;
    if (tellDelegate && delegate_) {
        std::optional<IndexPath> p = delegate_->willSelectRow(*this, path);
        if (!p)
            return;
        target = *p;
    }
    if (selected_ && *selected_ != target) {
        IndexPath old = *selected_;
        selected_.reset();
        if (auto it = visible_.find(old); it != visible_.end())
            it->second->setSelected(false);
        if (tellDelegate && delegate_)
            delegate_->didDeselectRow(*this, old);
    }
    selected_ = target;
    if (auto it = visible_.find(target); it != visible_.end())
        it->second->setSelected(true);
    if (tellDelegate && delegate_)
        delegate_->didSelectRow(*this, target);
}

void TableView::selectRow(const IndexPath& path, bool animated, TableViewScrollPosition position) {
    if (rectForRow(path).isEmpty())
        return;
    select(path, false);
    if (position != TableViewScrollPosition::None)
        scrollToRow(path, position, animated);
}

void TableView::deselectRow(const IndexPath& path, bool) {
    if (!selected_ || *selected_ != path)
        return;
    selected_.reset();
    if (auto it = visible_.find(path); it != visible_.end())
        it->second->setSelected(false);
}

// Taps select rows here; they do not travel on up the responder chain.
void TableView::touchesBegan(const Touches& touches, const Event&) {
    fingerDown();
    if (touches.empty())
        return;
    Point p = touches.front()->locationInView(this);
    if (deleting_) {
        // A touch anywhere but on the delete button puts it away.
        hideDeleteConfirmation();
        return;
    }
    std::optional<IndexPath> path = indexPathForRowAtPoint(p);
    if (!path)
        return;
    touched_ = path;
    if (editing_)
        return;
    if (!allowsSelection_)
        return;
    if (auto it = visible_.find(*path); it != visible_.end()) {
        if (it->second->selectionStyle() != TableViewCell::SelectionStyle::None) {
            it->second->setHighlighted(true);
        }
    }
}

void TableView::touchesMoved(const Touches&, const Event&) {}

void TableView::touchesEnded(const Touches& touches, const Event&) {
    fingerUp();
    if (!touched_ || touches.empty())
        return;
    IndexPath path = *touched_;
    touched_.reset();
    if (auto it = visible_.find(path); it != visible_.end())
        it->second->setHighlighted(false);
    Point p = touches.front()->locationInView(this);
    if (indexPathForRowAtPoint(p) != path)
        return;
    if (editing_) {
        if (p.x < kEditingControlWidth)
            showDeleteConfirmation(path);
        return;
    }
    if (allowsSelection_)
        select(path, true);
}

void TableView::touchesCancelled(const Touches&, const Event&) {
    fingerUp();
    if (!touched_)
        return;
    if (auto it = visible_.find(*touched_); it != visible_.end()) {
        it->second->setHighlighted(false);
    }
    touched_.reset();
}

// --- Editing ---

void TableView::setEditing(bool editing, bool animated) {
    editing_ = editing;
    if (!editing)
        hideDeleteConfirmation();
    for (auto& [p, c] : visible_)
        c->setEditing(editing, animated);
}

bool TableView::showDeleteConfirmation(const IndexPath& path) {
    if (!dataSource_ || rectForRow(path).isEmpty())
        return false;
    if (!dataSource_->canEditRow(*this, path))
        return false;
    EditingStyle style =
        delegate_ ? delegate_->editingStyleForRow(*this, path) : EditingStyle::Delete;
    if (style != EditingStyle::Delete)
        return false;
    hideDeleteConfirmation();
    TableViewCell* cell = cellForRow(path);
    if (!cell)
        return false;
    std::string title =
        delegate_ ? delegate_->titleForDeleteConfirmationButton(*this, path) : toolkitString("Delete");
    deleting_ = path;
    cell->showDeleteConfirmation(title, [this, path] {
        hideDeleteConfirmation();
        if (dataSource_)
            dataSource_->commitEditingStyle(*this, EditingStyle::Delete, path);
    });
    return true;
}

void TableView::hideDeleteConfirmation() {
    if (!deleting_)
        return;
    IndexPath path = *deleting_;
    deleting_.reset();
    if (auto it = visible_.find(path); it != visible_.end())
        it->second->hideDeleteConfirmation();
}

}  // namespace ui
