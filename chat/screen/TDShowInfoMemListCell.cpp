/*
 * Builds a member row once, then refills it from a JSON record and lays it out by hand. The
 * constructor makes the view tree and wires the three buttons; setUserInfo replaces the record and
 * decides whether the buttons show; layoutSubviews gives the parts their frames. The button
 * actions hold no member of their own: they read the mobile from the current record when tapped.
 * Calls and text messages go to the app object, while a chat goes to the host's handler.
 */
#include "chat/screen/TDShowInfoMemListCell.h"

#include "app/MySingleton.h"
#include "chat/screen/cells/ChatCellServices.h"
#include "chat/screen/core/ChatMentions.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/Font.h"

namespace {

// The member's text-message composer type: the body is the given text.
constexpr const char* kMemberSmsType = "td_sms_IM_Style_1";

// The 46 x 28 size is repeated in layoutSubviews, which sets the final frames; change both
// together. The title is a key for localizedString, not the finished caption.
std::shared_ptr<ui::Button> actionButton(const std::string& title) {
    auto button = std::make_shared<ui::Button>(ui::Rect{0, 0, 46, 28});
    button->setTitle(foundation::localizedString(title));
    button->setTitleColor(ui::Color::rgb255(31, 111, 178));
    button->setTitleColor(ui::Color::rgb255(150, 180, 210), ui::ControlState::Highlighted);
    button->titleLabel()->setFont(ui::Font::system(13));
    button->setBorderWidth(1);
    button->setBorderColor(ui::Color::rgb255(31, 111, 178));
    button->setCornerRadius(4);
    return button;
}

}  // namespace

TDShowInfoMemListCell::TDShowInfoMemListCell(MySingleton& app)
    : ui::TableViewCell(ui::TableViewCell::Style::Default, kIdentifier), app_(app) {
    setSelectionStyle(SelectionStyle::None);
    // The containers nest as cell, cellContentView_, myContentView_, then the left and right
    // parts. They start empty and get their size in layoutSubviews; only the avatar has its final
    // frame here, ending at x = 12 + 40 = 52, ten short of the text.
    cellContentView_ = std::make_shared<ui::View>(ui::Rect{});
    myContentView_ = std::make_shared<ui::View>(ui::Rect{});
    myContentView_->setBackgroundColor(ui::Color::white());
    leftView_ = std::make_shared<ui::View>(ui::Rect{});
    rightView_ = std::make_shared<ui::View>(ui::Rect{});

    avatar_ = std::make_shared<ui::ImageView>(ui::Rect{12, 10, 40, 40});
    avatar_->setImage(media::ImageResources::shared().imageNamed("Default_Avatar"));
    avatar_->setCornerRadius(4);
    avatar_->setClipsToBounds(true);
    name_ = std::make_shared<ui::Label>(ui::Rect{});
    name_->setFont(ui::Font::system(15));
    dept_ = std::make_shared<ui::Label>(ui::Rect{});
    dept_->setFont(ui::Font::system(12));
    dept_->setTextColor(ui::Color::gray());
    leftView_->addSubview(avatar_);
    leftView_->addSubview(name_);
    leftView_->addSubview(dept_);

    call_ = actionButton("电话");
    message_ = actionButton("短信");
    chat_ = actionButton("聊天");
    // The buttons live and die with the row, so their actions may name it.
    call_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { callMobileAction(); });
    message_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { sendSysMsgAction(); });
    chat_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { sendIMMsgAction(); });
    rightView_->addSubview(call_);
    rightView_->addSubview(message_);
    rightView_->addSubview(chat_);

    myContentView_->addSubview(leftView_);
    myContentView_->addSubview(rightView_);
    cellContentView_->addSubview(myContentView_);
    addSubview(cellContentView_);
}

std::string TDShowInfoMemListCell::mobile() const { return chatcore::recordText(userInfo_, "mobile"); }

void TDShowInfoMemListCell::setUserInfo(foundation::Json member) {
    // Stored first, because mobile() reads userInfo_: the avatar and the test for the user's own
    // row below would otherwise use the previous member.
    userInfo_ = std::move(member);
    chatCellServices().loadAvatar(avatar_, mobile());
    name_->setText(chatcore::recordText(userInfo_, "name"));
    dept_->setText(chatcore::recordText(userInfo_, "deptname"));
    // Nobody calls, texts or chats with themselves.
    const bool own = mobile().empty() || mobile() == app_.getUserMobile();
    // Set either way on every call, so a row refilled with another member gets its buttons back. A
    // record without a mobile counts as `own` as well, since there is no number to act on.
    call_->setHidden(own);
    message_->setHidden(own);
    chat_->setHidden(own);
    setNeedsLayout();
}

void TDShowInfoMemListCell::callMobileAction() {
    const std::string number = mobile();
    if (!number.empty())
        app_.SwitchToGSM(number);
}

void TDShowInfoMemListCell::sendSysMsgAction() {
    const std::string number = mobile();
    if (!number.empty())
        app_.sendSMSToMobile(std::vector<std::string>{number}, kMemberSmsType, std::string());
}

void TDShowInfoMemListCell::sendIMMsgAction() {
    // The own-number test is repeated here because this method is public and can be called without
    // the button, which setUserInfo hides on the user's own row. Without a handler nothing
    // happens.
    const std::string number = mobile();
    if (!number.empty() && number != app_.getUserMobile() && handleSendIMMsgEvent)
        handleSendIMMsgEvent(number);
}

void TDShowInfoMemListCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    // The row draws its own layer over the standard one.
    sendSubviewToBack(contentView());
    bringSubviewToFront(cellContentView_.get());
    const double w = bounds().width();
    const double h = bounds().height();
    cellContentView_->setFrame({0, 0, w, h});
    myContentView_->setFrame({0, 0, w, h});
    // On a row narrower than kActionsWidth the right part takes the full width and the left part
    // shrinks to 0 instead of going negative.
    const double actions = std::min(kActionsWidth, w);
    leftView_->setFrame({0, 0, w - actions, h});
    rightView_->setFrame({w - actions, 0, actions, h});
    const double textX = 62;
    // The text starts at 62 and stops 4 before the buttons. A row 320 wide leaves 320 - 162 - 62 -
    // 4 = 92; a narrow one is held at 0.
    const double textW = std::max(w - actions - textX - 4, 0.0);
    name_->setFrame({textX, 10, textW, 20});
    dept_->setFrame({textX, 32, textW, 18});
    // Centres the 28 high buttons: a row 60 high gives 16. Across, they cover 4 to 50, 58 to 104
    // and 112 to 158, which with a margin of 4 makes up the 162 of kActionsWidth.
    const double top = (h - 28) / 2;
    call_->setFrame({4, top, 46, 28});
    message_->setFrame({58, top, 46, 28});
    chat_->setFrame({112, top, 46, 28});
}
