/*
 * Lays out a plain message cell once, in the constructor, from top to bottom. A running y starts
 * at 4 and moves down past the date line and the sender's name when they are shown; avatar and
 * bubble then share the y that is left. The sender field decides between an own bubble on the
 * right, another's on the left and a centred notice. Views that others change later are found by
 * their tags, not through members.
 */
#include "chat/screen/core/ChatPlainCell.h"

#include <algorithm>

#include "chat/screen/core/ChatRowStatus.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextMeasurer.h"

namespace chatcore {

namespace {

// The date label's 16 points and a gap of 4 below it.
constexpr double kDateLine = 20;
constexpr double kSide = 10;
constexpr double kAvatar = 40;
// Limits the text, not the bubble: with its padding of 20 a bubble can be 220 wide.
constexpr double kMaxBubble = 200;

// Returns a reference, so an absent text needs an object that lives on, hence the static one. A
// present text is valid only as long as the row.
const std::string& textOf(const MessageInfo::Text& text) {
    static const std::string empty;
    return text ? *text : empty;
}

}  // namespace

// The row is read during construction only; the cell keeps just a copy of its message id. The
// height sets the frame and has no say in where the views go, so the table must pass one that fits
// the content.
ChatPlainCell::ChatPlainCell(const MessageInfo& row, double width, double height,
                             const std::string& statusText, const std::string& senderName)
    : ui::TableViewCell(ui::TableViewCell::Style::Default, "ChatPlainCell"),
      messageId_(textOf(row.mMessageID)) {
    setFrame({0, 0, width, height});
    setSelectionStyle(SelectionStyle::None);
    setBackgroundColor(ui::Color::clear());
    auto* content = contentView();
    content->setBackgroundColor(ui::Color::clear());

    double y = 4;
    // The line needs both the flag and a text; otherwise the rows below move up by 20.
    if (row.isShowMsgDate && !textOf(row.mTDDate).empty()) {
        auto date = std::make_shared<ui::Label>(ui::Rect{0, y, width, 16});
        date->setText(textOf(row.mTDDate));
        date->setFont(ui::Font::system(11));
        date->setTextColor(ui::Color::gray());
        date->setTextAlignment(ui::TextAlignment::Center);
        date->setTag(kTimeTag);
        content->addSubview(date);
        y += kDateLine;
    }

    const std::string& from = textOf(row.mFrom);
    const bool own = from == "1";
    // Whatever is neither "1" nor "2" counts as a notice, an absent sender included: no avatar, no
    // name, no status views.
    const bool notice = from != "1" && from != "2";
    if (!senderName.empty() && !own && !notice) {
        auto name = std::make_shared<ui::Label>(ui::Rect{kSide * 2 + kAvatar, y, 200, 16});
        name->setText(senderName);
        name->setFont(ui::Font::system(11));
        name->setTextColor(ui::Color::darkGray());
        content->addSubview(name);
        y += 18;
    }

    const std::string& text = textOf(row.mMessage);
    const ui::Font font = ui::Font::system(notice ? 12 : 15);
    const double maxWidth = notice ? width - 60 : kMaxBubble;
    const auto size = ui::TextMeasurer::current().size(text, font, maxWidth);
    // The padding is 10 on each side and 8 above and below, matching the label's origin of (10, 8)
    // in the bubble. Text of 100 x 18 gives a bubble of 120 x 34.
    const double bubbleWidth = std::min(maxWidth, size.width) + 20;
    const double bubbleHeight = size.height + 16;
    // In a table 320 wide a bubble of 120 starts at (320 - 120) / 2 = 100 as a notice, at 320 - 10
    // - 40 - 6 - 120 = 144 as an own message, and at 10 + 40 + 6 = 56 as another's.
    double x;
    if (notice)
        x = (width - bubbleWidth) / 2;
    else if (own)
        x = width - kSide - kAvatar - 6 - bubbleWidth;
    else
        x = kSide + kAvatar + 6;

    if (!notice) {
        auto avatar = std::make_shared<ui::View>(
            ui::Rect{own ? width - kSide - kAvatar : kSide, y, kAvatar, kAvatar});
        avatar->setBackgroundColor(own ? ui::Color::rgb255(92, 160, 220)
                                       : ui::Color::rgb255(160, 170, 180));
        avatar->setCornerRadius(4);
        content->addSubview(avatar);
    }

    auto bubble = std::make_shared<ui::View>(ui::Rect{x, y, bubbleWidth, bubbleHeight});
    bubble->setBackgroundColor(notice ? ui::Color::rgb255(206, 206, 206)
                                      : (own ? ui::Color::rgb255(160, 220, 120) : ui::Color::white()));
    bubble->setCornerRadius(6);
    bubble->setTag(kBodyTag);
    auto label = std::make_shared<ui::Label>(ui::Rect{10, 8, bubbleWidth - 20, size.height});
    label->setText(text);
    label->setFont(font);
    label->setNumberOfLines(0);
    label->setTextColor(notice ? ui::Color::white() : ui::Color::black());
    bubble->addSubview(label);
    content->addSubview(bubble);

    // An own cell gets the spinner and the resend button whatever its status, so that
    // ChatResend::markSending can find them by tag and switch them without a rebuild. Status "0"
    // starts the spinner, "4" shows the button.
    if (own) {
        const std::string& status = textOf(row.mMessageStatus);
        auto spinner = std::make_shared<ui::ActivityIndicatorView>();
        // Centred on the bubble's height, like the button below; both end 4 points left of the
        // bubble. Beside a bubble 34 high the spinner sits at y + 7 and the button at y + 5.
        spinner->setFrame({x - 24, y + (bubbleHeight - 20) / 2, 20, 20});
        spinner->setTag(kSendingIndicatorTag);
        content->addSubview(spinner);
        if (status == "0")
            spinner->startAnimating();

        auto resend = std::make_shared<ui::Button>(ui::Rect{x - 28, y + (bubbleHeight - 24) / 2, 24, 24});
        resend->setTitle("!");
        resend->setTitleColor(ui::Color::white());
        resend->setBackgroundColor(ui::Color::rgb255(230, 60, 50));
        resend->setCornerRadius(12);
        resend->setTag(kResendButtonTag);
        resend->setHidden(status != "4");
        resend->setEnabled(status == "4");
        content->addSubview(resend);

        auto statusLine = std::make_shared<ui::Label>(
            ui::Rect{x, y + bubbleHeight + 2, bubbleWidth, 14});
        statusLine->setText(statusText);
        statusLine->setFont(ui::Font::system(10));
        statusLine->setTextColor(ui::Color::gray());
        statusLine->setTextAlignment(ui::TextAlignment::Right);
        statusLine->setTag(kReadMarkTag);
        content->addSubview(statusLine);
    }
}

}  // namespace chatcore
