#include "platform/ui/TabBar.h"

#include <algorithm>

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextMeasurer.h"

namespace ui {

namespace {

constexpr double kIconSize = 30;
constexpr double kTitleFontSize = 10;
constexpr double kBadgeFontSize = 13;
constexpr double kBadgeHeight = 18;

}  // namespace

// One tab: picture, title and badge, drawn from its item.
class TabBar::ItemButton : public Control {
  public:
    ItemButton(TabBarItem* item, Color tint) : item_(item), tint_(tint) {}

    void setItem(TabBarItem* item) {
        item_ = item;
        setNeedsDisplay();
    }
    void setTint(Color tint) {
        tint_ = tint;
        setNeedsDisplay();
    }

    void draw(GraphicsContext& ctx, const Rect&) override {
        if (!item_)
            return;
        Rect b = bounds();
        Color color = isSelected() ? tint_ : Color::white(0.57, 1);
        const Image& img = isSelected() && !item_->selectedImage().isNull() ? item_->selectedImage()
                                                                            : item_->image();
        if (!img.isNull()) {
            Size s = imageSize(img);
            Rect box{b.midX() - kIconSize / 2, 4, kIconSize, kIconSize};
            ctx.drawImage(img, contentRect(ContentMode::Center, s, box));
        }
        if (!item_->title().empty()) {
            TextAttributes a;
            a.font = Font::system(kTitleFontSize);
            a.foregroundColor = color;
            ParagraphStyle p;
            p.alignment = TextAlignment::Center;
            p.lineBreakMode = LineBreakMode::TruncateTail;
            a.paragraphStyle = p;
            ctx.drawText(AttributedString(item_->title(), a), {0, b.height() - 15, b.width(), 13},
                         1);
        }
        if (!item_->badgeValue().empty()) {
            TextAttributes a;
            a.font = Font::system(kBadgeFontSize);
            a.foregroundColor = Color::white();
            AttributedString text(item_->badgeValue(), a);
            double w = std::max(kBadgeHeight, TextMeasurer::current().size(text).width + 10);
            Rect badge{b.midX() + 6, 2, w, kBadgeHeight};
            ctx.fillRect(badge, Color::rgb255(255, 59, 48), kBadgeHeight / 2);
            Size ts = TextMeasurer::current().size(text);
            ctx.drawText(text, {badge.midX() - ts.width / 2, badge.midY() - ts.height / 2,
                                ts.width + 1, ts.height});
        }
    }

  private:
    TabBarItem* item_;
    Color tint_;
};

TabBar::TabBar()
    : View(Rect{0, Screen::main().bounds().height() - kHeight, Screen::main().bounds().width(),
                kHeight}) {
    setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleTopMargin);
}

void TabBar::setItems(std::vector<TabBarItem*> items) {
    items_ = std::move(items);
    for (auto& b : buttons_)
        b->removeFromSuperview();
    buttons_.clear();
    Color tint = selectedTint_.value_or(tintColor());
    for (std::size_t i = 0; i < items_.size(); ++i) {
        auto b = std::make_shared<ItemButton>(items_[i], tint);
        int index = static_cast<int>(i);
        b->addAction(ControlEvent::TouchUpInside, [this, index](Control&) {
            if (tap_) {
                auto handler = tap_;
                handler(index);
            }
        });
        b->setSelected(index == selected_);
        b->setEnabled(items_[i]->isEnabled());
        buttons_.push_back(b);
        addSubview(b);
    }
    setNeedsLayout();
}

void TabBar::setSelectedIndex(int index) {
    selected_ = index;
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        buttons_[i]->setSelected(static_cast<int>(i) == index);
    }
}

void TabBar::setTranslucent(bool translucent) {
    translucent_ = translucent;
    setNeedsDisplay();
    if (superview())
        superview()->setNeedsLayout();
}

void TabBar::setBackgroundImage(Image image) {
    background_ = std::move(image);
    if (!background_.isNull() && background_.isOpaque())
        setTranslucent(false);
    else
        setNeedsDisplay();
}

void TabBar::setBarTintColor(std::optional<Color> color) {
    barTint_ = color;
    setNeedsDisplay();
}

void TabBar::setSelectedTintColor(std::optional<Color> color) {
    selectedTint_ = color;
    Color tint = selectedTint_.value_or(tintColor());
    for (auto& b : buttons_)
        b->setTint(tint);
}

View* TabBar::buttonAt(int index) const {
    if (index < 0 || index >= static_cast<int>(buttons_.size()))
        return nullptr;
    return buttons_[static_cast<std::size_t>(index)].get();
}

Rect TabBar::itemRect(int index) const {
    std::size_t n = std::max<std::size_t>(1, items_.size());
    double w = bounds().width() / static_cast<double>(n);
    return {w * index, 0, w, bounds().height()};
}

void TabBar::reload() {
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        buttons_[i]->setEnabled(items_[i]->isEnabled());
        buttons_[i]->setNeedsDisplay();
    }
}

void TabBar::layoutSubviews() {
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        buttons_[i]->setFrame(itemRect(static_cast<int>(i)));
    }
}

void TabBar::draw(GraphicsContext& ctx, const Rect&) {
    if (!background_.isNull()) {
        ctx.drawImage(background_, bounds());
        return;
    }
    Color base = barTint_.value_or(Color::white(0.97, 1));
    ctx.fillRect(bounds(), translucent_ ? base.withAlpha(base.a * 0.9) : base);
    ctx.fillRect({0, 0, bounds().width(), 0.5}, Color::white(0.7, 1));
}

}  // namespace ui
