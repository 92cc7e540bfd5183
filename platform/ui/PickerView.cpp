#include "platform/ui/PickerView.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/GraphicsContext.h"

namespace ui {

// One component: a vertical scroller whose content is its rows, drawn (not
// made of views) and snapped to whole rows.
class PickerView::Wheel : public ScrollView, private ScrollViewDelegate {
  public:
    Wheel(PickerView* owner, int component) : owner_(owner), component_(component) {
        ScrollView::setDelegate(this);
        setShowsVerticalScrollIndicator(false);
        setBackgroundColor(Color::clear());
    }

    int rows = 0;
    double rowHeight = kDefaultRowHeight;
    int selected = 0;

    void configure(int rowCount, double height) {
        rows = std::max(0, rowCount);
        rowHeight = height;
        double pad = std::max(0.0, (bounds().height() - rowHeight) / 2);
        setContentInset({pad, 0, pad, 0});
        setContentSize({bounds().width(), rows * rowHeight});
        selected = rows == 0 ? -1 : std::clamp(selected, 0, rows - 1);
        if (selected >= 0)
            setContentOffset({0, offsetFor(selected)});
        setNeedsDisplay();
    }
    double offsetFor(int row) const { return row * rowHeight - contentInset().top; }
    int rowAt(double offset) const {
        if (rows == 0)
            return -1;
        int r = static_cast<int>(std::lround((offset + contentInset().top) / rowHeight));
        return std::clamp(r, 0, rows - 1);
    }
    void select(int row, bool animated) {
        if (rows == 0)
            return;
        selected = std::clamp(row, 0, rows - 1);
        setContentOffset({0, offsetFor(selected)}, animated);
    }

    void draw(GraphicsContext& ctx, const Rect& visible) override {
        if (rows == 0 || !owner_->delegate_)
            return;
        int first = std::max(0, static_cast<int>(std::floor(visible.minY() / rowHeight)));
        int last = std::min(rows - 1, static_cast<int>(std::ceil(visible.maxY() / rowHeight)));
        double centre = visible.midY();
        for (int r = first; r <= last; ++r) {
            std::string title = owner_->delegate_->titleForRow(*owner_, r, component_);
            if (title.empty())
                continue;
            double mid = (r + 0.5) * rowHeight;
            // Rows fade away from the centre line, as on a drum.
            double fade = std::clamp(1 - std::fabs(mid - centre) / visible.height(), 0.2, 1.0);
            TextAttributes a;
            a.font = Font::system(r == selected ? 21 : 20);
            a.foregroundColor = Color::black().withAlpha(fade);
            ParagraphStyle p;
            p.alignment = TextAlignment::Center;
            p.lineBreakMode = LineBreakMode::TruncateTail;
            a.paragraphStyle = p;
            double h = a.font->lineHeight();
            ctx.drawText(AttributedString(title, a), {4, mid - h / 2, bounds().width() - 8, h}, 1);
        }
    }

  private:
    void scrollViewWillEndDragging(ScrollView&, Point, Point* target) override {
        if (rows > 0)
            target->y = offsetFor(rowAt(target->y));
    }
    void scrollViewDidEndDragging(ScrollView&, bool decelerate) override {
        if (!decelerate)
            finish();
    }
    void scrollViewDidEndDecelerating(ScrollView&) override { finish(); }
    void scrollViewDidScroll(ScrollView&) override { setNeedsDisplay(); }
    void finish() {
        int row = rowAt(contentOffset().y);
        if (row < 0)
            return;
        if (std::fabs(contentOffset().y - offsetFor(row)) > 0.5) {
            setContentOffset({0, offsetFor(row)}, true);
        }
        selected = row;
        owner_->settled(component_, row);
    }

