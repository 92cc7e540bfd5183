/*
 * Draws one invitation as a table row and reports taps on its three buttons by tag. The
 * constructor builds the subviews once, setInvite fills them from a record and asks for a layout,
 * and layoutSubviews places them from the current width. As a cell is reused for other rows, what
 * belongs to the row lives in the button tags and in logo_. The cell decides nothing itself:
 * onButton hands the tag to its owner.
 */
#include "business/invite/TDInviteCell.h"

#include <algorithm>

#include "platform/foundation/JsonText.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/Alive.h"
#include "platform/ui/TextMeasurer.h"
#include "ui/controls/WebImageLoader.h"
#include "business/invite/InviteContext.h"

namespace business {

using foundation::Json;

namespace {

const ui::Color kGreen = ui::Color::rgb255(52, 200, 148);
const ui::Color kDark = ui::Color::rgb255(52, 52, 52);
const ui::Color kGrey = ui::Color::rgb255(120, 120, 120);

std::shared_ptr<ui::Label> makeLabel(double size, const ui::Color& color) {
    auto label = std::make_shared<ui::Label>();
    label->setFont(ui::Font::system(size));
    label->setTextColor(color);
    return label;
}

std::string text(const Json& record, const char* key) {
    return foundation::jsonMemberTextOr(record, key, "");
}

}  // namespace

// Builds the subviews once for the life of the cell. The 320-wide frames are starting values that
// layoutSubviews makes fit, and labels and buttons get their first frame there. backView_ has to
// exist before the first makeButton call, which adds to it.
TDInviteCell::TDInviteCell() : ui::TableViewCell(Style::Default, getIdentifier()) {
    setSelectionStyle(SelectionStyle::None);
    // The background block lies in front of the cell's own content.
    backView_ = std::make_shared<ui::View>(ui::Rect{0, 0, 320, kHeight});
    backView_->setBackgroundColor(ui::Color::white());
    backView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    contentView()->addSubview(backView_);
    icon_ = std::make_shared<ui::ImageView>(ui::Rect{10, 10, 40, 40});
    icon_->setCornerRadius(20);
    icon_->setClipsToBounds(true);
    backView_->addSubview(icon_);
    title_ = makeLabel(16, kDark);
    backView_->addSubview(title_);
    invite_ = makeLabel(14, kGrey);
    backView_->addSubview(invite_);
    managerBox_ = std::make_shared<ui::View>();
    managerBox_->setBorderWidth(1);
    managerBox_->setBorderColor(ui::Color::darkGray());
    managerBox_->setCornerRadius(3);
    backView_->addSubview(managerBox_);
    manager_ = makeLabel(13, kGrey);
    manager_->setTextAlignment(ui::TextAlignment::Center);
    managerBox_->addSubview(manager_);
    accept_ = makeButton("同意");
    accept_->setBackgroundColor(kGreen);
    accept_->setTitleColor(ui::Color::white());
    refuse_ = makeButton("拒绝");
    refuse_->setBorderWidth(1);
    refuse_->setBorderColor(ui::Color::red());
    refuse_->setTitleColor(ui::Color::red());
    phone_ = makeButton("");
    phone_->setImage(media::ImageResources::shared().imageNamed("Sip-Make-Call"));
    status_ = makeLabel(14, kGrey);
    status_->setTextAlignment(ui::TextAlignment::Center);
    backView_->addSubview(status_);
    auto line = std::make_shared<ui::View>(ui::Rect{0, kHeight - 0.5, 320, 0.5});
    line->setBackgroundColor(ui::Color::rgb255(229, 229, 229));
    line->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    backView_->addSubview(line);
}

// The action reads both onButton and the sender's tag at the moment of the tap, so a reused cell
// reports its present row, and onButton may be set after construction or left empty.
std::shared_ptr<ui::Button> TDInviteCell::makeButton(const char* title) {
    auto button = std::make_shared<ui::Button>();
    button->setTitle(foundation::localizedString(title));
    button->titleLabel()->setFont(ui::Font::system(14));
    button->setCornerRadius(3);
    button->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control& sender) {
        if (onButton)
            onButton(sender.tag());
    });
    backView_->addSubview(button);
    return button;
}

