#include "chat/parts/IMListCell.h"

#include <algorithm>
#include <cmath>

#include "chat/parts/TextValue.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/TextMeasurer.h"

namespace {

std::shared_ptr<ui::ImageView> makeImageView(const ui::Rect& frame) {
    auto view = std::make_shared<ui::ImageView>(frame);
    view->setContentMode(ui::ContentMode::ScaleAspectFill);
    view->setClipsToBounds(true);
    return view;
}

std::shared_ptr<ui::Label> makeLabel(const ui::Rect& frame, double size, const ui::Color& color) {
    auto view = std::make_shared<ui::Label>(frame);
    view->setFont(ui::Font::system(size));
    view->setTextColor(color);
    return view;
}

}  // namespace

IMListCell::IMListCell(std::string reuseIdentifier)
    : ui::TableViewCell(Style::Default, std::move(reuseIdentifier)) {
    setFrame({0, 0, 320, kRowHeight});
    contentView()->setFrame(bounds());
    avatar_ = makeImageView({10, 10, 45, 45});
    avatar_->setCornerRadius(4);
    roomView_ = makeImageView({10, 10, 45, 45});
    roomView_->setHidden(true);
    for (int i = 0; i < 4; ++i) {
        avatars_[i] = makeImageView({10, 10, 45, 45});
        avatars_[i]->setCornerRadius(2);
    }
    title_ = makeLabel({63, 9, 160, 22}, 16, ui::Color::black());
    num_ = makeLabel({223, 9, 30, 22}, 13, ui::Color::gray());
    time_ = makeLabel({240, 9, 70, 18}, 12, ui::Color::gray());
    time_->setTextAlignment(ui::TextAlignment::Right);
    subtitle_ = makeLabel({63, 36, 240, 20}, 14, ui::Color::darkGray());
    tanhao_ = makeImageView({63, 37, 18, 18});
    tanhao_->setImage(media::ImageResources::shared().imageNamed("IM-Failed.png"));
    tanhao_->setHidden(true);
    videoConf_ = makeImageView({270, 36, 16, 16});
    videoConf_->setHidden(true);
    interPhone_ = makeImageView({290, 36, 16, 16});
    interPhone_->setHidden(true);
    badgeImage_ = makeImageView({44, 4, 18, 18});
    badgeImage_->setContentMode(ui::ContentMode::ScaleToFill);
    badgeImage_->setHidden(true);
    badgeLabel_ = makeLabel({0, 5, 0, 0}, 12, ui::Color::white());
    badgeLabel_->setHidden(true);

    auto* content = contentView();
    content->addSubview(avatar_);
    content->addSubview(roomView_);
    for (auto& view : avatars_)
        content->addSubview(view);
    for (const auto& view : std::initializer_list<std::shared_ptr<ui::View>>{
             title_, num_, time_, subtitle_, tanhao_, videoConf_, interPhone_, badgeImage_,
             badgeLabel_})
        content->addSubview(view);
}

ui::ImageView* IMListCell::avatarImageView(int index) const {
    if (index < 1 || index > 4)
        return nullptr;
    return avatars_[index - 1].get();
}

std::string IMListCell::badgeText(std::int64_t count) {
    return count >= 100 ? "99+" : std::to_string(count);
}

void IMListCell::showBadge(std::string_view count) {
    showBadge(chatparts::integerValue(count));
}

void IMListCell::showBadge(std::int64_t count) {
    badgeImage_->setHidden(count == 0);
    badgeLabel_->setHidden(count == 0);
    const std::string text = badgeText(count);
    badgeLabel_->setText(text);
    const ui::Size size = ui::TextMeasurer::current().size(text, badgeLabel_->font());
    const double x = kBadgeCentreX - size.width / 2;
    auto& pictures = media::ImageResources::shared();
    if (count <= 9) {
        badgeLabel_->setFrame({x - 2, 5, size.width, size.height});
        badgeImage_->setImage(pictures.imageNamed("IM-Badge.png"));
        badgeImage_->setFrame({44, 4, 18, 18});
    } else if (count <= 99) {
        badgeLabel_->setFrame({x - 4, 5, size.width, size.height});
        badgeImage_->setImage(pictures.imageNamed("IM-Badge2.png"));
        badgeImage_->setFrame({39, 4, 23, 18});
    } else {
        badgeLabel_->setFrame({x - 9, 4, size.width, size.height});
        badgeImage_->setImage(pictures.imageNamed("IM-Badge3.png"));
        badgeImage_->setFrame({33, 4, 26, 15});
    }
}

void IMListCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    // The time keeps to the right edge whatever the table's width.
    const double width = contentView()->bounds().width();
    time_->setFrame({width - 80, 9, 70, 18});
    // A room's member count follows its name, on the name's line: standing
    // apart by the time it would read as one more unread count.
    const ui::Rect title = title_->frame();
    const auto& measurer = ui::TextMeasurer::current();
    const double numWidth = num_->text().empty() ? 0 : std::ceil(measurer.size(num_->text(), num_->font()).width);
    const double room = std::max(0.0, time_->frame().x() - kNumGap - title.x() - (numWidth > 0 ? numWidth + kNumGap : 0));
    const double titleWidth = std::min(room, std::ceil(measurer.size(title_->text(), title_->font()).width));
    title_->setFrame({title.x(), title.y(), titleWidth, title.height()});
    num_->setFrame({title.x() + titleWidth + kNumGap, title.y(), numWidth, title.height()});
}
