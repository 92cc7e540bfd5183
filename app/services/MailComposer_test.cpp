// The mail composer's sheet: it opens with the mail as composed, sends what
// its fields hold once they name valid recipients, reports Sent only when
// the gateway took the mail, keeps a failed mail on screen and reports
// Failed when closed after it.

#include "app/services/MailComposer.h"

#include <gtest/gtest.h>

#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/testing/UiTestEnvironment.h"

namespace {

class MailComposerTest : public ::testing::Test {
  protected:
    MailComposerTest() {
        window = ui.showWindow(root);
        composer = std::make_shared<StandInMailComposer>(
            [this] { return root.get(); },
            [this](const MailComposition& mail, std::function<void(const std::string&)> done) {
                handed.push_back(mail);
                answer = std::move(done);
            });
    }
    void present(MailComposition mail) {
        composer->present(std::move(mail), [this](MailComposeResult r, const MailComposition& m) {
            results.push_back(r);
            closedWith = m;
        });
        ui.advance(1);
    }
    static MailComposition shareMail() {
        MailComposition mail;
        mail.title = "New Message";
        mail.subject = "帖子分享";
        mail.body = "新帖,http://bbs.kovara.local/t/1";
        mail.attachments.push_back({"报告.pdf", "application/pdf", std::string(2048, 'x')});
        return mail;
    }
    bool sheetShows(const std::string& text) const {
        bool found = false;
        std::function<void(ui::View&)> walk = [&](ui::View& v) {
            if (auto* label = dynamic_cast<ui::Label*>(&v); label && label->text() == text)
                found = true;
            for (const auto& s : v.subviews())
                walk(*s);
        };
        if (composer->sheet())
            walk(*composer->sheet()->view());
        return found;
    }

    ui::testing::UiTestEnvironment ui;
    std::shared_ptr<ui::ViewController> root = std::make_shared<ui::ViewController>();
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<StandInMailComposer> composer;
    std::vector<MailComposition> handed;
    std::function<void(const std::string&)> answer;
    std::vector<MailComposeResult> results;
    MailComposition closedWith;
};

TEST_F(MailComposerTest, SendsWhatTheSheetHoldsAndReportsSentOnlyOnceTheGatewayTookIt) {
    present(shareMail());
    ASSERT_NE(composer->sheet(), nullptr);
    EXPECT_EQ(root->presentedViewController(), composer->sheet());
    EXPECT_EQ(composer->sheet()->title(), "New Message");
    EXPECT_EQ(composer->subjectField()->text(), "帖子分享");
    EXPECT_EQ(composer->bodyView()->text(), "新帖,http://bbs.kovara.local/t/1");
    EXPECT_TRUE(sheetShows("附件: 报告.pdf (2.0 KB)"));

    // Nobody to send to yet.
    composer->send();
    EXPECT_TRUE(handed.empty());
    EXPECT_EQ(composer->statusText(), "请填写收件人。");

    composer->toField()->setText("li.na@kovara.local; wang@kovara.local");
    composer->bodyView()->setText("看看这个帖子");
    composer->send();
    composer->send();  // a second tap while the first is out sends nothing
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].recipients,
              (std::vector<std::string>{"li.na@kovara.local", "wang@kovara.local"}));
    EXPECT_EQ(handed[0].subject, "帖子分享");
    EXPECT_EQ(handed[0].body, "看看这个帖子");
    EXPECT_EQ(handed[0].attachments.size(), 1u);
    EXPECT_TRUE(results.empty());

    answer("");
    ui.advance(1);
    EXPECT_EQ(results, std::vector<MailComposeResult>{MailComposeResult::Sent});
    EXPECT_EQ(closedWith.body, "看看这个帖子");
    EXPECT_EQ(composer->sheet(), nullptr);
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(MailComposerTest, AFailedSendKeepsTheMailAndClosingAfterItReportsFailed) {
    present(shareMail());
    composer->toField()->setText("li.na@kovara.local");
    composer->send();
    answer("HTTP 400");
    ASSERT_NE(composer->sheet(), nullptr);
    EXPECT_EQ(composer->statusText(), "发送失败：HTTP 400");
    EXPECT_EQ(composer->bodyView()->text(), "新帖,http://bbs.kovara.local/t/1");
    EXPECT_TRUE(results.empty());
    composer->close();
    EXPECT_EQ(results, std::vector<MailComposeResult>{MailComposeResult::Failed});

    // A new mail starts afresh; closing it unsent is a cancel, and the
    // answer to a send of a closed sheet changes nothing.
    present(shareMail());
    composer->toField()->setText("li.na@kovara.local");
    composer->send();
    composer->close();
    answer("");
    EXPECT_EQ(results.back(), MailComposeResult::Cancelled);
    EXPECT_EQ(results.size(), 2u);
}

TEST(MailComposerRecipients, ParsesListsAndNamesTheFirstBadAddress) {
    struct Case {
        const char* text;
        std::optional<std::vector<std::string>> addresses;
        const char* bad;
    };
    const Case cases[] = {
        {"", std::vector<std::string>{}, ""},
        {" a@b.cn ", std::vector<std::string>{"a@b.cn"}, ""},
        {"a@b.cn,c@d.cn;;e@f.cn", std::vector<std::string>{"a@b.cn", "c@d.cn", "e@f.cn"}, ""},
        {"a@b.cn, no-at-sign", std::nullopt, "no-at-sign"},
        {"a@@b.cn", std::nullopt, "a@@b.cn"},
        {"a@localhost", std::nullopt, "a@localhost"},
        {"a b@c.cn", std::nullopt, "a b@c.cn"},
        {"@b.cn", std::nullopt, "@b.cn"},
    };
    for (const Case& c : cases) {
        std::string bad;
        EXPECT_EQ(StandInMailComposer::parseRecipients(c.text, &bad), c.addresses) << c.text;
        EXPECT_EQ(bad, c.bad) << c.text;
    }
    std::string many;
    for (int i = 0; i <= static_cast<int>(StandInMailComposer::kMaxRecipients); ++i)
        many += "u" + std::to_string(i) + "@kovara.local,";
    EXPECT_EQ(StandInMailComposer::parseRecipients(many), std::nullopt);
}

TEST(MailComposerAvailability, OnlyAComposerWithAGatewayCanSend) {
    EXPECT_FALSE(StandInMailComposer([] { return nullptr; }, nullptr).canSendMail());
    EXPECT_TRUE(StandInMailComposer([] { return nullptr; },
                                    [](const MailComposition&, auto) {})
                    .canSendMail());
    EXPECT_FALSE(RecordingMailComposer(false).canSendMail());
}

}  // namespace
