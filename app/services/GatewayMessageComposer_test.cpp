// The composer stand-in with a gateway: Sent only once the gateway took the
// text, a failure shown on the sheet, a close without sending Cancelled.

#include "app/services/GatewayMessageComposer.h"

#include <gtest/gtest.h>

#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/testing/UiTestEnvironment.h"

namespace {

class GatewayMessageComposerTest : public ::testing::Test {
  protected:
    GatewayMessageComposerTest() {
        window = ui.showWindow(root);
        composer = std::make_shared<GatewayMessageComposer>(
            standIn,
            [this](const MessageComposition& c, std::function<void(const std::string&)> done) {
                handed.push_back(c);
                answer = std::move(done);
            });
    }
    void present() {
        composer->present({{"10690000"}, "DEVICE-1"},
                          [this](MessageComposeResult r, const MessageComposition&) {
                              results.push_back(r);
                          });
        ui.advance(1);
    }

    ui::testing::UiTestEnvironment ui;
    std::shared_ptr<ui::ViewController> root = std::make_shared<ui::ViewController>();
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<StandInMessageComposer> standIn =
        std::make_shared<StandInMessageComposer>([this] { return root.get(); });
    std::shared_ptr<GatewayMessageComposer> composer;
    std::vector<MessageComposition> handed;
    std::function<void(const std::string&)> answer;
    std::vector<MessageComposeResult> results;
};

TEST_F(GatewayMessageComposerTest, ReportsSentOnlyOnceTheGatewayTookTheText) {
    present();
    ASSERT_NE(composer->sheet(), nullptr);
    composer->send();
    composer->send();  // a second tap while the first is out sends nothing
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0], (MessageComposition{{"10690000"}, "DEVICE-1"}));
    answer("connection refused");
    EXPECT_TRUE(results.empty());
    ASSERT_NE(composer->sheet(), nullptr);
    EXPECT_EQ(composer->statusText(), "发送失败：connection refused");

    composer->send();
    ASSERT_EQ(handed.size(), 2u);
    answer("");
    ui.advance(1);
    EXPECT_EQ(results, std::vector<MessageComposeResult>{MessageComposeResult::Sent});
    EXPECT_EQ(composer->sheet(), nullptr);
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(GatewayMessageComposerTest, ClosingWithoutSendingIsCancelledAndALateAnswerChangesNothing) {
    present();
    composer->send();
    composer->close();
    ui.advance(1);
    answer("");
    EXPECT_EQ(results, std::vector<MessageComposeResult>{MessageComposeResult::Cancelled});
    present();  // a second text starts afresh
    composer->close();
    EXPECT_EQ(results.back(), MessageComposeResult::Cancelled);
}

TEST_F(GatewayMessageComposerTest, AShareWithoutRecipientsGoesToTheNumbersTheUserTypes) {
    composer->present({{}, "新帖,http://bbs.kovara.local/t/1"},
                      [this](MessageComposeResult r, const MessageComposition&) {
                          results.push_back(r);
                      });
    ASSERT_NE(standIn->recipientsField(), nullptr);
    standIn->recipientsField()->setText("13800000002, +8613800000003;x13");
    composer->send();
    EXPECT_TRUE(handed.empty());
    EXPECT_EQ(composer->statusText(), "收件人号码无效：x13");

    standIn->recipientsField()->setText("13800000002, +8613800000003");
    composer->send();
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0], (MessageComposition{{"13800000002", "+8613800000003"},
                                             "新帖,http://bbs.kovara.local/t/1"}));
    answer("");
    EXPECT_EQ(results, std::vector<MessageComposeResult>{MessageComposeResult::Sent});
}

}  // namespace
