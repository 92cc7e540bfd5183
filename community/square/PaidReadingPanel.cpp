/*
 * Assembles the prompt in one pass: a dimmed backdrop, a centred white box, and in it the message
 * and two buttons. The panel keeps no state of the payment and doesn't take itself down; a tap
 * only runs the callback given to make(), and removal is left to the caller.
 */
#include "community/square/PaidReadingPanel.h"

#include "platform/ui/AttributedString.h"
#include "platform/ui/Font.h"
#include "platform/ui/Overlay.h"

namespace community {

std::shared_ptr<PaidReadingPanel> PaidReadingPanel::make(const ui::Rect& bounds,
                                                         const std::string& cost,
                                                         std::function<void()> onCancel,
                                                         std::function<void()> onConfirm) {
    auto panel = std::make_shared<PaidReadingPanel>(bounds);
    // A prompt over the whole screen until it is answered.
    ui::setOverlaysAnything(*panel);
    panel->setTag(kTag);
    panel->setBackgroundColor(ui::Color{0, 0, 0, 0.5});
    const double w = 270;
    const double h = 160;
    // Centred by the size of the bounds, not their origin: a width of 375 puts the box at x =
    // 52.5.
    auto box = std::make_shared<ui::View>(
        ui::Rect{(bounds.width() - w) / 2, (bounds.height() - h) / 2, w, h});
    box->setBackgroundColor(ui::Color::white());
    box->setCornerRadius(8);

    panel->message_ = std::make_shared<ui::Label>(ui::Rect{20, 36, w - 40, 50});
    panel->message_->setNumberOfLines(2);
    panel->message_->setTextAlignment(ui::TextAlignment::Center);
    ui::TextAttributes plain;
    plain.font = ui::Font::system(16);
    plain.foregroundColor = ui::Color::rgb255(51, 51, 51);
    // Copied from the plain attributes so that the cost keeps the same font and differs in colour
    // alone.
    ui::TextAttributes red = plain;
    red.foregroundColor = ui::Color::rgb255(230, 40, 40);
    // The cost goes in as given, so "5" ends the sentence with "5积分"; checking it is up to the
    // caller.
    ui::AttributedString message("此篇为精选知识，查看需减扣", plain);
    message.append(cost, red);
    message.append("积分", plain);
    panel->message_->setAttributedText(message);

    panel->close_ = std::make_shared<ui::Button>(ui::Rect{w - 36, 4, 32, 32});
    panel->close_->setTitle("✕");
    panel->close_->setTitleColor(ui::Color::rgb255(150, 150, 150));
    panel->confirm_ = std::make_shared<ui::Button>(ui::Rect{20, h - 56, w - 40, 40});
    panel->confirm_->setTitle("确定");
    panel->confirm_->setTitleColor(ui::Color::white());
    panel->confirm_->setBackgroundColor(ui::Color::rgb255(37, 194, 142));
    panel->confirm_->setCornerRadius(5);
    // The button keeps its own copy of the callback. An empty one makes the tap do nothing.
    panel->close_->addAction(ui::ControlEvent::TouchUpInside,
                             [onCancel](ui::Control&) { if (onCancel) onCancel(); });
    panel->confirm_->addAction(ui::ControlEvent::TouchUpInside,
                               [onConfirm](ui::Control&) { if (onConfirm) onConfirm(); });
    box->addSubview(panel->message_);
    box->addSubview(panel->close_);
    box->addSubview(panel->confirm_);
    panel->addSubview(box);
    return panel;
}

}  // namespace community
