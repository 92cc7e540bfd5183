#pragma once
// The composer stand-in with a way out: when the app knows an SMS gateway
// (the local stack plays the operator's) and the number this desktop phone
// has, the sheet gets a send button that hands the text to the gateway. The
// composer reports Sent only once the gateway took the text; a failure is
// shown on the sheet, which stays open; closing it reports Cancelled.

#include <functional>
#include <memory>
#include <string>

#include "app/services/MessageComposer.h"

namespace ui {
class Label;
}

class GatewayMessageComposer : public MessageComposer,
                               public std::enable_shared_from_this<GatewayMessageComposer> {
  public:
    // Hands a text to the gateway; `done` runs on the main thread with the
    // error, empty when the gateway took it.
    using Sender = std::function<void(const MessageComposition&,
                                      std::function<void(const std::string& error)> done)>;

    GatewayMessageComposer(std::shared_ptr<StandInMessageComposer> sheet, Sender sender)
        : standIn_(std::move(sheet)), sender_(std::move(sender)) {}

    int availability() const override { return kMessageComposerCanSend; }
    void present(MessageComposition composition, Completion completion) override;

    // The sheet on screen, if any, and what its buttons do.
    ui::ViewController* sheet() const { return standIn_->sheet(); }
    void close() { standIn_->close(); }
    void send();
    // What the sheet says about sending: the gateway's, or why the last send failed.
    std::string statusText() const;

  private:
    std::shared_ptr<StandInMessageComposer> standIn_;
    Sender sender_;
    MessageComposition composition_;
    std::shared_ptr<ui::Label> status_;
    bool sending_ = false;
    bool sent_ = false;
};
