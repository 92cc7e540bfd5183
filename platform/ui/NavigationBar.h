#pragma once
// The bar across the top of a navigation controller: the top item's title
// (or title view) in the middle, its bar buttons at the sides, and a back
// button to the item below when the top item has no left button. 44 points
// high below the status bar, its background reaching up under the status bar.
// Views others add to the bar stay as they are.

#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/AttributedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/View.h"

namespace ui {

class NavigationBar : public View {
  public:
    enum class Style { Default, Black };
    static constexpr double kHeight = 44;
    // Space at the bar's edges and between buttons.
    static constexpr double kEdgeMargin = 16;
    static constexpr double kItemSpacing = 8;

    NavigationBar();

    Style barStyle() const { return style_; }
    void setBarStyle(Style style);
    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool translucent);
    // Null: the style's own colour.
    const std::optional<Color>& barTintColor() const { return barTint_; }
    void setBarTintColor(std::optional<Color> color);
    // Nullopt: the style's own background and hairline; an empty picture
    // draws nothing (a clear bar).
    const std::optional<Image>& backgroundImage() const { return background_; }
    void setBackgroundImage(std::optional<Image> image);
    const std::optional<Image>& shadowImage() const { return shadow_; }
    void setShadowImage(std::optional<Image> image);
    // Font and colour of the title (bold 17, black or white by style).
    const TextAttributes& titleTextAttributes() const { return titleAttributes_; }
    void setTitleTextAttributes(TextAttributes attributes);

    // Bottom to top; the last is shown.
    void setItems(std::vector<NavigationItem*> items);
    NavigationItem* topItem() const { return items_.empty() ? nullptr : items_.back(); }
    NavigationItem* backItem() const {
        return items_.size() < 2 ? nullptr : items_[items_.size() - 2];
    }
    // Run when the back button is tapped (the navigation controller pops).
    void setBackAction(std::function<void()> action) { backAction_ = std::move(action); }

    // The views the bar shows now (tests tap them; null when not shown).
    Button* backButton() const { return back_.get(); }
    View* viewForItem(const BarButtonItem* item) const;
    Label* titleLabel() const { return title_.get(); }

    // Rebuilds the buttons and the title from the items.
    void reload();

    void layoutSubviews() override;
    void draw(GraphicsContext& context, const Rect& rect) override;

  private:
    std::shared_ptr<View> makeItemView(const BarButtonItemPtr& item);
    Color backgroundColorForStyle() const;

    Style style_ = Style::Default;
    bool translucent_ = true;
    std::optional<Color> barTint_;
    std::optional<Image> background_;
    std::optional<Image> shadow_;
    TextAttributes titleAttributes_;
    std::vector<NavigationItem*> items_;
    std::function<void()> backAction_;
    // What the bar made (and removes when it rebuilds).
    std::shared_ptr<Button> back_;
    std::shared_ptr<Label> title_;
    // The top item's smallest title size (0: the title does not shrink).
    double titleMinimumFontSize_ = 0;
    std::shared_ptr<View> titleView_;
    std::vector<std::pair<const BarButtonItem*, std::shared_ptr<View>>> left_;
    std::vector<std::pair<const BarButtonItem*, std::shared_ptr<View>>> right_;
};

}  // namespace ui
