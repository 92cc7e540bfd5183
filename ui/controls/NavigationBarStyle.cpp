#include "ui/controls/NavigationBarStyle.h"

#include "platform/foundation/DeviceInfo.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"

namespace navstyle {

namespace {

std::shared_ptr<ui::Button> imageButton(const std::string& image,
                                        const std::string& highlightedImage,
                                        std::function<void()> action, double width, double height) {
    auto& pictures = media::ImageResources::shared();
    auto button = std::make_shared<ui::Button>(ui::Rect{0, 0, width, height});
    button->setBackgroundImage(pictures.imageNamed(image), ui::ControlState::Normal);
    button->setBackgroundImage(pictures.imageNamed(highlightedImage),
                               ui::ControlState::Highlighted);
    if (action)
        button->addAction(ui::ControlEvent::TouchUpInside,
                          [action = std::move(action)](ui::Control&) { action(); });
    return button;
}

}  // namespace

void setNavigationBGImage(ui::NavigationBar& bar) {
    ui::TextAttributes title;
    title.font = ui::Font::named("Helvetica-Bold", 18);
    title.foregroundColor = ui::Color::white();
    bar.setTitleTextAttributes(title);
    auto background = media::ImageResources::shared().imageNamed("Navigation-BG-ios7.png");
    if (background.isNull())
        bar.setBarTintColor(ui::Color::rgb255(36, 178, 120));
    else
        bar.setBackgroundImage(background);
    bar.setTintColor(ui::Color::white());
    bar.setBarStyle(ui::NavigationBar::Style::Black);
}

void setLeftBarButtonItem(ui::NavigationItem& item, const std::string& image,
                          const std::string& highlightedImage, std::function<void()> action,
                          double width, double height) {
    if (foundation::DeviceInfo::current().idiom == foundation::UserInterfaceIdiom::kPad)
        return;
    auto button = imageButton(image, highlightedImage, std::move(action), width, height);
    item.setLeftBarButtonItem(std::make_shared<ui::BarButtonItem>(button));
}

void setRightBarButtonItem(ui::NavigationItem& item, const std::string& image,
                           const std::string& highlightedImage, std::function<void()> action,
                           double width, double height) {
    auto button = imageButton(image, highlightedImage, std::move(action), width, height);
    item.setRightBarButtonItem(std::make_shared<ui::BarButtonItem>(button));
}

}  // namespace navstyle