void TDInviteCell::setInvite(const Json& record, int row) {
    title_->setText(foundation::jsonMemberStringOr(record, "PRO_NAME"));
    // "邀请%@加入项目" with the name alone in green.
    const std::string name = foundation::jsonMemberStringOr(record, "INVITEE_NAME");
    ui::TextAttributes plain;
    plain.font = ui::Font::system(14);
    plain.foregroundColor = kGrey;
    ui::TextAttributes green = plain;
    green.foregroundColor = kGreen;
    ui::AttributedString line("邀请", plain);
    line.append(name, green);
    line.append("加入项目", plain);
    invite_->setAttributedText(std::move(line));
    manager_->setText("项目经理: " + foundation::jsonMemberStringOr(record, "PRO_MANAGER_NAME"));

    const InviteStatusShown shown = inviteStatusShown(text(record, "AUDIT_STATUS"));
    accept_->setHidden(!shown.buttons);
    refuse_->setHidden(!shown.buttons);
    status_->setHidden(shown.buttons);
    if (shown.label)
        status_->setText(foundation::localizedString(*shown.label));
    // Row 2 gives 123002, 234002 and 345002. The offsets lie 111000 apart, so the three ranges
    // stay distinct as long as the row is below that.
    accept_->setTag(row + kAcceptTag);
    refuse_->setTag(row + kRefuseTag);
    phone_->setTag(row + kCallTag);

    // The circle's logo by its address; the stand-in until it arrives.
    const std::string logo = text(record, "CIRCLE_LOGO");
    // Stored before the load starts, since the callback compares its own address with this one: an
    // image for an invitation the cell no longer shows is dropped.
    logo_ = logo;
    // Set on every call, so a reused cell does not keep the previous circle's logo while the new
    // one loads or when there is no address.
    icon_->setImage(media::ImageResources::shared().imageNamed("circleiconsec"));
    if (!logo.empty()) {
        auto weak = ui::alive(this);
        WebImageLoader::shared().loadImage(logo, [weak, logo](ui::Image image) {
            auto self = weak.lock();
            if (self && self->logo_ == logo && !image.isNull())
                self->icon_->setImage(std::move(image));
        });
    }
    // The manager's box is sized from its text, so new text needs a new layout pass.
    setNeedsLayout();
}

// At a width of 320 the title runs from 60 to 230, accept from 235 to 271 and refuse from 275 to
// 311; the status takes 230 to 310 in their place.
void TDInviteCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    const double W = bounds().width();
    backView_->setFrame({0, 0, W, kHeight});
    title_->setFrame({60, 8, W - 150, 22});
    invite_->setFrame({60, 32, W - 150, 20});
    // The manager's box: the text's width plus 50, at most the row less 115.
    const double textWidth =
        ui::TextMeasurer::current().size(manager_->text(), ui::Font::system(17), ui::kUnboundedWidth, 1).width;
    // With W at 320 the limit is 205: a text measuring 120 gives a box of 170, one measuring 200
    // would give 250 and is held at 205.
    const double boxWidth = std::min(textWidth + 50, W - 115);
    managerBox_->setFrame({60, 57, boxWidth, 24});
    // Inside the frame, clear of its border even when a long name is cut.
    manager_->setFrame({kManagerInset, 2, boxWidth - 2 * kManagerInset, 20});
    accept_->setFrame({W - 85, 10, 36, 26});
    refuse_->setFrame({W - 45, 10, 36, 26});
    status_->setFrame({W - 90, 10, 80, 26});
    phone_->setFrame({W - 50, 50, 40, 34});
}

}  // namespace business
