/*
 * Builds the header cell's four labels once, in the constructor, and leaves name, mobile and
 * avatar text to the owner through the label accessors. The stars change only through
 * refreshExpertStarLevel, and layoutSubviews places everything at fixed offsets.
 */
#include "experts/MinePersonCell.h"

#include "platform/ui/Font.h"
#include "platform/ui/GestureRecognizer.h"

namespace experts {

MinePersonCell::MinePersonCell(const std::string& reuseIdentifier)
    : ui::TableViewCell(Style::Default, reuseIdentifier) {
    setSelectionStyle(SelectionStyle::None);
    avatar_ = std::make_shared<ui::Label>();
    avatar_->setBackgroundColor(ui::Color::rgb255(200, 225, 215));
    avatar_->setTextAlignment(ui::TextAlignment::Center);
    avatar_->setTextColor(ui::Color::white());
    avatar_->setFont(ui::Font::boldSystem(26));
    name_ = std::make_shared<ui::Label>();
    name_->setFont(ui::Font::boldSystem(17));
    mobile_ = std::make_shared<ui::Label>();
    mobile_->setFont(ui::Font::system(14));
    mobile_->setTextColor(ui::Color::gray());
    stars_ = std::make_shared<ui::Label>();
    stars_->setFont(ui::Font::system(14));
    stars_->setTextColor(ui::Color::rgb255(255, 170, 0));
    for (const auto& v : {avatar_, name_, mobile_, stars_})
        contentView()->addSubview(v);
    auto press = std::make_shared<ui::LongPressGestureRecognizer>([this](ui::GestureRecognizer& g) {
        // Acting on Began alone makes one press copy once, whatever states follow.
        if (g.state() == ui::GestureState::Began && longPressCopy)
            longPressCopy();
    });
    addGestureRecognizer(press);
}

// Level 3 gives "★★★☆☆"; 0 shows five empty stars, and a level above 5 looks the same as 5.
void MinePersonCell::refreshExpertStarLevel(int level) {
    if (level < 0) {
        stars_->setHidden(true);
        return;
    }
    std::string text;
    for (int i = 0; i < 5; ++i)
        text += i < level ? "★" : "☆";
    stars_->setText(text);
    stars_->setHidden(false);
}

void MinePersonCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    const double w = contentView()->bounds().width();
    avatar_->setFrame({15, 15, 65, 65});
    // Text starts at 95, the avatar's 15 + 65 plus a gap of 15; w - 110 leaves 15 free on the
    // right.
    name_->setFrame({95, 18, w - 110, 22});
    mobile_->setFrame({95, 44, w - 110, 18});
    stars_->setFrame({95, 64, w - 110, 16});
}

}  // namespace experts
