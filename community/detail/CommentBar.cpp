/*
 * Lays out the row where a comment is written and reports what was typed through onSend and
 * onEmpty, leaving the request itself to the owner. make() creates the bar and then wires its
 * buttons and keyboard observers; the destructor takes the observers off again. Anonymity is held
 * as a string flag, and its text, picture and tint change together in chooseIsShowUserName().
 * Keyboard notices move the bar between its resting place and the top of the keyboard.
 */
#include "community/detail/CommentBar.h"

#include "community/CommunityPictures.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Alive.h"
#include "platform/ui/Font.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"

namespace community {

std::shared_ptr<CommentBar> CommentBar::make(const ui::Rect& frame, const std::string& placeholder) {
    auto bar = std::make_shared<CommentBar>(frame);
    bar->build(placeholder);
    return bar;
}

CommentBar::~CommentBar() {
    auto& keyboard = foundation::NotificationCenter::defaultCenter();
    keyboard.removeObserver(this, ui::kKeyboardWillShowNotification);
    keyboard.removeObserver(this, ui::kKeyboardWillHideNotification);
}

void CommentBar::build(const std::string& placeholder) {
    const double w = frame().width();
    setBackgroundColor(ui::Color::rgb255(246, 246, 246));
    setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleTopMargin);
    // The bar owns the buttons that keep these callbacks, so a strong pointer in them would form a
    // cycle and the bar would never be freed.
    auto weak = ui::alive(this);
    auto self = [weak] { return weak.lock(); };

    choose_ = std::make_shared<ui::Button>(ui::Rect{5, 7, 60, 30});
    mark_ = std::make_shared<ui::ImageView>(ui::Rect{0, 7, 16, 16});
    mark_->setImage(communityPicture(anonymityImage_));
    choose_->addSubview(mark_);
    auto caption = std::make_shared<ui::Label>(ui::Rect{18, 0, 42, 30});
    caption->setText("匿名");
    caption->setFont(ui::Font::system(14));
    caption->setTextColor(ui::Color::rgb255(89, 89, 89));
    choose_->addSubview(caption);
    choose_->addAction(ui::ControlEvent::TouchUpInside, [self](ui::Control&) {
        if (auto bar = self())
            bar->chooseIsShowUserName();
    });
    // On a bar 320 wide the field is 185 wide and ends at 255, five points before the send button
    // at 260.
    field_ = std::make_shared<ui::TextField>(ui::Rect{70, 7, w - 70 - 65, 30});
    field_->setBorderStyle(ui::TextField::BorderStyle::RoundedRect);
    field_->setBackgroundColor(ui::Color::white());
    field_->setPlaceholder(placeholder);
    field_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    send_ = std::make_shared<ui::Button>(ui::Rect{w - 60, 7, 55, 30});
    send_->setTitle("发送");
    send_->setTitleColor(ui::Color::white());
    send_->setBackgroundColor(ui::Color::rgb255(37, 194, 142));
    send_->setCornerRadius(4);
    send_->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin);
    send_->addAction(ui::ControlEvent::TouchUpInside, [self](ui::Control&) {
        if (auto bar = self())
            bar->send();
    });
    addSubview(choose_);
    addSubview(field_);
    addSubview(send_);

    auto& keyboard = foundation::NotificationCenter::defaultCenter();
    keyboard.addObserver(this, ui::kKeyboardWillShowNotification,
                         [self](const foundation::Notification&) {
                             if (auto bar = self())
                                 bar->keyboardWillShow();
                         });
    keyboard.addObserver(this, ui::kKeyboardWillHideNotification,
                         [self](const foundation::Notification&) {
                             if (auto bar = self())
                                 bar->keyboardWillHide();
                         });
}

void CommentBar::chooseIsShowUserName() {
    anonymity_ = anonymity_ == "0" ? "1" : "0";
    anonymityImage_ = anonymity_ == "1" ? "selUname" : "unName";
    mark_->setImage(communityPicture(anonymityImage_));
    mark_->setBackgroundColor(anonymity_ == "1" ? ui::Color::rgb255(37, 194, 142) : ui::Color::clear());
}

// Goes through the toggle so that flag, picture and tint stay in step; when already "0" it must
// not toggle, or it would switch anonymity on.
void CommentBar::setAnonymityOff() {
    if (anonymity_ == "1")
        chooseIsShowUserName();
}

void CommentBar::send() {
    const std::string text = field_->text();
    if (text.empty()) {
        if (onEmpty)
            onEmpty();
        return;
    }
    // Copied before the reset below; closing the keyboard can also reach setAnonymityOff() through
    // keyboardWillHide(), and the choice would be lost.
    const std::string anonymity = anonymity_;
    field_->setText("");
    field_->resignFirstResponder();
    setAnonymityOff();
    if (onSend)
        onSend(text, anonymity);
}

double CommentBar::restingY() const {
    // The screen's view may have been resized since the bar was made.
    return superview() ? superview()->bounds().height() - frame().height() : frame().y();
}

void CommentBar::keyboardWillShow() {
    // A keyboard raised for some other field leaves this bar where it is.
    if (!field_->isFirstResponder())
        return;
    ui::Rect f = frame();
    // Measured from the resting place, not the current one, so repeated notices don't add up: in a
    // view 568 high with a keyboard of 216, the 44-point bar goes to 524 - 216 = 308 each time.
    f.origin.y = restingY() - ui::Keyboard::shared().height();
    setFrame(f);
}

void CommentBar::keyboardWillHide() {
    setAnonymityOff();
    ui::Rect f = frame();
    f.origin.y = restingY();
    setFrame(f);
}

}  // namespace community
