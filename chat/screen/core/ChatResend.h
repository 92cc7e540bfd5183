#pragma once
// Resending a failed own message. The row's resend button asks first (a
// sheet titled "此信息尚未送达!" with "再试一次", and "短信发送" for a plain
// text, tag 1903, else 1902). Trying again marks the row as sending, makes
// sure the connection (and in a room the room's presence) is up, and sends
// the stored row once more under its id: a stored body as it is, a message
// with files after uploading only the files still without a file id. A kind
// with no way to resend gets its failed look back instead of a spinner that
// would never stop. "短信发送" hands the text to the phone's composer, to
// the peer or to the room's (or list's) members.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "chat/screen/core/ChatConversation.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Alive.h"
#include "store/messages/MessageInfo.h"

class IMDBAction;
class MySingleton;

namespace ui {
class View;
}

namespace chatcore {

class ChatEngine;
class ChatSender;
class ChatUploads;

class ChatResend : public ui::ActionSheetDelegate {
  public:
    static constexpr int kSheetWithSMSTag = 1903;
    static constexpr int kSheetTag = 1902;
    static constexpr double kReconnectWaitSeconds = 4.0;

    struct Parts {
        const ChatConversation* conversation = nullptr;
        std::function<std::shared_ptr<IMDBAction>()> store;
        std::shared_ptr<ChatEngine> engine;
        ChatSender* sender = nullptr;
        ChatUploads* uploads = nullptr;
        MySingleton* app = nullptr;
        // Where the sheet shows.
        std::function<ui::View*()> view;
        // The built cell of a message's row, if any.
        std::function<ui::View*(const std::string& messageId)> cellOf;
        // The row's views for a status, as a status change draws them.
        std::function<void(const std::string& messageId, const std::string& status)> redraw;
    };

    explicit ChatResend(Parts parts);
    ~ChatResend() override;

    // The resend button of a row: asks how to resend.
    void onClickReSendMeg(const MessageInfo& row);
    const std::shared_ptr<ui::ActionSheet>& sheet() const { return sheet_; }
    const std::optional<MessageInfo>& reSendInfo() const { return reSendInfo_; }

    void didDismissWithButtonIndex(ui::ActionSheet& sheet, int index) override;

    // "再试一次".
    void startreSendOperation();
    // Sends the stored row again by its kind; false when the kind has no
    // way to be resent.
    bool sendFailMessage(const MessageInfo& row);
    // "短信发送".
    void sendFailedTextBySMS();

  private:
    MessageInfo readRow(const std::string& messageId) const;
    void markSending(const MessageInfo& row);

    Parts parts_;
    std::shared_ptr<ui::ActionSheet> sheet_;
    std::optional<MessageInfo> reSendInfo_;
    std::shared_ptr<foundation::Timer> delayed_;
    ui::Lifetime lifetime_;  // last: it ends first
};

}  // namespace chatcore
