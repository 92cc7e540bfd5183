/*
 * Opens a text message either as a logged request kept for a test, or as a sheet laid out in code.
 * On the sheet path present() stores the composition and completion and keeps the editable views,
 * composition() reads those views while the sheet is open, and close() stores that reading before
 * it runs the completion. sheet_ marks the open state that these methods share.
 */
#include "app/services/MessageComposer.h"

#include "app/services/StandInSheet.h"
#include "platform/ui/Alive.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"

void RecordingMessageComposer::present(MessageComposition composition, Completion completion) {
    std::string request = "sms to";
    for (const std::string& r : composition.recipients)
        request += " " + r;
    keep(request + ": " + composition.body, std::move(composition), std::move(completion));
}

void StandInMessageComposer::present(MessageComposition composition, Completion completion) {
    // A sheet still open is closed first, so its completion hears Cancelled before the fields
    // below are overwritten.
    if (sheet_)
        close();
    composition_ = std::move(composition);
    completion_ = std::move(completion);
    ui::ViewController* top = topScreen_ ? topScreen_() : nullptr;

    auto sheet = std::make_shared<ui::ViewController>();
    sheet->setTitle("短信");
    ui::View* view = sheet->view();
    view->setBackgroundColor(ui::Color::white());
    const double width = standin::sheetWidth(*view);
    standin::addNote(*view, {15, 30, width - 30, 40},
                     "这台设备不能发送短信，可复制文本后用其它方式发送。");

    // close() leaves the old field in place; without this reset, recipients given now would be
    // replaced by the earlier field's text in composition().
    recipients_.reset();
    if (composition_.recipients.empty()) {
        // A text shared out of the app names nobody: the user types the numbers.
        auto to = std::make_shared<ui::Label>(ui::Rect{15, 72, 60, 30});
        to->setFont(ui::Font::system(15));
        to->setText("收件人:");
        view->addSubview(to);
        recipients_ = std::make_shared<ui::TextField>(ui::Rect{75, 72, width - 90, 30});
        recipients_->setFont(ui::Font::system(15));
        recipients_->setBorderStyle(ui::TextField::BorderStyle::RoundedRect);
        recipients_->setPlaceholder("手机号码，多个以逗号分隔");
        view->addSubview(recipients_);
    } else {
        auto to = std::make_shared<ui::Label>(ui::Rect{15, 75, width - 30, 24});
        to->setFont(ui::Font::system(15));
        to->setText("收件人: " + standin::recipientsText(composition_.recipients));
        view->addSubview(to);
    }

    auto body = std::make_shared<ui::TextView>(ui::Rect{15, 105, width - 30, 150});
    body->setText(composition_.body);
    body->setBorderWidth(1);
    body->setBorderColor(ui::Color::white(0.8));
    body->setCornerRadius(6);
    view->addSubview(body);
    body_ = body;

    // The buttons belong to the sheet that this object owns, so a strong pointer in their handlers
    // would form a cycle.
    auto weak = ui::alive(this);
    standin::addButtonPair(
        *view, 270, "复制文本",
        [weak] {
            if (auto self = weak.lock())
                self->copyText();
        },
        "关闭",
        [weak] {
            if (auto self = weak.lock())
                self->close();
        });
    // Set even without a top screen, so composition() and close() also work on a sheet that was
    // never presented.
    sheet_ = sheet;
    if (top)
        top->presentViewController(sheet, true);
}

ui::ViewController* StandInMessageComposer::sheet() const {
    return sheet_.get();
}

MessageComposition StandInMessageComposer::composition() const {
    MessageComposition text = composition_;
    if (!sheet_)
        return text;
    if (body_)
        text.body = body_->text();
    if (recipients_) {
        text.recipients.clear();
        std::string number;
        // The added comma ends the last number: "139, +86138" gives "139" at its comma, nothing at
        // the space, and "+86138" at the added one.
        for (char c : recipients_->text() + ",") {
            if (c == ',' || c == ';' || c == ' ' || c == '\t') {
                if (!number.empty())
                    text.recipients.push_back(std::move(number));
                number.clear();
            } else {
                number += c;
            }
        }
    }
    return text;
}

void StandInMessageComposer::copyText() {
    ui::Pasteboard::general().setString(composition().body);
}

void StandInMessageComposer::close() {
    if (!sheet_)
        return;
    // Must come before sheet_ is emptied, since composition() ignores the edited views once there
    // is no sheet.
    composition_ = composition();
    // Emptying sheet_ makes a repeated close() return early, while the local pointer keeps the
    // controller alive through the dismissal.
    auto sheet = std::move(sheet_);
    if (sheet->presentingViewController())
        sheet->dismissViewController(true);
    Completion completion = std::move(completion_);
    completion_ = nullptr;
    // Nothing was sent from this machine.
    if (completion)
        completion(MessageComposeResult::Cancelled, composition_);
}
