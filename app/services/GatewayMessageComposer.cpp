#include "app/services/GatewayMessageComposer.h"

#include "platform/ui/Alive.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

namespace {

// Digits, with one "+" before them at most: what a text can go to.
bool isPhoneNumber(const std::string& number) {
    const std::size_t start = !number.empty() && number[0] == '+' ? 1 : 0;
    if (number.size() <= start || number.size() > 32)
        return false;
    for (std::size_t i = start; i < number.size(); ++i) {
        if (number[i] < '0' || number[i] > '9')
            return false;
    }
    return true;
}

}  // namespace

void GatewayMessageComposer::present(MessageComposition composition, Completion completion) {
    composition_ = composition;
    sent_ = false;
    sending_ = false;
    auto weak = ui::alive(this);
    // The stand-in's sheet only knows closing; a close after the gateway took
    // the text is the send's end.
    standIn_->present(std::move(composition),
                      [weak, completion = std::move(completion)](MessageComposeResult result,
                                                                 const MessageComposition& done) {
                          auto self = weak.lock();
                          if (self) {
                              if (self->sent_)
                                  result = MessageComposeResult::Sent;
                              self->sending_ = false;
                              self->status_.reset();
                          }
                          if (completion)
                              completion(result, done);
                      });
    ui::ViewController* sheet = standIn_->sheet();
    if (!sheet)
        return;
    ui::View* view = sheet->view();
    // The stand-in's note says the text cannot go from here; with a gateway it can.
    for (const auto& subview : view->subviews()) {
        if (auto* note = dynamic_cast<ui::Label*>(subview.get())) {
            note->setText("这台设备没有短信功能，短信将经本地短信网关发送。");
            break;
        }
    }
    const double width = view->bounds().width() > 0 ? view->bounds().width() : 320;
    auto button = std::make_shared<ui::Button>(ui::Rect{15, 320, width - 30, 40},
                                               ui::ButtonType::System);
    button->setTitle("发送");
    button->setBorderWidth(1);
    button->setBorderColor(ui::Color::white(0.8));
    button->setCornerRadius(6);
    button->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
        if (auto self = weak.lock())
            self->send();
    });
    view->addSubview(button);
    status_ = std::make_shared<ui::Label>(ui::Rect{15, 370, width - 30, 40});
    status_->setNumberOfLines(2);
    status_->setFont(ui::Font::system(13));
    status_->setTextColor(ui::Color::gray());
    view->addSubview(status_);
}

void GatewayMessageComposer::send() {
    ui::ViewController* sheet = standIn_->sheet();
    if (!sheet || !sender_ || sending_)
        return;
    const MessageComposition text = standIn_->composition();
    for (const std::string& number : text.recipients) {
        if (!isPhoneNumber(number)) {
            if (status_)
                status_->setText("收件人号码无效：" + number);
            return;
        }
    }
    sending_ = true;
    if (status_)
        status_->setText("正在发送…");
    auto weak = ui::alive(this);
    sender_(text, [weak, sheet](const std::string& error) {
        auto self = weak.lock();
        // The sheet may have been closed meanwhile.
        if (!self || self->standIn_->sheet() != sheet)
            return;
        self->sending_ = false;
        if (error.empty()) {
            self->sent_ = true;
            self->standIn_->close();
            return;
        }
        if (self->status_)
            self->status_->setText("发送失败：" + error);
    });
}

std::string GatewayMessageComposer::statusText() const {
    return status_ ? status_->text() : std::string();
}
