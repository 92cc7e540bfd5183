// The share stand-in shows what a post would carry and never answers
// success: closing its sheet reports that nothing was shared. Its
// authorisation page asks the authorising service it is given.

#include "app/services/StandInSharePackage.h"

#include <gtest/gtest.h>

#include "platform/ui/Label.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/testing/UiTestEnvironment.h"

namespace {

// Shows a root screen in a test window and gives the package that screen to present on. Members
// are destroyed in reverse order, so the package goes before the root screen its lambda reads, and
// the UI environment goes last.
class StandInShareTest : public ::testing::Test {
  protected:
    // The window is made in the body because it needs both `ui` and `root`, which are initialised
    // by then.
    StandInShareTest() { window = ui.showWindow(root); }

    ui::testing::UiTestEnvironment ui;
    std::shared_ptr<ui::ViewController> root = std::make_shared<ui::ViewController>();
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<StandInSharePackage> share =
        std::make_shared<StandInSharePackage>([this] { return root.get(); });
    // Collects the completions, so a test can check both what was answered and that nothing was
    // answered yet.
    std::vector<ShareResponse> answers;
};

// Follows one share from post() through copying to closing, with the callback expected only at the
// end.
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
    // The card sets no resourceUrl, so no picture line follows the link.
    EXPECT_EQ(share->shownText(), "标题: 帖子分享\n新帖\n链接: http://bbs.kovara.local/t/1");

    share->copyContent();
    EXPECT_EQ(ui::Pasteboard::general().string(), share->shownText());
    // Copying must not count as an answer; the completion is still pending here.
    EXPECT_TRUE(answers.empty());
    share->close();
    ui.advance(1);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].code, StandInSharePackage::kNotSharedCode);
    // The answer names the platform that was posted to, taken from platform_ as show() stored it.
    EXPECT_EQ(answers[0].platforms, std::vector<std::string>{kSharePlatformWechatSession});
    EXPECT_EQ(share->sheet(), nullptr);
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

// An editor has no ShareContent, so the shown text equals the given text with no title or link
// line added.
TEST_F(StandInShareTest, AMicroblogEditorShowsTheTextAndASecondShareReplacesTheFirst) {
    share->openEditor(kSharePlatformSina, "新帖,http://bbs.kovara.local/t/1",
                      [this](const ShareResponse& r) { answers.push_back(r); });
    EXPECT_EQ(share->shownText(), "新帖,http://bbs.kovara.local/t/1");
    // The second share passes no completion, so the single answer expected below can only come
    // from the first.
    share->openEditor(kSharePlatformTencent, "second", nullptr);
    // The first sheet was closed unshared when the second opened.
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].code, StandInSharePackage::kNotSharedCode);
    EXPECT_EQ(share->sheet()->title(), "分享到腾讯微博");
    // Opening an editor stores no token, so the platform stays unauthorised.
    EXPECT_FALSE(share->isAuthorised(kSharePlatformTencent));
}

// The authorising service as a script: each request takes the next answer.
class StandInAuthorisationTest : public StandInShareTest {
  protected:
    // Replaces the base fixture's package, which has no sender, with one that records each request
    // and answers from the queue.
    StandInAuthorisationTest() {
        share = std::make_shared<StandInSharePackage>(
            [this] { return root.get(); },
            [this](const std::string& method, const foundation::Json& body,
                   std::function<void(foundation::Result<foundation::Json>)> done) {
                // Recorded as the method, a space and the JSON body, the form that the checks on
                // `asked` compare with.
                asked.push_back(method + " " + body.dump());
                // Needs a queued answer: front() on an empty vector is undefined, so answerNext()
                // must come before each request.
                auto answer = answers_.front();
                // Taken off the queue before `done` runs, so a request made from within the
                // callback would get the following answer.
                answers_.erase(answers_.begin());
                // Answers before the sender returns, so a test can check the outcome as soon as
                // the request call is back.
                done(std::move(answer));
            });
    }
    void answerNext(foundation::Result<foundation::Json> answer) {
        answers_.push_back(std::move(answer));
    }
    // Opens the sheet, fills it in and submits once. A refusal leaves the sheet up with `codes`
    // unchanged, and the test can then queue another answer and submit again.
    void authorise(const char* platform) {
        share->presentAuthorisation(platform, [this, platform](int code, const std::string& p) {
            codes.push_back(code);
            EXPECT_EQ(p, platform);
        });
        ui.advance(1);
        // A failed ASSERT leaves only this helper, not the test that called it; it keeps the field
        // accessors below from being used without a sheet.
        ASSERT_NE(share->sheet(), nullptr);
        share->accountField()->setText("zhangwei@weibo.demo");
        share->passwordField()->setText("123456");
        share->submitAuthorisation();
        ui.advance(1);
    }

