#pragma once
// The bar of tabs along the bottom of a tab bar controller, 49 points high:
// one button per item (picture over title, a badge at its top right), the
// selected one tinted.

#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/Control.h"
#include "platform/ui/Image.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/View.h"

namespace ui {

class TabBar : public View {
  public:
    static constexpr double kHeight = 49;

    TabBar();

    void setItems(std::vector<TabBarItem*> items);
    const std::vector<TabBarItem*>& items() const { return items_; }
    // -1: none.
    int selectedIndex() const { return selected_; }
    void setSelectedIndex(int index);

    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool translucent);
    // A picture drawn across the whole bar in place of its tint. An opaque
    // one makes the bar opaque, as on the phone: the pages then end above it
    // instead of running under it.
    const Image& backgroundImage() const { return background_; }
    void setBackgroundImage(Image image);
    const std::optional<Color>& barTintColor() const { return barTint_; }
    void setBarTintColor(std::optional<Color> color);
    const std::optional<Color>& selectedTintColor() const { return selectedTint_; }
    void setSelectedTintColor(std::optional<Color> color);

    // Run when a tab is tapped, the selected one included.
    void setTapHandler(std::function<void(int index)> handler) { tap_ = std::move(handler); }
    // The button of tab `index` (tests tap it).
    View* buttonAt(int index) const;
    // Where tab `index` lies in the bar.
    Rect itemRect(int index) const;

    // Redraws after an item changed.
    void reload();

    void layoutSubviews() override;
    void draw(GraphicsContext& context, const Rect& rect) override;

  private:
    class ItemButton;

    std::vector<TabBarItem*> items_;
    std::vector<std::shared_ptr<ItemButton>> buttons_;
    int selected_ = -1;
    bool translucent_ = true;
    Image background_;
    std::optional<Color> barTint_;
    std::optional<Color> selectedTint_;
    std::function<void(int)> tap_;
};

}  // namespace ui
