#include "platform/ui/CollectionView.h"

#include <algorithm>

namespace ui {

namespace {

constexpr std::size_t kPoolLimit = 64;

}  // namespace

// --- Cell ---

CollectionViewCell::CollectionViewCell(std::string reuseIdentifier)
    : View(Rect{0, 0, 50, 50}), reuseIdentifier_(std::move(reuseIdentifier)) {
    content_ = std::make_shared<View>(bounds());
    content_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    addSubview(content_);
}

void CollectionViewCell::setBackgroundView(std::shared_ptr<View> view) {
    if (background_)
        background_->removeFromSuperview();
    background_ = std::move(view);
    if (background_) {
        background_->setFrame(bounds());
        background_->setAutoresizingMask(Autoresizing::FlexibleWidth |
                                         Autoresizing::FlexibleHeight);
        insertSubview(background_, 0);
    }
}

void CollectionViewCell::setSelectedBackgroundView(std::shared_ptr<View> view) {
    if (selectedBackground_)
        selectedBackground_->removeFromSuperview();
    selectedBackground_ = std::move(view);
    updateBackground();
}

void CollectionViewCell::updateBackground() {
    if (!selectedBackground_)
        return;
    bool on = selected_ || highlighted_;
    if (on && !selectedBackground_->superview()) {
        selectedBackground_->setFrame(bounds());
        selectedBackground_->setAutoresizingMask(Autoresizing::FlexibleWidth |
                                                 Autoresizing::FlexibleHeight);
        insertSubview(selectedBackground_, background_ ? 1 : 0);
    } else if (!on && selectedBackground_->superview()) {
        selectedBackground_->removeFromSuperview();
    }
}

void CollectionViewCell::setSelected(bool selected) {
    selected_ = selected;
    updateBackground();
}

void CollectionViewCell::setHighlighted(bool highlighted) {
    highlighted_ = highlighted;
    updateBackground();
}

void CollectionViewCell::prepareForReuse() {
    selected_ = false;
    highlighted_ = false;
    updateBackground();
}

// --- Collection view ---

CollectionView::CollectionView(const Rect& frame, FlowLayout layout)
    : ScrollView(frame), layout_(layout) {}

CollectionView::~CollectionView() = default;

void CollectionView::setLayout(FlowLayout layout) {
    layout_ = layout;
    if (loaded_)
        reloadData();
}

void CollectionView::setDataSource(CollectionViewDataSource* dataSource) {
    dataSource_ = dataSource;
    loaded_ = false;
    setNeedsLayout();
}

void CollectionView::setDelegate(CollectionViewDelegate* delegate) {
    delegate_ = delegate;
    ScrollView::setDelegate(delegate);
    loaded_ = false;
    setNeedsLayout();
}

int CollectionView::numberOfItems(int section) const {
    if (section < 0 || section >= numberOfSections())
        return 0;
    return static_cast<int>(sections_[static_cast<std::size_t>(section)].frames.size());
}

void CollectionView::computeLayout() {
    sections_.clear();
    bool vertical = layout_.scrollDirection == FlowLayout::Direction::Vertical;
    // Along: the direction items fill a line; across: the scrolling one.
    double extent = vertical ? bounds().width() : bounds().height();
    double cursor = 0;
    int count = dataSource_ ? std::max(0, dataSource_->numberOfSections(*this)) : 0;
    for (int s = 0; s < count; ++s) {
        Section sec;
        EdgeInsets in = layout_.sectionInset;
        double lineGap = layout_.minimumLineSpacing;
        double itemGap = layout_.minimumInteritemSpacing;
        if (delegate_) {
            in = delegate_->insetForSection(*this, s).value_or(in);
            lineGap = delegate_->minimumLineSpacing(*this, s).value_or(lineGap);
            itemGap = delegate_->minimumInteritemSpacing(*this, s).value_or(itemGap);
        }
        double before = vertical ? in.left : in.top;
        double after = vertical ? in.right : in.bottom;
        double room = std::max(0.0, extent - before - after);
        cursor += vertical ? in.top : in.left;
        double start = cursor;

        int items = std::max(0, dataSource_->numberOfItems(*this, s));
        std::vector<Size> sizes(static_cast<std::size_t>(items));
        for (int i = 0; i < items; ++i) {
            std::optional<Size> sz =
                delegate_ ? delegate_->sizeForItem(*this, {s, i}) : std::nullopt;
            sizes[static_cast<std::size_t>(i)] = sz.value_or(layout_.itemSize);
        }
        sec.frames.resize(sizes.size());
        double lastGap = itemGap;
        std::size_t i = 0;
        bool firstLine = true;
        while (i < sizes.size()) {
            // Fill a line.
            std::size_t j = i;
            double used = 0;
            double thickness = 0;
            while (j < sizes.size()) {
                double along = vertical ? sizes[j].width : sizes[j].height;
                double add = (j == i ? 0 : itemGap) + along;
                if (j > i && used + add > room + 1e-9)
                    break;
                used += add;
                thickness = std::max(thickness, vertical ? sizes[j].height : sizes[j].width);
                ++j;
            }
            std::size_t n = j - i;
            bool last = j == sizes.size();
            double sum = 0;
            for (std::size_t k = i; k < j; ++k)
                sum += vertical ? sizes[k].width : sizes[k].height;
            double gap = itemGap;
            if (!last && n > 1) {
                gap = (room - sum) / static_cast<double>(n - 1);
                lastGap = gap;
            } else if (last && !firstLine) {
                gap = lastGap;
            }
            if (!firstLine)
                cursor += lineGap;
            double pos = before;
            for (std::size_t k = i; k < j; ++k) {
                double along = vertical ? sizes[k].width : sizes[k].height;
                double across = vertical ? sizes[k].height : sizes[k].width;
                double offset = (thickness - across) / 2;
                sec.frames[k] = vertical ? Rect{pos, cursor + offset, along, across}
                                         : Rect{cursor + offset, pos, across, along};
                pos += along + gap;
            }
            cursor += thickness;
            firstLine = false;
            i = j;
        }
        cursor += vertical ? in.bottom : in.right;
        sec.box = vertical ? Rect{0, start, extent, cursor - start}
                           : Rect{start, 0, cursor - start, extent};
        sections_.push_back(std::move(sec));
    }
    setContentSize(vertical ? Size{extent, cursor} : Size{cursor, extent});
}

void CollectionView::reloadData() {
    if (inLayout_) {
        loaded_ = false;
        setNeedsLayout();
        return;
    }
    loaded_ = true;
    auto cells = std::move(visible_);
    visible_.clear();
    for (auto& [p, c] : cells)
        enqueue(c, p);
    selected_.clear();
    touched_.reset();
    computeLayout();
    layoutCells();
}

void CollectionView::insertItems(const std::vector<IndexPath>&) {
    reloadData();
}

void CollectionView::deleteItems(const std::vector<IndexPath>&) {
    reloadData();
}

void CollectionView::reloadItems(const std::vector<IndexPath>& paths) {
    if (!loaded_)
        return;
    for (const IndexPath& p : paths) {
        auto it = visible_.find(p);
        if (it == visible_.end())
            continue;
        auto cell = it->second;
        visible_.erase(it);
        enqueue(cell, p);
    }
    computeLayout();
    layoutCells();
}

void CollectionView::registerCellFactory(
    const std::string& identifier, std::function<std::shared_ptr<CollectionViewCell>()> factory) {
    factories_[identifier] = std::move(factory);
}

std::shared_ptr<CollectionViewCell> CollectionView::dequeueReusableCell(
    const std::string& identifier, const IndexPath&) {
    auto it = pool_.find(identifier);
    if (it != pool_.end() && !it->second.empty()) {
        auto cell = std::move(it->second.back());
        it->second.pop_back();
        cell->prepareForReuse();
        return cell;
    }
    auto f = factories_.find(identifier);
    if (f == factories_.end() || !f->second)
        return nullptr;
    return f->second();
}

void CollectionView::enqueue(std::shared_ptr<CollectionViewCell> cell, const IndexPath&) {
    cell->removeFromSuperview();
    if (cell->reuseIdentifier().empty())
        return;
    auto& list = pool_[cell->reuseIdentifier()];
    if (list.size() < kPoolLimit)
        list.push_back(std::move(cell));
}

Rect CollectionView::frameForItem(const IndexPath& p) const {
    if (p.section < 0 || p.section >= numberOfSections())
        return {};
    const Section& s = sections_[static_cast<std::size_t>(p.section)];
    if (p.row < 0 || p.row >= static_cast<int>(s.frames.size()))
        return {};
    return s.frames[static_cast<std::size_t>(p.row)];
}

std::optional<IndexPath> CollectionView::indexPathForItemAtPoint(Point point) const {
    for (std::size_t s = 0; s < sections_.size(); ++s) {
        const Section& sec = sections_[s];
        if (!sec.box.contains(point))
            continue;
        for (std::size_t i = 0; i < sec.frames.size(); ++i) {
            if (sec.frames[i].contains(point)) {
                return IndexPath{static_cast<int>(s), static_cast<int>(i)};
            }
        }
    }
    return std::nullopt;
}

CollectionViewCell* CollectionView::cellForItem(const IndexPath& path) {
    layoutIfNeeded();
    auto it = visible_.find(path);
    return it == visible_.end() ? nullptr : it->second.get();
}

std::vector<CollectionViewCell*> CollectionView::visibleCells() {
    layoutIfNeeded();
    std::vector<CollectionViewCell*> out;
    for (auto& [p, c] : visible_)
        out.push_back(c.get());
    return out;
}

std::vector<IndexPath> CollectionView::indexPathsForVisibleItems() {
    layoutIfNeeded();
    std::vector<IndexPath> out;
    for (auto& [p, c] : visible_)
        out.push_back(p);
    return out;
}

std::optional<IndexPath> CollectionView::indexPathForCell(const CollectionViewCell* cell) const {
    for (auto& [p, c] : visible_) {
        if (c.get() == cell)
            return p;
    }
    return std::nullopt;
}

void CollectionView::scrollToItem(const IndexPath& path, CollectionViewScrollPosition position,
                                  bool animated) {
    layoutIfNeeded();
    Rect f = frameForItem(path);
    if (f.isEmpty())
        return;
    Point o = contentOffset();
    Rect b = bounds();
    switch (position) {
        case CollectionViewScrollPosition::Top:
            o.y = f.minY();
            break;
        case CollectionViewScrollPosition::CenteredVertically:
            o.y = f.midY() - b.height() / 2;
            break;
        case CollectionViewScrollPosition::Bottom:
            o.y = f.maxY() - b.height();
            break;
        case CollectionViewScrollPosition::Left:
            o.x = f.minX();
            break;
        case CollectionViewScrollPosition::Right:
            o.x = f.maxX() - b.width();
            break;
        case CollectionViewScrollPosition::None:
            scrollRectToVisible(f, animated);
            return;
    }
    Point lo = minimumContentOffset();
    Point hi = maximumContentOffset();
    setContentOffset({std::clamp(o.x, lo.x, hi.x), std::clamp(o.y, lo.y, hi.y)}, animated);
}

std::vector<IndexPath> CollectionView::indexPathsForSelectedItems() const {
    return {selected_.begin(), selected_.end()};
}

void CollectionView::selectItem(const IndexPath& path, bool) {
    if (frameForItem(path).isEmpty())
        return;
    if (!allowsMultiple_) {
        for (const IndexPath& p : std::set<IndexPath>(selected_))
            deselectItem(p, false);
    }
    selected_.insert(path);
    if (auto it = visible_.find(path); it != visible_.end())
        it->second->setSelected(true);
}

void CollectionView::deselectItem(const IndexPath& path, bool) {
    if (!selected_.erase(path))
        return;
    if (auto it = visible_.find(path); it != visible_.end())
        it->second->setSelected(false);
}

void CollectionView::tap(const IndexPath& path) {
    if (!allowsSelection_)
        return;
    if (allowsMultiple_ && selected_.count(path)) {
        deselectItem(path, false);
        if (delegate_)
            delegate_->didDeselectItem(*this, path);
        return;
    }
    if (delegate_ && !delegate_->shouldSelectItem(*this, path))
        return;
    if (!allowsMultiple_) {
        for (const IndexPath& p : std::set<IndexPath>(selected_)) {
            if (p == path)
                continue;
            deselectItem(p, false);
            if (delegate_)
                delegate_->didDeselectItem(*this, p);
        }
    }
    selected_.insert(path);
    if (auto it = visible_.find(path); it != visible_.end())
        it->second->setSelected(true);
    if (delegate_)
        delegate_->didSelectItem(*this, path);
}

// --- Layout ---

void CollectionView::layoutSubviews() {
    layoutCells();
}

void CollectionView::contentOffsetDidChange() {
    layoutCells();
}

void CollectionView::boundsSizeDidChange(Size oldSize) {
    ScrollView::boundsSizeDidChange(oldSize);
    if (loaded_ && !(oldSize == bounds().size))
        computeLayout();
    setNeedsLayout();
}

void CollectionView::layoutCells() {
    if (inLayout_)
        return;
    if (!loaded_) {
        reloadData();
        return;
    }
    inLayout_ = true;
    Rect visible = bounds();
    std::set<IndexPath> want;
    for (std::size_t s = 0; s < sections_.size(); ++s) {
        const Section& sec = sections_[s];
        if (!sec.box.intersects(visible))
            continue;
        for (std::size_t i = 0; i < sec.frames.size(); ++i) {
            if (sec.frames[i].intersects(visible)) {
                want.insert({static_cast<int>(s), static_cast<int>(i)});
            }
        }
    }
    for (auto it = visible_.begin(); it != visible_.end();) {
        if (!want.count(it->first)) {
            auto cell = it->second;
            IndexPath p = it->first;
            it = visible_.erase(it);
            enqueue(cell, p);
        } else {
            ++it;
        }
    }
    for (const IndexPath& p : want) {
        auto it = visible_.find(p);
        std::shared_ptr<CollectionViewCell> cell;
        bool fresh = it == visible_.end();
        if (fresh) {
            cell = dataSource_ ? dataSource_->cellForItem(*this, p) : nullptr;
            if (!cell)
                cell = std::make_shared<CollectionViewCell>();
            visible_[p] = cell;
        } else {
            cell = it->second;
        }
        cell->setFrame(frameForItem(p));
        if (fresh) {
            cell->setSelected(selected_.count(p) > 0);
            if (cell->superview() != this)
                addSubview(cell);
            if (delegate_)
                delegate_->willDisplayCell(*this, *cell, p);
        }
    }
    inLayout_ = false;
}

// --- Touches ---

void CollectionView::touchesBegan(const Touches& touches, const Event&) {
    fingerDown();
    if (touches.empty())
        return;
    touched_ = indexPathForItemAtPoint(touches.front()->locationInView(this));
    if (touched_ && allowsSelection_) {
        if (auto it = visible_.find(*touched_); it != visible_.end()) {
            it->second->setHighlighted(true);
        }
    }
}

void CollectionView::touchesMoved(const Touches&, const Event&) {}

void CollectionView::touchesEnded(const Touches& touches, const Event&) {
    fingerUp();
    if (!touched_ || touches.empty())
        return;
    IndexPath p = *touched_;
    touched_.reset();
    if (auto it = visible_.find(p); it != visible_.end())
        it->second->setHighlighted(false);
    if (indexPathForItemAtPoint(touches.front()->locationInView(this)) == p)
        tap(p);
}

void CollectionView::touchesCancelled(const Touches&, const Event&) {
    fingerUp();
    if (touched_) {
        if (auto it = visible_.find(*touched_); it != visible_.end()) {
            it->second->setHighlighted(false);
        }
    }
    touched_.reset();
}

}  // namespace ui
