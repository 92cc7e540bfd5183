#include "app/MySingletonSMS.h"

#include <gtest/gtest.h>

#include "app/testing/AppTestEnvironment.h"
#include "platform/foundation/NotificationCenter.h"

namespace {

class SMSTest : public ::testing::Test {
  protected:
    SMSTest() { env.app().setUserPrompts(prompts); }

    std::vector<std::string> alertMessages() const {
        std::vector<std::string> messages;
        for (const auto& shown : prompts->alerts())
            messages.push_back(shown.message);
        return messages;
    }

    AppTestEnvironment env;
    std::shared_ptr<RecordingUserPrompts> prompts = std::make_shared<RecordingUserPrompts>();
};

TEST_F(SMSTest, AvailabilityComesFromTheComposer) {
    EXPECT_EQ(env.app().canSendMessage(), kMessageComposerMissing);
    env.app().sendSMSToMobile(std::vector<std::string>{"13800000001"}, "sms_IM_Style_1", "hi");
    EXPECT_EQ(alertMessages(), std::vector<std::string>{"该设备iOS版本过低,iOS4.0以上才支持程序内发送短信"});

    env.app().setMessageComposer(std::make_shared<RecordingMessageComposer>(kMessageComposerNoService));
    EXPECT_EQ(env.app().canSendMessage(), kMessageComposerNoService);
    env.app().sendSMSToMobile(std::nullopt, "sms_IM_Style_1", "hi");
    EXPECT_EQ(alertMessages().back(), "该设备没有短信功能!");
    EXPECT_EQ(env.app().smsType(), "");
}

TEST_F(SMSTest, BodiesByType) {
    env.app().setSMSInviteTemplate("来用Kerul吧");
    auto composer = std::make_shared<RecordingMessageComposer>();
    env.app().setMessageComposer(composer);
    const struct {
        const char* type;
        const char* body;
    } cases[] = {
        {"sms_IM", ""},
        {"sms_IM_Style_1", "文本"},
        {"sms_Share", "文本"},
        {"sms_Contacts_Invite", "来用Kerul吧"},
        {"sms_Group_Invite", "来用Kerul吧"},
        {"sms_Attention_Invite", "来用Kerul吧"},
        {"sms_Sip_Invite", "来用Kerul吧"},
        {"td_sms_IM_Style_1", ""},
        {"SMS_SHARE", ""},
    };
    for (const auto& c : cases) {
        env.app().sendSMSToMobile(std::nullopt, c.type, "文本");
        ASSERT_TRUE(composer->open().has_value()) << c.type;
        EXPECT_EQ(composer->open()->body, c.body) << c.type;
        EXPECT_TRUE(composer->open()->recipients.empty());
        EXPECT_EQ(env.app().smsType(), c.type);
        composer->finish(MessageComposeResult::Cancelled);
    }
    EXPECT_TRUE(prompts->alerts().empty());  // a cancelled composer says nothing
}

TEST_F(SMSTest, ASentMessageIsConfirmedAndAnInvitationAnnounced) {
    auto composer = std::make_shared<RecordingMessageComposer>();
    env.app().setMessageComposer(composer);
    std::vector<foundation::Json> invited;
    int token = 0;
    foundation::NotificationCenter::defaultCenter().addObserver(
        &token, kJsonInviteCompleteNotice,
        [&](const foundation::Notification& n) { invited.push_back(n.object); });

    env.app().sendSMSToMobile(std::vector<std::string>{"13800000001", "13800000002"},
                              "sms_IM_Style_1", "重发的消息");
    EXPECT_EQ(composer->open()->recipients,
              (std::vector<std::string>{"13800000001", "13800000002"}));
    composer->finish(MessageComposeResult::Sent);
    EXPECT_EQ(alertMessages(),
              std::vector<std::string>{"信息已通过常规短信方式发送,请在‘信息’中查看."});
    EXPECT_EQ(prompts->alerts().back().cancelButton, std::optional<std::string>("OK"));

    env.app().sendSMSToMobile(std::vector<std::string>{"13800000003"}, "sms_Attention_Invite");
    composer->finish(MessageComposeResult::Sent);
    EXPECT_EQ(prompts->alerts().size(), 1u);  // no alert, only the notice
    EXPECT_EQ(invited, std::vector<foundation::Json>{"13800000003"});

    env.app().sendSMSToMobile(std::nullopt, "sms_Share", "x");
    composer->finish(MessageComposeResult::Failed);
    EXPECT_EQ(prompts->alerts().size(), 1u);
    foundation::NotificationCenter::defaultCenter().removeObserver(&token);
}

}  // namespace

#include "platform/ui/Pasteboard.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTestEnvironment.h"

namespace {

TEST(StandInMessageComposer, ShowsTheTextOverTheTopScreenAndNeverReportsASend) {
    ui::testing::UiTestEnvironment ui;
    auto root = std::make_shared<ui::ViewController>();
    auto window = ui.showWindow(root);
    auto composer = std::make_shared<StandInMessageComposer>([&] { return root.get(); });
    EXPECT_EQ(composer->availability(), kMessageComposerCanSend);

    std::vector<MessageComposeResult> results;
    composer->present({{"13800000001"}, "请查收"},
                      [&](MessageComposeResult r, const MessageComposition&) { results.push_back(r); });
    ui.advance(1);
    ASSERT_NE(composer->sheet(), nullptr);
    EXPECT_EQ(root->presentedViewController(), composer->sheet());
    composer->copyText();
    EXPECT_EQ(ui::Pasteboard::general().string(), "请查收");
    composer->close();
    ui.advance(1);
    EXPECT_EQ(results, std::vector<MessageComposeResult>{MessageComposeResult::Cancelled});
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(composer->sheet(), nullptr);
}

}  // namespace
