#pragma once
// Messages leaving the chat. The message menu's "更多" opens the share panel
// for the post and room-link rows ("14", "15", "101"); a chosen target
// shares through the phone's ports: the messenger and microblogs through
// the share package, text messages through the composer, mail through the
// mail composer. A message can also be sent again into another
// conversation (after the user confirms), a music message sent on request,
// and rows redrawn when the music player's state changes.
//
// Everything runs on the main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/services/MailComposer.h"
#include "chat/screen/core/ChatConversation.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Alive.h"
#include "store/messages/MessageInfo.h"
#include "ui/controls/FunctionMenu.h"

class IMDBAction;
class MySingleton;

namespace ui {
class View;
}

namespace chatcore {

class ChatEngine;
class ChatMessageMenu;
class ChatSender;
class ChatVoice;

// The notifications a chat answers here.
inline constexpr const char* kSendMusicNotice = "SendMusicNotice";
inline constexpr const char* kIMReloadPlayMusicStatus = "IMReloadPlayMusicStatus";
inline constexpr const char* kShowShareAction = "showShareAction";

class ChatSharing : public FunctionMenuDelegate, public ui::AlertViewDelegate {
  public:
    static constexpr int kShareConfirmTag = 1705;
    static constexpr int kShareWaitSeconds = 15;
    static constexpr int kMusicWaitSeconds = 10;

    struct Parts {
        const ChatConversation* conversation = nullptr;
        std::function<std::shared_ptr<IMDBAction>()> store;
        std::shared_ptr<ChatEngine> engine;
        MySingleton* app = nullptr;
        // The pressed message.
        ChatMessageMenu* menu = nullptr;
        // The open chat's sender (music messages).
        ChatSender* sender = nullptr;
        ChatVoice* voice = nullptr;
        // A row was stored in the open conversation: show it.
        std::function<void()> appendRow;
        std::function<void(const std::string& messageId)> reloadRow;
        // The hint alert with one button.
        std::function<void(const std::string& message)> alert;
    };

    // What a message shares: the dictionary the messenger share reads and
    // the text microblogs, text messages and mails carry.
    struct Share {
        foundation::Json dic;
        std::string text;
    };
    // Nothing for a style that is not shared.
    static std::optional<Share> shareOf(const MessageInfo& row);
    // The keys the panel offers for a message; none for other styles.
    static std::vector<std::string> panelKeysFor(const MessageInfo& row);

    explicit ChatSharing(Parts parts);
    ~ChatSharing() override;

    // The share panel goes over `root` (the screen's view) when first opened.
    void buildPanel(ui::View& root);
    FunctionMenu* funMenu();

    // "更多": fills the panel for the pressed message and opens it; other
    // styles leave it closed.
    void imMore();
    // A target of the panel was chosen.
    void menuItemSelected(const std::string& itemKey) override;
    // The mail composer closed.
    void mailComposeController(MailComposeResult result);

    // A conversation was chosen to receive the pressed message: asks first.
    void singleSelectionCompletedWithJID(const std::string& jid, const std::string& mode);
    const std::string& shareJID() const { return shareJID_; }
    const std::string& shareMode() const { return shareMode_; }
    // Sends the pressed message into the chosen conversation; the new id,
    // nothing when it could not be stored (and so was not sent).
    std::optional<std::string> sendIMWithShare();
    void clickedButtonAtIndex(ui::AlertView& alert, int index) override;

    // {"songId", "songName", "singer", "songPath", "bigImgPath",
    // "smallImgPath"}: sends a music message into the open chat.
    std::optional<std::string> SendMusicNotice(const foundation::Json& object);
    // [message ids]: the player changed; those rows are drawn again.
    void IMReloadPlayMusicStatus(const foundation::Json& object);
    void showShareAction(const foundation::Json&) {}

    // The three notifications, for the life of this object.
    void observe(foundation::NotificationCenter& center);

  private:
    Parts parts_;
    ui::View* root_ = nullptr;
    std::shared_ptr<FunctionMenu> funMenu_;
    std::shared_ptr<ui::AlertView> confirm_;
    std::string shareJID_;
    std::string shareMode_;
    foundation::NotificationCenter* center_ = nullptr;
    ui::Lifetime lifetime_;  // last: it ends first
};

}  // namespace chatcore