    std::vector<std::string> asked;
    std::vector<int> codes;

  private:
    std::vector<foundation::Result<foundation::Json>> answers_;
};

// Takes one sheet through two refusals to a token, then uses that token for two accounts requests.
TEST_F(StandInAuthorisationTest, ATokenAuthorisesTheRunAndARefusalKeepsThePageUp) {
    answerNext(foundation::Json{{"code", 401}, {"message", "帐号或密码错误"}});
    authorise(kSharePlatformSina);
    // A refusal does not run the callback, as the sign-in is still waiting.
    EXPECT_TRUE(codes.empty());
    EXPECT_EQ(share->authorisationStatus()->text(), "帐号或密码错误");
    // Only a text is the service's words.
    answerNext(foundation::Json{{"code", 401}, {"message", 15}});
    // The same sheet accepts another submit because the refusal cleared the busy flag; the fields
    // still hold what authorise() typed.
    share->submitAuthorisation();
    ui.advance(1);
    // The message was the number 15, not a text, so the fallback wording is shown.
    EXPECT_EQ(share->authorisationStatus()->text(), "授权失败，请重试。");
    answerNext(foundation::Json{{"code", 200}, {"access_token", "T1"}, {"usid", "2810000001"}});
    share->submitAuthorisation();
    ui.advance(1);
    // Three submits give one callback, with the code of the last.
    EXPECT_EQ(codes, std::vector<int>{200});
    EXPECT_EQ(share->sheet(), nullptr);
    EXPECT_TRUE(share->isAuthorised(kSharePlatformSina));
    EXPECT_FALSE(share->isAuthorised(kSharePlatformTencent));

    // The accounts request sends the tokens; a token the service forgot is dropped.
    std::vector<SocialAccountsReply> replies;
    answerNext(foundation::Json{{"code", 200},
                                {"accounts", {{"sina", {{"usid", "2810000001"}}}}}});
    share->requestSocialAccounts([&](const SocialAccountsReply& r) { replies.push_back(r); });
    EXPECT_EQ(asked.back(), R"(accounts {"tokens":{"sina":"T1"}})");
    // The code 401 makes the package drop its tokens, which the last check of this test relies on.
    answerNext(foundation::Json{{"code", 401}});
    share->requestSocialAccounts([&](const SocialAccountsReply& r) { replies.push_back(r); });
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].code, 200);
    EXPECT_EQ(replies[0].accounts["sina"]["usid"], "2810000001");
    EXPECT_EQ(replies[1].code, 401);
    EXPECT_FALSE(share->isAuthorised(kSharePlatformSina));
}

// Covers the ways a sign-in ends without a token: a transport error, a cancel and a package
// without a sender.
TEST_F(StandInAuthorisationTest, NoServiceOrNoNetworkAuthorisesNothing) {
    answerNext(foundation::Status::error("offline"));
    authorise(kSharePlatformTencent);
    // Unlike a refusal, a transport error runs the callback and closes the sheet.
    EXPECT_EQ(codes, std::vector<int>{kShareNetworkErrorCode});
    EXPECT_EQ(share->sheet(), nullptr);

    // Leaving the page answers "not authorised".
    share->presentAuthorisation(kSharePlatformTencent,
                                [this](int code, const std::string&) { codes.push_back(code); });
    share->cancelAuthorisationSheet();
    EXPECT_EQ(codes.back(), StandInSharePackage::kNotSharedCode);

    // Without a service the page says so, and no account is known.
    auto bare = std::make_shared<StandInSharePackage>([this] { return root.get(); });
    bare->presentAuthorisation(kSharePlatformSina, [](int, const std::string&) {});
    // A name is filled in, yet the missing service is reported, as that check comes before the one
    // for an empty name.
    bare->accountField()->setText("x");
    bare->submitAuthorisation();
    EXPECT_EQ(bare->authorisationStatus()->text(), "没有授权服务，无法授权。");
    std::vector<SocialAccountsReply> replies;
    // Answered directly without a sender, so the reply is there as soon as the call returns.
    bare->requestSocialAccounts([&](const SocialAccountsReply& r) { replies.push_back(r); });
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_NE(replies[0].code, 200);
}

}  // namespace
