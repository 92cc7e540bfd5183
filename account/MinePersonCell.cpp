#include "account/MinePersonCell.h"

#include "account/AccountResources.h"
#include "platform/ui/Font.h"
#include "platform/ui/GestureRecognizer.h"

namespace account {

MinePersonCell::MinePersonCell(std::string reuseIdentifier)
    : ui::TableViewCell(Style::Default, std::move(reuseIdentifier)) {
    setSelectionStyle(SelectionStyle::None);
    minePicImage_ = std::make_shared<ui::ImageView>(ui::Rect{15, 15, 65, 65});
    minePicImage_->setCornerRadius(8);
    minePicImage_->setClipsToBounds(true);
    mineNameLabel_ = std::make_shared<ui::Label>(ui::Rect{95, 20, 200, 26});
    mineNameLabel_->setFont(ui::Font::boldSystem(18));
    mineMobileNumLabel_ = std::make_shared<ui::Label>(ui::Rect{95, 52, 200, 22});
    mineMobileNumLabel_->setFont(ui::Font::system(15));
    mineMobileNumLabel_->setTextColor(ui::Color::rgb255(128, 128, 128));
    expertStarView_ = std::make_shared<ui::View>(ui::Rect{200, 24, 100, 18});
    for (int i = 0; i < 5; ++i) {
        auto star = std::make_shared<ui::ImageView>(ui::Rect{i * 20.0, 0, 18, 18});
        star->setTag(kFirstStarTag + i);
        expertStarView_->addSubview(star);
    }
    contentView()->addSubview(minePicImage_);
    contentView()->addSubview(mineNameLabel_);
    contentView()->addSubview(mineMobileNumLabel_);
    contentView()->addSubview(expertStarView_);
    addGestureRecognizer(std::make_shared<ui::LongPressGestureRecognizer>(
        [this](ui::GestureRecognizer& recognizer) {
            if (recognizer.state() == ui::GestureState::Began)
                longPressCopy();
        }));
}

void MinePersonCell::refreshExpertStarLevel(int level) {
    expertStarView_->setHidden(level == -1);
    for (int i = 0; i < 5; ++i) {
        if (auto* star = dynamic_cast<ui::ImageView*>(expertStarView_->viewWithTag(kFirstStarTag + i)))
            star->setImage(accountImage(i < level ? "star_big_1" : "star_big_0"));
    }
}

void MinePersonCell::longPressCopy() {
    if (auto delegate = personDelegate_.lock())
        delegate->longPressCopy();
}

}  // namespace account
