#pragma once
// Text messages through the phone's composer: a screen names recipients, a
// type and a text; the type decides the body the composer opens with, and
// the result decides what follows (an alert, or the invitation notice).
// The composer is a port (app/services/MessageComposer.h); without one the
// app reports that the system has no composer.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/MySingletonCategory.h"
#include "app/services/MessageComposer.h"

inline constexpr const char* kJsonInviteCompleteNotice = "JsonInviteCompleteNotice";

class MySingletonSMS : public MySingletonCategory<MySingletonSMS> {
  public:
    std::shared_ptr<MessageComposer> messageComposer() const;
    void setMessageComposer(std::shared_ptr<MessageComposer> composer);

    // Opens the composer (or tells the user why it cannot).
    void sendSMSToMobile(const std::optional<std::vector<std::string>>& recipients,
                         const std::string& type, const std::string& text);
    void sendSMSToMobile(const std::optional<std::vector<std::string>>& recipients,
                         const std::string& type) {
        sendSMSToMobile(recipients, type, std::string());
    }
    // The composer closed.
    void messageComposeViewController(MessageComposeResult result,
                                      const MessageComposition& composition);

    // The type of the composer opened last.
    std::string smsType() const;
    // The body a type opens with: the text, the invitation template or nothing.
    static std::string bodyForType(const std::string& type, const std::string& text,
                                   const std::string& inviteTemplate);

  private:
    mutable std::mutex mutex_;
    std::shared_ptr<MessageComposer> composer_;  // guarded by mutex_
    std::string smsType_;                        // guarded by mutex_
};
