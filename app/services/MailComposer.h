#pragma once
// The phone's mail composer as a port. This machine has no mail account, so
// the window's composer is a sheet of ours: recipients, subject and body the
// user can edit, the attachments named, and a send button that hands the
// mail to a mail gateway (the local stack plays the operator's). Without a
// gateway the device counts as having no mail account: canSendMail() is
// false and the app says so instead of opening a sheet that cannot send.
// The sheet reports Sent only once the gateway took the mail; a failed send
// stays on the sheet (nothing typed is lost) and closing it afterwards
// reports Failed. Tests use the recording composer and finish it with any
// result.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/services/RecordingComposer.h"

namespace ui {
class Label;
class TextField;
class TextView;
class ViewController;
}  // namespace ui

enum class MailComposeResult { Cancelled = 0, Saved = 1, Sent = 2, Failed = 3 };

struct MailAttachment {
    std::string fileName;
    std::string mimeType;
    std::string data;
    friend bool operator==(const MailAttachment&, const MailAttachment&) = default;
};

struct MailComposition {
    // The composer's own title ("New Message").
    std::string title;
    std::vector<std::string> recipients;
    std::string subject;
    std::string body;
    bool isHTML = false;
    std::vector<MailAttachment> attachments;
    // Blind copies: sent to, never shown to the other recipients.
    std::vector<std::string> bccRecipients;
    friend bool operator==(const MailComposition&, const MailComposition&) = default;
};

class MailComposer {
  public:
    // Called once, on the main thread, when the composer closes, with the
    // mail as it stood then.
    using Completion = std::function<void(MailComposeResult, const MailComposition&)>;

    virtual ~MailComposer() = default;
    // Whether a mail account is set up to send from.
    virtual bool canSendMail() const = 0;
    // Opens the composer with the mail, over the top screen.
    virtual void present(MailComposition composition, Completion completion) = 0;
};

// Keeps what it was asked; `finish` closes the open mail.
class RecordingMailComposer : public MailComposer,
                              public RecordingComposer<MailComposition, MailComposeResult> {
  public:
    explicit RecordingMailComposer(bool canSend = true) : canSend_(canSend) {}

    bool canSendMail() const override { return canSend_; }
    void present(MailComposition composition, Completion completion) override;

  private:
    bool canSend_;
};

// The window's composer: a sheet presented from the screen `topScreen`
// names, sending through `sender`.
class StandInMailComposer : public MailComposer,
                            public std::enable_shared_from_this<StandInMailComposer> {
  public:
    using TopScreen = std::function<ui::ViewController*()>;
    // Hands a mail to the gateway; `done` runs on the main thread with the
    // error, empty when the gateway took the mail.
    using Sender = std::function<void(const MailComposition&,
                                      std::function<void(const std::string& error)> done)>;

    // Recipients one mail goes to at most.
    static constexpr std::size_t kMaxRecipients = 50;

    StandInMailComposer(TopScreen topScreen, Sender sender)
        : topScreen_(std::move(topScreen)), sender_(std::move(sender)) {}

    bool canSendMail() const override { return static_cast<bool>(sender_); }
    void present(MailComposition composition, Completion completion) override;

    // The sheet on screen, if any, and its fields.
    ui::ViewController* sheet() const;
    ui::TextField* toField() const { return to_.get(); }
    ui::TextField* subjectField() const { return subject_.get(); }
    ui::TextView* bodyView() const { return body_.get(); }
    // What the sheet says about sending.
    std::string statusText() const;
    // The mail as the sheet's fields hold it now.
    MailComposition composition() const;

    // What the sheet's buttons do.
    void send();
    void close();

    // "a@b.cn, c@d.cn; e@f.cn" as addresses; nothing for an address that is
    // not one (the sheet then says which).
    static std::optional<std::vector<std::string>> parseRecipients(const std::string& text,
                                                                   std::string* bad = nullptr);

  private:
    void finish(MailComposeResult result);

    TopScreen topScreen_;
    Sender sender_;
    std::shared_ptr<ui::ViewController> sheet_;
    std::shared_ptr<ui::TextField> to_;
    std::shared_ptr<ui::TextField> subject_;
    std::shared_ptr<ui::TextView> body_;
    std::shared_ptr<ui::Label> status_;
    MailComposition composition_;
    Completion completion_;
    bool sending_ = false;
    bool failed_ = false;
    // Which presentation a late gateway answer belongs to.
    std::uint64_t generation_ = 0;
};
