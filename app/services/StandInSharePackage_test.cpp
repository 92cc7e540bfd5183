// The share stand-in shows what a post would carry and never answers
// success: closing its sheet reports that nothing was shared.

#include "app/services/StandInSharePackage.h"

#include <gtest/gtest.h>

#include "platform/ui/Pasteboard.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/testing/UiTestEnvironment.h"

namespace {

class StandInShareTest : public ::testing::Test {
  protected:
    StandInShareTest() { window = ui.showWindow(root); }

    ui::testing::UiTestEnvironment ui;
    std::shared_ptr<ui::ViewController> root = std::make_shared<ui::ViewController>();
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<StandInSharePackage> share =
        std::make_shared<StandInSharePackage>([this] { return root.get(); });
    std::vector<ShareResponse> answers;
};

TEST_F(StandInShareTest, AMessengerPostShowsItsTextLinkAndTitleAndClosesUnshared) {
    ShareContent card;
    card.messageType = 4;
    card.link = "http://bbs.kovara.local/t/1";
    card.title = "帖子分享";
    share->post(kSharePlatformWechatSession, "新帖", card,
                [this](const ShareResponse& r) { answers.push_back(r); });
    ui.advance(1);
    ASSERT_NE(share->sheet(), nullptr);
    EXPECT_EQ(root->presentedViewController(), share->sheet());
    EXPECT_EQ(share->sheet()->title(), "分享到微信好友");
    EXPECT_EQ(share->shownText(), "标题: 帖子分享\n新帖\n链接: http://bbs.kovara.local/t/1");

    share->copyContent();
    EXPECT_EQ(ui::Pasteboard::general().string(), share->shownText());
    EXPECT_TRUE(answers.empty());
    share->close();
    ui.advance(1);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].code, StandInSharePackage::kNotSharedCode);
    EXPECT_EQ(answers[0].platforms, std::vector<std::string>{kSharePlatformWechatSession});
    EXPECT_EQ(share->sheet(), nullptr);
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(StandInShareTest, AMicroblogEditorShowsTheTextAndASecondShareReplacesTheFirst) {
    share->openEditor(kSharePlatformSina, "新帖,http://bbs.kovara.local/t/1",
                      [this](const ShareResponse& r) { answers.push_back(r); });
    EXPECT_EQ(share->shownText(), "新帖,http://bbs.kovara.local/t/1");
    share->openEditor(kSharePlatformTencent, "second", nullptr);
    // The first sheet was closed unshared when the second opened.
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].code, StandInSharePackage::kNotSharedCode);
    EXPECT_EQ(share->sheet()->title(), "分享到腾讯微博");
    EXPECT_FALSE(share->isAuthorised(kSharePlatformTencent));
}

}  // namespace
