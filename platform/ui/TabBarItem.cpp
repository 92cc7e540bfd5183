#include "platform/ui/TabBarItem.h"

namespace ui {

void TabBarItem::setTitle(std::string title) {
    title_ = std::move(title);
    titleSet_ = true;
    changed();
}

void TabBarItem::setImage(Image image) {
    image_ = std::move(image);
    changed();
}

void TabBarItem::setSelectedImage(Image image) {
    selectedImage_ = std::move(image);
    changed();
}

void TabBarItem::setBadgeValue(std::string value) {
    badge_ = std::move(value);
    changed();
}

void TabBarItem::setEnabled(bool enabled) {
    enabled_ = enabled;
    changed();
}

}  // namespace ui
