#include "ui/controls/HorizontalMenu.h"

#include <cmath>
#include <iterator>

#include "app/MySingleton.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/Alive.h"
#include "platform/ui/Animator.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextMeasurer.h"
#include "ui/controls/AppDelegateHooks.h"
#include "ui/controls/ViewLayout.h"

namespace {

constexpr ui::Color kLineGrey = ui::Color::rgb255(223, 223, 223);

struct Action {
    const char* type;
    const char* title;
    const char* image;
};

constexpr Action kActions[] = {
    {ItemType_Post, "发帖", "fatie_icon.png"},
    {ItemType_Space, "圈子空间", "kongjian_icon.png"},
};
constexpr std::size_t kActionCount = std::size(kActions);

ui::Size screenSize() {
    return ui::Screen::main().applicationFrame().size;
}

}  // namespace

HorizontalMenu::HorizontalMenu() {
    const auto [w, h] = screenSize();
    setBackgroundColor(ui::Color::clear());
    setFrame({0, -h, w, h});
    setHidden(true);

    bgView_ = std::make_shared<ui::View>(ui::Rect{0, 0, w, h});
    bgView_->setBackgroundColor(ui::Color::clear());
    bgView_->addGestureRecognizer(
        std::make_shared<ui::TapGestureRecognizer>([this](ui::GestureRecognizer& g) { tapbg(g); }));
    addSubview(bgView_);

    mainView_ = std::make_shared<ui::View>(ui::Rect{0, -kBarHeight, w, kBarHeight});
    mainView_->setBackgroundColor(ui::Color::white());
    auto tap = std::make_shared<ui::TapGestureRecognizer>(
        [this](ui::GestureRecognizer& g) { handleTapAppEvent(g); });
    tap->setNumberOfTouchesRequired(1);
    tap->setNumberOfTapsRequired(1);
    tap->setDelegate(this);
    mainView_->addGestureRecognizer(tap);
    addSubview(mainView_);
}

void HorizontalMenu::createMainView() {
    // A second call replaces the items rather than piling new ones on the old.
    layout::removeSubviews(*mainView_);

    const double itemWidth = std::floor(screenSize().width / kActionCount);
    const ui::Font font = ui::Font::system(15);
    for (std::size_t i = 0; i < kActionCount; ++i) {
        const Action& action = kActions[i];
        auto item = std::make_shared<ui::View>(
            ui::Rect{static_cast<double>(i) * itemWidth, 0, itemWidth, kBarHeight});
        item->setTag(kItemTagBase + static_cast<int>(i));
        if (dataSource_ && !dataSource_->HorizontalMenuIsEnabledMenuItem(*this, action.type)) {
            item->setBackgroundColor(ui::Color::gray());
        }

        double titleWidth = ui::TextMeasurer::current().size(action.title, font).width;
        if (titleWidth + 30 >= itemWidth) {
            titleWidth = itemWidth - 30;
        }
        auto title = std::make_shared<ui::Label>(
            ui::Rect{(itemWidth - titleWidth) / 2, 0, titleWidth, kBarHeight});
        title->setFont(font);
        title->setBackgroundColor(ui::Color::clear());
        title->setTextAlignment(ui::TextAlignment::Center);
        title->setNumberOfLines(0);
        title->setText(action.title);
        item->addSubview(title);

        auto icon = std::make_shared<ui::ImageView>(ui::Rect{title->frame().x() - 25, 20, 20, 20});
        icon->setImage(media::ImageResources::shared().imageNamed(action.image));
        item->addSubview(icon);

        if (i + 1 < kActionCount) {
            auto separator = std::make_shared<ui::View>(ui::Rect{itemWidth, 5, 1, 50});
            separator->setBackgroundColor(kLineGrey);
            item->addSubview(separator);
        }
        mainView_->addSubview(item);
    }
}

void HorizontalMenu::animateOpen() {
    const auto [w, h] = screenSize();
    if (!isOpen_) {
        setHidden(false);
        setFrame({0, 0, w, h});
    }
    if (delegate_) {
        delegate_->HorizontalMenuAnimated(isOpen_);
    }
    auto weak = ui::alive(this);
    ui::Animator::animate(
        animationDuration_, 0, ui::Animator::Curve::EaseOut,
        [this] {
            auto bar = mainView_->frame();
            if (isOpen_) {
                bar.origin.y = -kBarHeight;
                mainView_->setFrame(bar);
                bgView_->setBackgroundColor(ui::Color::clear());
                bgView_->setAlpha(1);
                isOpen_ = false;
            } else {
                bar.origin.y = 0;
                mainView_->setFrame(bar);
                bgView_->setBackgroundColor(ui::Color::black());
                bgView_->setAlpha(0.6);
                isOpen_ = true;
            }
        },
        [weak](bool) {
            auto self = weak.lock();
            if (!self) {
                return;
            }
            if (self->isOpen_) {
                auto* app = getAppDelegate();
                if (app && !MySingleton::instance().isPelmoraProject()) {
                    app->loadGuideImageWithKey(kGuideKey);
                }
                return;
            }
            const auto [w, h] = screenSize();
            self->setHidden(true);
            self->setFrame({0, -h, w, h});
        });
}

void HorizontalMenu::reSet() {
    const auto [w, h] = screenSize();
    auto bar = mainView_->frame();
    bar.origin.y = -kBarHeight;
    mainView_->setFrame(bar);
    setHidden(true);
    setFrame({0, -h, w, h});
    isOpen_ = false;
}

void HorizontalMenu::tapbg(ui::GestureRecognizer& /*recognizer*/) {
    animateOpen();
}

void HorizontalMenu::handleTapAppEvent(ui::GestureRecognizer& recognizer) {
    ui::View* touched = mainView_->hitTest(recognizer.locationInView(mainView_.get()));
    if (!touched || !delegate_) {
        return;
    }
    const int index = touched->tag() - kItemTagBase;
    if (index >= 0 && static_cast<std::size_t>(index) < kActionCount) {
        delegate_->HorizontalMenuItemSelected(kActions[index].type);
    }
}
