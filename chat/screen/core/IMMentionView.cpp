/*
 * Builds the label, the jump button and the close button of a mention bar, each on the first call
 * of its accessor, so a part that is not asked for does not appear. The accessors may be called in
 * either order.
 */
#include "chat/screen/core/IMMentionView.h"

#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "store/messages/IMDBAction.h"

namespace {
constexpr ui::Color kBarBlue = ui::Color::rgb255(186, 218, 248);
}

IMMentionView::IMMentionView(const ui::Rect& frame) : ui::View(frame) {}

ui::Label* IMMentionView::mentionLb() {
    if (!label_) {
        const auto b = bounds();
        // The width leaves a square for "×" and a gap of 1: a 320 x 30 bar gives a label of 289,
        // and "×" starts at 290.
        label_ = std::make_shared<ui::Label>(ui::Rect{0, 0, b.width() - b.height() - 1, b.height()});
        label_->setFont(ui::Font::system(12));
        label_->setTextAlignment(ui::TextAlignment::Left);
        label_->setNumberOfLines(2);
        label_->setTextColor(ui::Color::white());
        label_->setBackgroundColor(kBarBlue);
        addSubview(label_);
        // A label made after the jump button would lie above it and could take its taps, so the
        // clear button is raised again.
        if (jump_)
            bringSubviewToFront(jump_.get());
    }
    return label_.get();
}

ui::Button* IMMentionView::gotoMentionBtn() {
    if (!jump_) {
        const auto b = bounds();
        jump_ = std::make_shared<ui::Button>(ui::Rect{0, 0, b.width() - b.height() - 1, b.height()});
        jump_->setBackgroundColor(ui::Color::clear());
        addSubview(jump_);
        bringSubviewToFront(jump_.get());
    }
    return jump_.get();
}

ui::Button* IMMentionView::ishiddenBtn() {
    if (!close_) {
        const auto b = bounds();
        close_ = std::make_shared<ui::Button>(ui::Rect{b.width() - b.height(), 0, b.height(), b.height()});
        close_->setTitle("×");
        close_->setTitleColor(ui::Color::white());
        if (auto* title = close_->titleLabel())
            title->setFont(ui::Font::system(25));
        close_->setBackgroundColor(kBarBlue);
        close_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { hiddenSelf(); });
        addSubview(close_);
    }
    return close_.get();
}

void IMMentionView::hiddenSelf() {
    setHidden(true);
    // Without a store, or when it gives null, the bar is still hidden but no rows are deleted.
    if (auto db = store_ ? store_() : nullptr)
        db->deleteMentionMessageByRoomJID(roomJID_);
}
