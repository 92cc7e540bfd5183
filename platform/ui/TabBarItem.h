#pragma once
// A view controller's entry in a tab bar: title, pictures and badge.

#include <functional>
#include <string>

#include "platform/ui/Image.h"

namespace ui {

class TabBarItem {
  public:
    TabBarItem() = default;
    TabBarItem(std::string title, Image image, int tag = 0)
        : title_(std::move(title)), image_(std::move(image)), tag_(tag), titleSet_(true) {}

    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    const Image& image() const { return image_; }
    void setImage(Image image);
    // Shown while the tab is selected; the plain picture when null.
    const Image& selectedImage() const { return selectedImage_; }
    void setSelectedImage(Image image);
    // Empty: no badge.
    const std::string& badgeValue() const { return badge_; }
    void setBadgeValue(std::string value);
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool hasTitle() const { return titleSet_; }

    void setChangeHandler(std::function<void()> handler) { changed_ = std::move(handler); }

  private:
    void changed() {
        if (changed_)
            changed_();
    }

    std::string title_;
    Image image_;
    Image selectedImage_;
    std::string badge_;
    int tag_ = 0;
    bool enabled_ = true;
    bool titleSet_ = false;
    std::function<void()> changed_;
};

}  // namespace ui
