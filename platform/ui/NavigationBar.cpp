/*
 * Turns a stack of navigation items into the views of a title bar and paints the bar behind them.
 * A change of items, style or title attributes rebuilds the title and buttons for the last item;
 * layout then places the buttons from both edges inwards and gives the title what is left between
 * them. The bar remembers the views it put in so that the next rebuild removes just those. Items
 * are held as plain pointers, so their owner must keep them alive until the bar is given others.
 */
#include "platform/ui/NavigationBar.h"

#include <algorithm>

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ToolkitStrings.h"

namespace ui {

namespace {

constexpr double kBackButtonMaxWidth = 100;

}  // namespace

NavigationBar::NavigationBar()
    : View(Rect{0, Screen::kStatusBarHeight, Screen::main().bounds().width(), kHeight}) {
    setAutoresizingMask(Autoresizing::FlexibleWidth);
}

void NavigationBar::setBarStyle(Style style) {
    style_ = style;
    // The title's default colour depends on the style and is chosen during the rebuild, so a
    // redraw alone would leave the old colour.
    reload();
}

void NavigationBar::setTranslucent(bool translucent) {
    translucent_ = translucent;
    setNeedsDisplay();
    // The screens below move under or below the bar.
    if (superview())
        superview()->setNeedsLayout();
}

void NavigationBar::setBarTintColor(std::optional<Color> color) {
    barTint_ = color;
    setNeedsDisplay();
}

void NavigationBar::setBackgroundImage(std::optional<Image> image) {
    background_ = std::move(image);
    setNeedsDisplay();
}

void NavigationBar::setShadowImage(std::optional<Image> image) {
    shadow_ = std::move(image);
    setNeedsDisplay();
}

void NavigationBar::setTitleTextAttributes(TextAttributes attributes) {
    titleAttributes_ = std::move(attributes);
    reload();
}

void NavigationBar::setItems(std::vector<NavigationItem*> items) {
    items_ = std::move(items);
    reload();
}

// Matches by address among the buttons built for the top item, without reading the item, so one
// that is not shown gives null.
View* NavigationBar::viewForItem(const BarButtonItem* item) const {
    for (const auto& [i, v] : left_) {
        if (i == item)
            return v.get();
    }
    for (const auto& [i, v] : right_) {
        if (i == item)
            return v.get();
    }
    return nullptr;
}

std::shared_ptr<View> NavigationBar::makeItemView(const BarButtonItemPtr& item) {
    // A custom view goes in as it is, with its own size; the tint, font and enabled state below
    // are not applied to it.
    if (item->customView())
        return item->customView();
    if (item->isSpace()) {
        auto space = std::make_shared<View>(Rect{0, 0, item->width(), kHeight});
        space->setUserInteractionEnabled(false);
        return space;
    }
    auto b = std::make_shared<Button>(ButtonType::System);
    // A title or picture button takes the bar's tint (white on the app's
    // green bar) unless the item has its own. The title takes its colour
    // when it is set, before the button joins the bar, so the tint comes
    // first; otherwise it would keep the default blue.
    b->setTintColor(item->tintColor() ? *item->tintColor() : tintColor());
    // A picture wins over the title: an item with both shows the picture alone.
    if (!item->image().isNull()) {
        b->setImage(item->image());
    } else {
        b->setTitle(item->title());
        if (item->style() == BarButtonItem::Style::Done) {
            b->titleLabel()->setFont(Font::boldSystem(17));
        } else {
            b->titleLabel()->setFont(Font::system(17));
        }
    }
    b->setEnabled(item->isEnabled());
    item->setShownControl(b);
    // The button holds its item weakly, so it does not keep the item alive, and a tap after the
    // item is gone does nothing.
    std::weak_ptr<BarButtonItem> weak = item;
    b->addAction(ControlEvent::TouchUpInside, [weak](Control&) {
        if (auto i = weak.lock())
            i->trigger();
    });
    b->sizeToFit();
    Rect f = b->frame();
    // The item's own width wins if it has one; otherwise the fitted width counts, but at least 30.
    // A fitted 18 becomes 30, 52 stays 52, and an item width of 80 gives 80.
    b->setFrame(
        {f.x(), f.y(), item->width() > 0 ? item->width() : std::max(f.width(), 30.0), kHeight});
    return b;
}

void NavigationBar::reload() {
    // Only what the bar made goes; views others added stay.
    if (back_)
        back_->removeFromSuperview();
    if (title_)
        title_->removeFromSuperview();
    // The title view belongs to the item and may have been moved into another parent since;
    // without this check the bar would pull it out of there. The same holds for custom views at
    // the sides.
    if (titleView_ && titleView_->superview() == this)
        titleView_->removeFromSuperview();
    for (auto& [i, v] : left_) {
        if (v->superview() == this)
            v->removeFromSuperview();
    }
    for (auto& [i, v] : right_) {
        if (v->superview() == this)
            v->removeFromSuperview();
    }
    back_.reset();
    title_.reset();
    titleView_.reset();
    left_.clear();
    right_.clear();

    NavigationItem* top = topItem();
    if (!top) {
        setNeedsLayout();
        return;
    }
    Color text = style_ == Style::Black ? Color::white() : Color::black();
    if (top->titleView()) {
        titleView_ = top->titleView();
        // Index 0 puts the title behind the buttons, so a wide title view does not cover them.
        insertSubview(titleView_, 0);
    } else {
        title_ = std::make_shared<Label>();
        title_->setFont(titleAttributes_.font.value_or(Font::boldSystem(17)));
        title_->setTextColor(titleAttributes_.foregroundColor.value_or(text));
        title_->setTextAlignment(TextAlignment::Center);
        title_->setText(top->title());
        insertSubview(title_, 0);
    }
    titleMinimumFontSize_ = top->titleMinimumFontSize();
    if (!top->leftBarButtonItems().empty()) {
        for (const auto& item : top->leftBarButtonItems()) {
            auto v = makeItemView(item);
            left_.push_back({item.get(), v});
            addSubview(v);
        }
    } else if (NavigationItem* back = backItem(); back && !top->hidesBackButton()) {
        back_ = std::make_shared<Button>(ButtonType::System);
        // The back item's own text comes first, then the title of the item below. If the chosen
        // one is empty, the toolkit's word is used, even where an empty back item hides a title
        // that is not.
        std::string label =
            back->backBarButtonItem() ? back->backBarButtonItem()->title() : back->title();
        if (label.empty())
            label = toolkitString("Back");
        back_->setTitle("\u2039 " + label);
        back_->titleLabel()->setFont(Font::system(17));
        back_->addAction(ControlEvent::TouchUpInside, [this](Control&) {
            if (backAction_) {
                // Calling a copy keeps the function alive while it runs, even if it sets another
                // back action.
                auto action = backAction_;
                action();
            }
        });
        back_->sizeToFit();
        Rect f = back_->frame();
        back_->setFrame({f.x(), f.y(), std::min(f.width(), kBackButtonMaxWidth), kHeight});
        addSubview(back_);
    }
    for (const auto& item : top->rightBarButtonItems()) {
        auto v = makeItemView(item);
        right_.push_back({item.get(), v});
        addSubview(v);
    }
    setNeedsLayout();
    setNeedsDisplay();
}

void NavigationBar::layoutSubviews() {
    double w = bounds().width();
    double h = bounds().height();
    // Keeps the view's size, centres it vertically, and returns its width so that the caller can
    // move on.
    auto place = [h](View& v, double x) {
        Rect f = v.frame();
        v.setFrame({x, (h - f.height()) / 2, f.width(), f.height()});
        return f.width();
    };
    // Marks where the free space begins: a back button 60 wide sits at 16 and moves this to 16 +
    // 60 + 8 = 84.
    double left = kEdgeMargin;
    if (back_)
        left += place(*back_, left) + kItemSpacing;
    for (auto& [i, v] : left_)
        left += place(*v, left) + kItemSpacing;
    double right = w - kEdgeMargin;
    for (auto& [i, v] : right_) {
        // The first right item ends up outermost. In a bar 320 wide, one of 30 goes at 304 - 30 =
        // 274, and the free space then ends at 266.
        right -= v->frame().width();
        place(*v, right);
        right -= kItemSpacing;
    }
    // The title is centred on the bar, moved aside where the buttons reach.
    auto centre = [&](View& v, double width, double height) {
        // With free space from 84 to 266, a title 100 wide stays centred at 110. One of 200 would
        // start at 60, so it moves to 84 and is cut to 182. If the buttons meet, the width becomes
        // 0.
        double x = (w - width) / 2;
        if (x < left)
            x = left;
        if (x + width > right)
            x = std::max(left, right - width);
        width = std::min(width, std::max(0.0, right - x));
        v.setFrame({x, (h - height) / 2, width, height});
    };
    if (titleView_) {
        Rect f = titleView_->frame();
        centre(*titleView_, f.width(), f.height());
    }
    if (title_) {
        // A title that may shrink first takes a smaller font, down to its
        // smallest, where the buttons leave it less room than it needs.
        Size s = title_->sizeThatFits({0, 0});
        if (titleMinimumFontSize_ > 0) {
            const Font base = titleAttributes_.font.value_or(Font::boldSystem(17));
            // Each layout starts again from the full size, so a title shrunk earlier grows back
            // when there is room.
            title_->setFont(base);
            s = title_->sizeThatFits({0, 0});
            const double room = std::max(0.0, right - left);
            Font smaller = base;
            // Steps down by half a point and never below the minimum: from 17 with a minimum of
            // 16.2 it stops at 16.5. A title still too wide is cut when it is centred.
            while (s.width > room && smaller.pointSize - 0.5 >= titleMinimumFontSize_) {
                smaller.pointSize -= 0.5;
                title_->setFont(smaller);
                s = title_->sizeThatFits({0, 0});
            }
        }
        centre(*title_, s.width, s.height);
    }
}

Color NavigationBar::backgroundColorForStyle() const {
    // A tint replaces the style's colour, and a translucent bar scales the tint's own alpha: 0.8
    // becomes 0.68.
    if (barTint_)
        return translucent_ ? barTint_->withAlpha(barTint_->a * 0.85) : *barTint_;
    Color base = style_ == Style::Black ? Color::white(0.0, 1) : Color::white(0.97, 1);
    return translucent_ ? base.withAlpha(0.9) : base;
}

void NavigationBar::draw(GraphicsContext& context, const Rect&) {
    // Up under the status bar.
    Rect all{0, -Screen::kStatusBarHeight, bounds().width(),
             bounds().height() + Screen::kStatusBarHeight};
    // An unset picture means the plain colour, while one that is set but empty paints nothing, so
    // what lies behind shows through.
    if (background_) {
        if (!background_->isNull())
            context.drawImage(*background_, all);
    } else {
        context.fillRect(all, backgroundColorForStyle());
    }
    // The default hairline lies inside the bar's bottom edge; a shadow picture starts just below
    // it, stretched to the bar's width at its own height.
    if (!shadow_) {
        context.fillRect({0, bounds().height() - 0.5, bounds().width(), 0.5}, Color::white(0.7, 1));
    } else if (!shadow_->isNull()) {
        context.drawImage(*shadow_,
                          {0, bounds().height(), bounds().width(), imageSize(*shadow_).height});
    }
}

}  // namespace ui
