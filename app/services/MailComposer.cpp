#include "app/services/MailComposer.h"

#include <cstdio>

#include "app/services/StandInSheet.h"
#include "platform/foundation/MailAddress.h"
#include "platform/ui/Alive.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"

void RecordingMailComposer::present(MailComposition composition, Completion completion) {
    std::string request = "mail to";
    for (const std::string& r : composition.recipients)
        request += " " + r;
    keep(request + ": " + composition.subject, std::move(composition), std::move(completion));
}

namespace {

std::string sizeText(std::size_t bytes) {
    char buffer[32];
    if (bytes >= 1024 * 1024)
        std::snprintf(buffer, sizeof buffer, "%.1f MB", static_cast<double>(bytes) / (1024 * 1024));
    else
        std::snprintf(buffer, sizeof buffer, "%.1f KB", static_cast<double>(bytes) / 1024);
    return buffer;
}

std::string attachmentsText(const std::vector<MailAttachment>& attachments) {
    if (attachments.empty())
        return "附件: 无";
    std::string text = "附件: ";
    for (std::size_t i = 0; i < attachments.size(); ++i)
        text += (i ? ", " : "") + attachments[i].fileName + " (" +
                sizeText(attachments[i].data.size()) + ")";
    return text;
}

std::shared_ptr<ui::Label> fieldLabel(ui::View* view, const char* text, double y) {
    auto label = std::make_shared<ui::Label>(ui::Rect{15, y, 60, 30});
    label->setFont(ui::Font::system(15));
    label->setTextColor(ui::Color::gray());
    label->setText(text);
    view->addSubview(label);
    return label;
}

}  // namespace

std::optional<std::vector<std::string>> StandInMailComposer::parseRecipients(
    const std::string& text, std::string* bad) {
    std::vector<std::string> addresses;
    std::string current;
    const auto take = [&]() -> bool {
        const auto first = current.find_first_not_of(" \t");
        const auto last = current.find_last_not_of(" \t");
        std::string address =
            first == std::string::npos ? std::string() : current.substr(first, last - first + 1);
        current.clear();
        if (address.empty())
            return true;
        if (!foundation::isMailAddress(address) || addresses.size() >= kMaxRecipients) {
            if (bad)
                *bad = address;
            return false;
        }
        addresses.push_back(std::move(address));
        return true;
    };
    for (char c : text) {
        if (c == ',' || c == ';') {
            if (!take())
                return std::nullopt;
        } else {
            current += c;
        }
    }
    if (!take())
        return std::nullopt;
    return addresses;
}

void StandInMailComposer::present(MailComposition composition, Completion completion) {
    if (sheet_)
        close();
    ++generation_;
    composition_ = std::move(composition);
    completion_ = std::move(completion);
    sending_ = false;
    failed_ = false;
    ui::ViewController* top = topScreen_ ? topScreen_() : nullptr;

    auto sheet = std::make_shared<ui::ViewController>();
    sheet->setTitle(composition_.title.empty() ? std::string("New Message") : composition_.title);
    ui::View* view = sheet->view();
    view->setBackgroundColor(ui::Color::white());
    const double width = standin::sheetWidth(*view);

    standin::addTitle(*view, sheet->title());

    std::string note = "这台设备没有邮件账户，邮件将经本地邮件网关发送。";
    if (!composition_.bccRecipients.empty())
        note += "密送：" + standin::recipientsText(composition_.bccRecipients);
    standin::addNote(*view, {15, 48, width - 30, 40}, note);

    const auto field = [&](const char* title, double y, const std::string& text) {
        fieldLabel(view, title, y);
        auto f = std::make_shared<ui::TextField>(ui::Rect{75, y, width - 90, 30});
        f->setFont(ui::Font::system(15));
        f->setBorderStyle(ui::TextField::BorderStyle::RoundedRect);
        f->setText(text);
        view->addSubview(f);
        return f;
    };
    to_ = field("收件人:", 94, standin::recipientsText(composition_.recipients));
    subject_ = field("主题:", 130, composition_.subject);

    body_ = std::make_shared<ui::TextView>(ui::Rect{15, 168, width - 30, 150});
    body_->setFont(ui::Font::system(15));
    body_->setText(composition_.body);
    body_->setBorderWidth(1);
    body_->setBorderColor(ui::Color::white(0.8));
    body_->setCornerRadius(6);
    view->addSubview(body_);

    auto attachments = std::make_shared<ui::Label>(ui::Rect{15, 324, width - 30, 36});
    attachments->setNumberOfLines(2);
    attachments->setFont(ui::Font::system(13));
    attachments->setText(attachmentsText(composition_.attachments));
    view->addSubview(attachments);

    auto weak = ui::alive(this);
    standin::addButtonPair(
        *view, 368, "取消",
        [weak] {
            if (auto self = weak.lock())
                self->close();
        },
        "发送",
        [weak] {
            if (auto self = weak.lock())
                self->send();
        });
    status_ = std::make_shared<ui::Label>(ui::Rect{15, 418, width - 30, 40});
    status_->setNumberOfLines(2);
    status_->setFont(ui::Font::system(13));
    status_->setTextColor(ui::Color::gray());
    view->addSubview(status_);

    sheet_ = sheet;
    if (top)
        top->presentViewController(sheet, true);
}

ui::ViewController* StandInMailComposer::sheet() const {
    return sheet_.get();
}

std::string StandInMailComposer::statusText() const {
    return status_ ? status_->text() : std::string();
}

MailComposition StandInMailComposer::composition() const {
    MailComposition mail = composition_;
    if (!sheet_)
        return mail;
    if (auto recipients = parseRecipients(to_->text()))
        mail.recipients = std::move(*recipients);
    mail.subject = subject_->text();
    mail.body = body_->text();
    return mail;
}

void StandInMailComposer::send() {
    if (!sheet_ || sending_)
        return;
    std::string bad;
    auto recipients = parseRecipients(to_->text(), &bad);
    if (!recipients) {
        status_->setText("收件人地址无效：" + bad);
        return;
    }
    if (recipients->empty()) {
        status_->setText("请填写收件人。");
        return;
    }
    if (!sender_) {
        status_->setText("没有可用的邮件账户。");
        return;
    }
    MailComposition mail = composition();
    sending_ = true;
    status_->setText("正在发送…");
    auto weak = ui::alive(this);
    sender_(mail, [weak, generation = generation_](const std::string& error) {
        auto self = weak.lock();
        // The sheet may have been closed, or another opened, meanwhile.
        if (!self || !self->sheet_ || self->generation_ != generation)
            return;
        self->sending_ = false;
        if (error.empty()) {
            self->finish(MailComposeResult::Sent);
            return;
        }
        self->failed_ = true;
        self->status_->setText("发送失败：" + error);
    });
}

void StandInMailComposer::close() {
    if (!sheet_)
        return;
    finish(failed_ ? MailComposeResult::Failed : MailComposeResult::Cancelled);
}

void StandInMailComposer::finish(MailComposeResult result) {
    MailComposition mail = composition();
    auto sheet = std::move(sheet_);
    sheet_.reset();
    if (sheet->presentingViewController())
        sheet->dismissViewController(true);
    sending_ = false;
    Completion completion = std::move(completion_);
    completion_ = nullptr;
    if (completion)
        completion(result, mail);
}
