/*
 * Draws one row of the business list: an avatar with a count badge, a number, a name and a time.
 * The constructor builds the views once; setProjectForCell fills them from a JSON record and lays
 * the row out again, since the widths depend on the texts. The badge is set separately by
 * setBadgeViewNum, which takes its look from the free function listBadge. A reused cell therefore
 * needs both calls, or it keeps the badge of its earlier record.
 */
#include "business/list/TDBusinessListCell.h"

#include <algorithm>

#include "app/avatar/AvatarLoader.h"
#include "platform/foundation/JsonText.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/TextMeasurer.h"

namespace business {

using foundation::Json;

namespace {

std::shared_ptr<ui::Label> makeLabel(double size, const ui::Color& color) {
    auto label = std::make_shared<ui::Label>();
    label->setFont(ui::Font::system(size));
    label->setTextColor(color);
    return label;
}

}  // namespace

// Zero and negative counts return the default badge. The frames grow to the left with the digits
// while the right edge stays at 54: 38 + 16, 35 + 19 and 33 + 21. So 9 takes the small picture, 99
// the middle one, and 100 the widest with "99+".
ListBadge listBadge(std::int64_t count) {
    ListBadge badge;
    if (count <= 0)
        return badge;
    badge.hidden = false;
    if (count <= 9) {
        badge.picture = "IM-Badge.png";
        badge.frame = {38, 5, 16, 16};
    } else if (count <= 99) {
        badge.picture = "IM-Badge2.png";
        badge.frame = {35, 5, 19, 16};
    } else {
        badge.picture = "IM-Badge3.png";
        badge.frame = {33, 5, 21, 16};
    }
    badge.text = count >= 100 ? "99+" : std::to_string(count);
    return badge;
}

// The loader is kept as a plain pointer and may be null. The badge is added last so that it lies
// over the avatar's corner, and it stays hidden until a count arrives.
TDBusinessListCell::TDBusinessListCell(AvatarLoader* avatars)
    : ui::TableViewCell(Style::Default, getIdentifier()), avatars_(avatars) {
    setSelectionStyle(SelectionStyle::None);
    auto* content = contentView();
    backView_ = std::make_shared<ui::View>(ui::Rect{0, 0, 320, kHeight});
    backView_->setBackgroundColor(ui::Color::white());
    content->addSubview(backView_);
    iconView_ = std::make_shared<ui::ImageView>(ui::Rect{10, 10, 40, 40});
    backView_->addSubview(iconView_);
    number_ = makeLabel(15, ui::Color::rgb255(52, 52, 52));
    number_->setFrame({60, 8, 150, 22});
    backView_->addSubview(number_);
    name_ = makeLabel(14, ui::Color::rgb255(120, 120, 120));
    name_->setFrame({60, 32, 250, 20});
    backView_->addSubview(name_);
    time_ = makeLabel(14, ui::Color::rgb255(153, 153, 153));
    time_->setFrame({200, 9, 115, 20});
    backView_->addSubview(time_);
    auto line = std::make_shared<ui::View>(ui::Rect{0, kHeight - 0.5, 320, 0.5});
    line->setBackgroundColor(ui::Color::rgb255(229, 229, 229));
    line->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    backView_->addSubview(line);
    badgeView_ = std::make_shared<ui::View>(ui::Rect{38, 5, 16, 16});
    badgeView_->setHidden(true);
    badgeIcon_ = std::make_shared<ui::ImageView>(ui::Rect{0, 0, 16, 16});
    badgeView_->addSubview(badgeIcon_);
    badgeNum_ = makeLabel(11, ui::Color::white());
    badgeNum_->setTextAlignment(ui::TextAlignment::Center);
    badgeNum_->setFrame({0, 0, 16, 16});
    badgeView_->addSubview(badgeNum_);
    backView_->addSubview(badgeView_);
}

void TDBusinessListCell::setProjectForCell(const Json& record) {
    number_->setText(foundation::jsonMemberTextOr(record, "NAME_CODE", ""));
    name_->setText(foundation::jsonMemberString(record, "BUSINESS_NAME").value_or(""));
    time_->setText(foundation::jsonMemberTextOr(record, "BUSINESS_CREATE_TIME", ""));
    // Without a loader the picture is left as it is.
    if (avatars_)
        avatars_->setImageWithID(iconView_, foundation::jsonMemberTextOr(record, "CREATE_PHONE", ""));
    layoutSubviews();
}

void TDBusinessListCell::setBadgeViewNum(std::int64_t count) {
    const ListBadge badge = listBadge(count);
    badgeView_->setHidden(badge.hidden);
    // A hidden badge keeps its old picture and text; the next positive count replaces them all
    // before they can be seen.
    if (badge.hidden)
        return;
    badgeView_->setFrame(badge.frame);
    badgeIcon_->setFrame({0, 0, badge.frame.width(), badge.frame.height()});
    badgeNum_->setFrame({0, 0, badge.frame.width(), badge.frame.height()});
    badgeIcon_->setImage(media::ImageResources::shared().imageNamed(badge.picture));
    badgeNum_->setText(badge.text);
}

void TDBusinessListCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    const double width = bounds().width();
    backView_->setFrame({0, 0, width, bounds().height()});
    // The time as wide as it needs, 5 points from the right; the number ends
    // 5 points before it. The number tells rows apart, so it is never cut:
    // where both do not fit, the number and then the time take a smaller
    // font, and only the time is cut at last.
    auto& measure = ui::TextMeasurer::current();
    // The number's left edge, 60 from the constructor, is read back from its frame, and the frame
    // set below keeps it unchanged.
    const double numberX = number_->frame().x();
    auto widthOf = [&measure](const std::string& text, double size) {
        return measure.size(text, ui::Font::system(size)).width + 2;
    };
    // Both sizes start from full on each pass, so a reused cell that was shrunk for a long number
    // gets its normal fonts back.
    double numberSize = 15;
    double timeSize = 14;
    auto fits = [&] {
        // In a row 320 wide, 60 + 5 + 5 are taken, so the two texts fit while their widths add up
        // to at most 250.
        return numberX + widthOf(number_->text(), numberSize) + 5 + widthOf(time_->text(), timeSize) + 5 <=
               width;
    };
    // The lower limits end the loops even if the texts still do not fit: the number goes from 15
    // down to 12 first, and only then the time from 14 down to 10.
    while (!fits() && numberSize > 12)
        numberSize -= 0.5;
    while (!fits() && timeSize > 10)
        timeSize -= 0.5;
    number_->setFont(ui::Font::system(numberSize));
    time_->setFont(ui::Font::system(timeSize));
    const double numberWidth = widthOf(number_->text(), numberSize);
    // The time gets what the number leaves: with a number 200 wide in a row of 320 that is 315 -
    // 265 = 50. The inner maximum keeps the width from going negative when nothing is left.
    const double timeWidth = std::min(widthOf(time_->text(), timeSize),
                                      std::max(0.0, width - 5 - (numberX + numberWidth + 5)));
    time_->setFrame({width - 5 - timeWidth, 9, timeWidth, 20});
    // The number normally stretches to 5 before the time. If it alone is too wide for the row, the
    // maximum keeps its full measured width, and its frame runs past that point.
    number_->setFrame({numberX, 8, std::max(numberWidth, time_->frame().x() - 5 - numberX), 22});
    name_->setFrame({60, 32, width - 70, 20});
}

}  // namespace business
