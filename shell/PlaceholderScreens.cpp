#include "shell/PlaceholderScreens.h"

namespace shell::placeholder {

PlaceholderScreen::PlaceholderScreen(std::string className, std::string title)
    : className_(std::move(className)) {
    setTitle(std::move(title));
    setExtendsUnderTopBar(false);
}

void PlaceholderScreen::loadView() {
    // Only a starting size: the masks let the root follow its container both ways, while the label
    // follows in width and stays 200 points down.
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, 320, 504});
    root->setBackgroundColor(ui::Color::rgb255(242, 242, 242));
    root->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    auto label = std::make_shared<ui::Label>(ui::Rect{20, 200, 280, 24});
    label->setText(title());
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setTextColor(ui::Color::gray());
    label->setFont(ui::Font::system(17));
    label->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    root->addSubview(label);
    setView(root);
}

}  // namespace shell::placeholder
