#include "experts/TDToolBarSelectView.h"

#include <algorithm>
#include <cstdio>

#include "platform/foundation/LocalizedStrings.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/GestureRecognizer.h"

namespace experts {

TDToolBarSelectView::TDToolBarSelectView(const ui::Rect& frame) : ui::View(frame) {
    setBackgroundColor(ui::Color::rgb255(245, 245, 245));
    honourSpeLabel_ = std::make_shared<ui::Label>();
    honourSpeLabel_->setText(foundation::localizedString("已选"));
    honourSpeLabel_->setFont(ui::Font::system(14));
    addSubview(honourSpeLabel_);
    strip_ = std::make_shared<ui::View>();
    // One recogniser on the strip: a tap anywhere on a tile removes its
    // expert, a tap beside the tiles does nothing.
    strip_->addGestureRecognizer(
        std::make_shared<ui::TapGestureRecognizer>([this](ui::GestureRecognizer& tap) {
            const ui::Point at = tap.locationInView(strip_.get());
            for (const auto& tile : strip_->subviews()) {
                if (tile->tag() > 0 && tile->frame().contains(at)) {
                    tapTile(static_cast<std::size_t>(tile->tag() - 1));
                    return;
                }
            }
        }));
    addSubview(strip_);
    enterBtn_ = std::make_shared<ui::Button>();
    enterBtn_->setTitle(foundation::localizedString("确定"));
    enterBtn_->setTitleColor(ui::Color::white());
    enterBtn_->setBackgroundColor(ui::Color::rgb255(52, 200, 148));
    enterBtn_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { enterBtnAction(); });
    addSubview(enterBtn_);
}

void TDToolBarSelectView::layoutSubviews() {
    const double w = bounds().width();
    const double h = bounds().height();
    honourSpeLabel_->setFrame({8, 14, 40, 20});
    enterBtn_->setFrame({w - 68, (h - 34) / 2, 60, 34});
    strip_->setFrame({52, 10, w - 52 - 76, h - 20});
    rebuildTiles();
}

void TDToolBarSelectView::rebuildTiles() {
    for (const auto& tile : std::vector<std::shared_ptr<ui::View>>(strip_->subviews()))
        tile->removeFromSuperview();
    const double a = strip_->bounds().height() - 15;
    for (std::size_t i = 0; i < selected_.size(); ++i) {
        auto tile = std::make_shared<ui::View>(ui::Rect{(a + 8) * i + 4, 0, a, a + 15});
        tile->setTag(static_cast<int>(i) + 1);
        const std::string name = nameOf ? nameOf(selected_[i]) : selected_[i];
        // The default face until the expert's own avatar is there.
        auto avatar = std::make_shared<ui::ImageView>(ui::Rect{0, 0, a, a});
        avatar->setBackgroundColor(ui::Color::rgb255(200, 225, 215));
        avatar->setImage(media::ImageResources::shared().imageNamed("Default_Avatar"));
        avatar->setUserInteractionEnabled(false);
        tile->addSubview(avatar);
        if (showAvatar)
            showAvatar(avatar, selected_[i]);

        if (i == 0) {  // the chief expert
            auto badge = std::make_shared<ui::ImageView>(ui::Rect{a * 2 / 3, a * 2 / 3, a / 3, a / 3});
            badge->setImage(media::ImageResources::shared().imageNamed("TDFirstExpertLogo.png"));
            badge->setUserInteractionEnabled(false);
            tile->addSubview(badge);
        }
        auto caption = std::make_shared<ui::Label>(ui::Rect{0, a, a, 15});
        caption->setText(name);
        caption->setFont(ui::Font::system(11));
        caption->setTextAlignment(ui::TextAlignment::Center);
        tile->addSubview(caption);
        strip_->addSubview(tile);
    }
}

void TDToolBarSelectView::updateSelectCellStatusByMobile(const std::string& mobile) {
    if (mobile.empty())
        return;
    auto it = std::find(selected_.begin(), selected_.end(), mobile);
    if (it != selected_.end()) {
        selected_.erase(it);
    } else {
        if (static_cast<int>(selected_.size()) >= selectMaxNum_) {
            char message[128];
            std::snprintf(message, sizeof message,
                          foundation::localizedString("选专家不能多于%d个").c_str(), selectMaxNum_);
            if (showAlert)
                showAlert(message);
            return;
        }
        selected_.push_back(mobile);
    }
    rebuildTiles();
    if (handleUpdateSelectNumEvent)
        handleUpdateSelectNumEvent();
}

void TDToolBarSelectView::tapTile(std::size_t position) {
    if (position >= selected_.size())
        return;
    const std::string mobile = selected_[position];
    selected_.erase(selected_.begin() + static_cast<long>(position));
    rebuildTiles();
    if (handleDeleteCellEvent)
        handleDeleteCellEvent(mobile);
    if (handleUpdateSelectNumEvent)
        handleUpdateSelectNumEvent();
}

void TDToolBarSelectView::enterBtnAction() {
    if (!selected_.empty() && handleEnterBtnActionEvent)
        handleEnterBtnActionEvent(selected_);
}

void TDToolBarSelectView::removeAllSelectedExpertView() {
    selected_.clear();
    rebuildTiles();
}

}  // namespace experts