    PickerView* owner_;
    int component_;
};

PickerView::PickerView(const Rect& frame) : View(frame) {
    setBackgroundColor(Color::white());
    setClipsToBounds(true);
}

PickerView::~PickerView() = default;

void PickerView::setDataSource(PickerViewDataSource* dataSource) {
    dataSource_ = dataSource;
    reloadAllComponents();
}

void PickerView::setDelegate(PickerViewDelegate* delegate) {
    delegate_ = delegate;
    reloadAllComponents();
}

int PickerView::numberOfRows(int component) const {
    if (component < 0 || component >= numberOfComponents())
        return 0;
    return wheels_[static_cast<std::size_t>(component)]->rows;
}

int PickerView::selectedRow(int component) const {
    if (component < 0 || component >= numberOfComponents())
        return -1;
    const Wheel& w = *wheels_[static_cast<std::size_t>(component)];
    return w.rows == 0 ? -1 : w.selected;
}

double PickerView::rowHeight(int component) const {
    if (component < 0 || component >= numberOfComponents())
        return kDefaultRowHeight;
    return wheels_[static_cast<std::size_t>(component)]->rowHeight;
}

ScrollView* PickerView::wheel(int component) const {
    if (component < 0 || component >= numberOfComponents())
        return nullptr;
    return wheels_[static_cast<std::size_t>(component)].get();
}

void PickerView::selectRow(int row, int component, bool animated) {
    if (component < 0 || component >= numberOfComponents())
        return;
    wheels_[static_cast<std::size_t>(component)]->select(row, animated);
}

void PickerView::settled(int component, int row) {
    if (delegate_)
        delegate_->didSelectRow(*this, row, component);
}

void PickerView::reloadAllComponents() {
    int n = dataSource_ ? std::max(0, dataSource_->numberOfComponents(*this)) : 0;
    // Wheels are kept where they can be: a reload may come from inside a
    // wheel's own callback.
    while (static_cast<int>(wheels_.size()) > n) {
        wheels_.back()->removeFromSuperview();
        wheels_.pop_back();
    }
    for (int c = static_cast<int>(wheels_.size()); c < n; ++c) {
        auto w = std::make_shared<Wheel>(this, c);
        wheels_.push_back(w);
        addSubview(w);
    }
    rebuild();
}

void PickerView::reloadComponent(int component) {
    if (component < 0 || component >= numberOfComponents())
        return;
    rebuild();
}

void PickerView::rebuild() {
    setNeedsLayout();
    layoutIfNeeded();
    for (int c = 0; c < numberOfComponents(); ++c) {
        double h =
            delegate_ ? delegate_->rowHeightForComponent(*this, c) : PickerViewDelegate::kDefault;
        int rows = dataSource_ ? dataSource_->numberOfRows(*this, c) : 0;
        wheels_[static_cast<std::size_t>(c)]->configure(rows, h > 0 ? h : kDefaultRowHeight);
    }
    setNeedsDisplay();
}

void PickerView::layoutSubviews() {
    Rect b = bounds();
    int n = numberOfComponents();
    if (n == 0)
        return;
    std::vector<double> widths(static_cast<std::size_t>(n), -1);
    double fixed = 0;
    int flexible = 0;
    for (int c = 0; c < n; ++c) {
        double w =
            delegate_ ? delegate_->widthForComponent(*this, c) : PickerViewDelegate::kDefault;
        widths[static_cast<std::size_t>(c)] = w;
        if (w >= 0) {
            fixed += w;
        } else {
            ++flexible;
        }
    }
    double share = flexible > 0 ? std::max(0.0, b.width() - fixed) / flexible : 0;
    double total = fixed + share * flexible;
    // The wheels sit together in the middle.
    double x = (b.width() - total) / 2;
    for (int c = 0; c < n; ++c) {
        double w = widths[static_cast<std::size_t>(c)];
        if (w < 0)
            w = share;
        Wheel& wheel = *wheels_[static_cast<std::size_t>(c)];
        Rect f{x, 0, w, b.height()};
        if (!(wheel.frame() == f)) {
            wheel.setFrame(f);
            wheel.configure(wheel.rows, wheel.rowHeight);
        }
        x += w;
    }
}

void PickerView::draw(GraphicsContext& context, const Rect&) {
    if (!indicator_)
        return;
    Rect b = bounds();
    double h = numberOfComponents() > 0 ? rowHeight(0) : kDefaultRowHeight;
    double top = (b.height() - h) / 2;
    context.fillRect({0, top, b.width(), 0.5}, Color::white(0.8, 1));
    context.fillRect({0, top + h, b.width(), 0.5}, Color::white(0.8, 1));
}

}  // namespace ui
