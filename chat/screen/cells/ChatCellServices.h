#pragma once
// What the chat cells ask of the rest of the app: avatars, the sender's name
// line, text decoding and measuring rules, the own mobile, status texts and
// the markup parser. The app's answers come from the services singleton
// (AppChatCellServices); tests install their own.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/ChatMarkup.h"
#include "platform/media/AnimatedGif.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

class MySingleton;

class ChatCellServices {
  public:
    virtual ~ChatCellServices() = default;

    // The sender's avatar by JID or mobile into a button (its background) or
    // an image view; may arrive later.
    virtual void loadAvatar(const std::shared_ptr<ui::Button>& button, const std::string& jid) = 0;
    virtual void loadAvatar(const std::shared_ptr<ui::ImageView>& view, const std::string& jid) = 0;
    // The department-and-name line above a received message.
    virtual std::shared_ptr<ui::View> nameLine(const std::string& mobile) = 0;
    // Stored escapes of 4-byte characters turned back into characters.
    virtual std::string decodeText(const std::string& text) = 0;
    // Widest a chat text is laid out.
    virtual double textMaxWidth() = 0;
    virtual std::string ownMobile() = 0;
    // The status line under an own bubble.
    virtual std::string statusText(const std::string& status, const std::string& mode,
                                   const std::string& from) = 0;
    virtual std::shared_ptr<const ChatMarkupParser> markupParser() = 0;
    // The app's localized text for a key; the key itself when there is none.
    virtual std::string localized(const std::string& key) = 0;
    // The chat picture folder (video previews live there); empty: none.
    virtual std::string pictureFolder() { return {}; }
    // A person's name from the directory; the mobile itself when unknown.
    virtual std::string nameByMobile(const std::string& mobile) { return mobile; }

    // --- Files of the document rows ---
    // The size of a chat document's copy on this phone, if there is one.
    virtual std::optional<std::int64_t> documentSize(const std::string& url,
                                                     const std::string& name) {
        (void)url;
        (void)name;
        return std::nullopt;
    }
    // "%0.2f KB", or "%0.2f M" from one mebibyte on.
    virtual std::string sizeText(std::int64_t bytes);
};

class AppChatCellServices : public ChatCellServices {
  public:
    explicit AppChatCellServices(MySingleton& app) : app_(app) {}

    void loadAvatar(const std::shared_ptr<ui::Button>& button, const std::string& jid) override;
    void loadAvatar(const std::shared_ptr<ui::ImageView>& view, const std::string& jid) override;
    std::shared_ptr<ui::View> nameLine(const std::string& mobile) override;
    std::string decodeText(const std::string& text) override;
    double textMaxWidth() override;
    std::string ownMobile() override;
    std::string statusText(const std::string& status, const std::string& mode,
                           const std::string& from) override;
    std::shared_ptr<const ChatMarkupParser> markupParser() override;
    std::string localized(const std::string& key) override;
    std::string pictureFolder() override;
    std::string nameByMobile(const std::string& mobile) override;
    std::optional<std::int64_t> documentSize(const std::string& url,
                                             const std::string& name) override;
    std::string sizeText(std::int64_t bytes) override;

  private:
    MySingleton& app_;
};

// The services every chat cell uses; the app's (over MySingleton::instance())
// until someone installs others. Main thread only.
ChatCellServices& chatCellServices();
// Null puts the app's back.
void setChatCellServices(std::shared_ptr<ChatCellServices> services);
