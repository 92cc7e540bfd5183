#include "app/MySingletonSMS.h"

#include "app/MySingleton.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/NotificationCenter.h"

namespace {

void inform(MySingleton& app, const std::string& message, const std::string& button) {
    AlertRequest alert;
    alert.message = message;
    alert.cancelButton = button;
    if (auto prompts = app.userPrompts())
        prompts->showAlert(alert, nullptr);
}

}  // namespace

std::shared_ptr<MessageComposer> MySingletonSMS::messageComposer() const {
    std::lock_guard lock(mutex_);
    return composer_;
}

void MySingletonSMS::setMessageComposer(std::shared_ptr<MessageComposer> composer) {
    std::lock_guard lock(mutex_);
    composer_ = std::move(composer);
}

std::string MySingletonSMS::smsType() const {
    std::lock_guard lock(mutex_);
    return smsType_;
}

std::string MySingletonSMS::bodyForType(const std::string& type, const std::string& text,
                                        const std::string& inviteTemplate) {
    if (type == "sms_IM_Style_1" || type == "sms_Share")
        return text;
    if (type == "sms_Contacts_Invite" || type == "sms_Group_Invite" ||
        type == "sms_Attention_Invite" || type == "sms_Sip_Invite")
        return inviteTemplate;
    return {};
}

void MySingletonSMS::sendSMSToMobile(const std::optional<std::vector<std::string>>& recipients,
                                     const std::string& type, const std::string& text) {
    MySingleton& app = self();
    const int availability = app.canSendMessage();
    if (availability == kMessageComposerMissing) {
        inform(app,
               foundation::localizedString("该设备iOS版本过低,iOS4.0以上才支持程序内发送短信"),
               foundation::localizedString("Yes"));
        return;
    }
    if (availability != kMessageComposerCanSend) {
        inform(app, foundation::localizedString("该设备没有短信功能!"),
               foundation::localizedString("Yes"));
        return;
    }
    auto composer = messageComposer();
    {
        std::lock_guard lock(mutex_);
        smsType_ = type;
    }
    MessageComposition composition;
    composition.recipients = recipients.value_or(std::vector<std::string>{});
    composition.body = bodyForType(type, text, app.getSMSInviteTemplate());
    composer->present(std::move(composition),
                      [&app](MessageComposeResult result, const MessageComposition& done) {
                          app.messageComposeViewController(result, done);
                      });
}

void MySingletonSMS::messageComposeViewController(MessageComposeResult result,
                                                  const MessageComposition& composition) {
    if (result != MessageComposeResult::Sent)
        return;
    if (smsType() == "sms_Attention_Invite") {
        foundation::Json first = composition.recipients.empty()
                                     ? foundation::Json(nullptr)
                                     : foundation::Json(composition.recipients.front());
        foundation::NotificationCenter::defaultCenter().post(kJsonInviteCompleteNotice,
                                                             std::move(first));
        return;
    }
    inform(self(), foundation::localizedString("信息已通过常规短信方式发送,请在‘信息’中查看."), "OK");
}
