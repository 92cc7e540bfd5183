#pragma once
// The phone's text-message composer as a port. This machine has no SMS, so
// the app's stand-in is a sheet that shows the recipients and the text the
// composer would open with, lets the user copy the text, and closes as
// cancelled: it never reports a message as sent. Tests use the recording
// composer, which they finish with any result.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/services/RecordingComposer.h"

namespace ui {
class TextField;
class TextView;
class ViewController;
}

enum class MessageComposeResult { Cancelled = 0, Sent = 1, Failed = 2 };

// Availability as the services singleton reports it.
inline constexpr int kMessageComposerCanSend = 0;
inline constexpr int kMessageComposerNoService = 1;
inline constexpr int kMessageComposerMissing = 2;

struct MessageComposition {
    std::vector<std::string> recipients;
    std::string body;
    friend bool operator==(const MessageComposition&, const MessageComposition&) = default;
};

class MessageComposer {
  public:
    // Called once, on the main thread, when the composer closes.
    using Completion = std::function<void(MessageComposeResult, const MessageComposition&)>;

    virtual ~MessageComposer() = default;
    // kMessageComposerCanSend, kMessageComposerNoService or kMessageComposerMissing.
    virtual int availability() const = 0;
    // Opens the composer with the composition, over the top screen.
    virtual void present(MessageComposition composition, Completion completion) = 0;
};

// Keeps what it was asked; `finish` closes the open composition.
class RecordingMessageComposer
    : public MessageComposer,
      public RecordingComposer<MessageComposition, MessageComposeResult> {
  public:
    explicit RecordingMessageComposer(int availability = kMessageComposerCanSend)
        : availability_(availability) {}

    int availability() const override { return availability_; }
    void present(MessageComposition composition, Completion completion) override;

  private:
    int availability_;
};

// The window's stand-in: a sheet presented from the top screen that
// `topScreen` names (nothing is shown while it names none).
class StandInMessageComposer : public MessageComposer,
                               public std::enable_shared_from_this<StandInMessageComposer> {
  public:
    using TopScreen = std::function<ui::ViewController*()>;
    explicit StandInMessageComposer(TopScreen topScreen) : topScreen_(std::move(topScreen)) {}

    int availability() const override { return kMessageComposerCanSend; }
    void present(MessageComposition composition, Completion completion) override;

    // The sheet on screen, if any.
    ui::ViewController* sheet() const;
    // Where the user names the recipients when the text came without any.
    ui::TextField* recipientsField() const { return recipients_.get(); }
    // The text as the sheet holds it now: the body as edited, the recipients
    // given or typed ("139..., +86138...").
    MessageComposition composition() const;
    // What the sheet's buttons do.
    void copyText();
    void close();

  private:
    TopScreen topScreen_;
    std::shared_ptr<ui::ViewController> sheet_;
    std::shared_ptr<ui::TextField> recipients_;
    std::shared_ptr<ui::TextView> body_;
    MessageComposition composition_;
    Completion completion_;
};
