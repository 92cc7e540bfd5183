// Messages leaving the chat: what a post or room link shares, the panel the
// menu's "更多" opens, each target of the panel through its port, the mail
// composer's outcome, a message sent again into another conversation and
// the music message a notification asks for.

#include <gtest/gtest.h>

#include "app/MySingleton.h"
#include "app/services/MailComposer.h"
#include "app/services/MessageComposer.h"
#include "app/services/SharePackage.h"
#include "chat/screen/core/ChatSharing.h"
#include "chat/screen/testing/IMInfoTest.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/AlertWindow.h"
#include "platform/ui/MenuController.h"

namespace chatscreen {
namespace {

using chatcore::ChatSharing;

constexpr const char* kPeer = "13800000002";
// An anchor followed by plain text: its href becomes the shared address, and the text without the
// tags becomes "新帖 欢迎讨论".
constexpr const char* kPost = "<a href='http://bbs.kovara.local/t/1'>新帖</a> 欢迎讨论";
// The "|||roomid=" tail belongs to the address; the tests expect the whole string back as the URL.
constexpr const char* kRoomLink =
    "http://im.kovara.local/e0c9a7f3d2b84615?|||roomid=dv_2_13800000002_0_a_b";

// The page text goes into the small-name column, where shareOf looks first. The big column stays
// unset, so a case that needs the fallback fills it itself. The id comes from the style: "15"
// gives "m-15".
MessageInfo row(const std::string& style, const std::string& message, const std::string& page) {
    MessageInfo info;
    info.mMessageID = "m-" + style;
    info.mStyle = style;
    info.mMessage = message;
    info.mSmallImageNameOrRecordTime = page;
    return info;
}

// shareOf is static and works on a bare MessageInfo, so these cases need no store or open screen.
TEST(ChatShareOf, BuildsTheDictionaryAndTextEachStyleShares) {
    struct Case {
        MessageInfo message;
        // An empty optional in content marks a style that must not be shared at all. An empty
        // string is different: the row is shared, but that part is blank, as with the address of a
        // post that has no link.
        std::optional<std::string> content, url, text;
    };
    const Case cases[] = {
        // A post whose text begins with its link: the text, a comma and the link.
        {row("15", "m1_extend_msg@@@kovara-vesko@@@v1.0|||type=16", kPost), "新帖 欢迎讨论",
         "http://bbs.kovara.local/t/1", "新帖 欢迎讨论,http://bbs.kovara.local/t/1"},
        {row("14", "body", "<a href='https://bbs.kovara.local/t/2'>公告</a>"), "公告",
         "https://bbs.kovara.local/t/2", "公告,https://bbs.kovara.local/t/2"},
        // No link at the start (or no text at all): the text alone, no address.
        {row("14", "body", "只有文字"), "只有文字", "", "只有文字"},
        {row("15", "body", ""), "", "", ""},
        // A room link shares its page text, its address being the message.
        {row("101", kRoomLink, "项目组"), "项目组", kRoomLink, "项目组"},
        // Rows without page text in the small name share no placeholder: a
        // post its page from the big column, a room link its address.
        {[] {
             // "kovara" in the small name is the placeholder, so the page has to come from the big
             // column set on the next line.
             auto r = row("14", "body", "kovara");
             r.mBigImageOrRecordURL = "<a href='http://bbs.kovara.local/t/3'>旧帖</a>";
             return r;
         }(),
         "旧帖", "http://bbs.kovara.local/t/3", "旧帖,http://bbs.kovara.local/t/3"},
        {row("101", kRoomLink, "kovara"), kRoomLink, kRoomLink, kRoomLink},
        {row("1", "你好", "kovara"), std::nullopt, std::nullopt, std::nullopt},
        {row("2", "pic", "kovara"), std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto share = ChatSharing::shareOf(c.message);
        const std::string style = *c.message.mStyle;
        // Both sides must agree on whether there is a share. The assertion ends the test on a
        // mismatch, so the optionals read further down are known to hold values.
        ASSERT_EQ(share.has_value(), c.content.has_value()) << style;
        if (!share)
            continue;
        EXPECT_EQ(share->dic[kShareContentKey], *c.content) << style;
        EXPECT_EQ(share->dic[kShareWXWebUrlKey], *c.url) << style;
        EXPECT_EQ(share->text, *c.text) << style;
    }
}

// Opens a chat screen whose share, text message and mail ports are recorders. The tests long-press
// a row to choose the message, call ChatSharing as the panel or the contact chooser would, and
// then read what the ports, the engine, the store or the alert window received.
class ChatSharingTest : public testing::IMInfoTest {
  protected:
    // The recorders are declared at the end of the class but have initializers, so they already
    // exist when this body hands them to the app.
    ChatSharingTest() {
        env.app().setSharePackage(share);
        env.app().setMessageComposer(sms);
        env.app().setMailComposer(mail);
    }
    ~ChatSharingTest() override {
        // The alert window is shared by the process, so an alert left open here would turn up in
        // the next test's alertMessages().
        ui::AlertWindow::shared().reset();
        env.app().setMailComposer(nullptr);
    }

    // Stores a row with "big" in the big column and the page text in the small-name column, the
    // two values the resend test later looks for on the copy. A failed assertion here leaves only
    // this helper, not the calling test.
    void storeRow(const std::string& id, const std::string& style, const std::string& message,
                  const std::string& page) {
        ASSERT_EQ(store->receivedIMToDBandMode(
                      std::string("chat"), std::string("XMPP_MODE_IS_CHAT"), std::string(kPeer),
                      id, message, std::string("model_0"), std::string("2026-01-05 09:00:00"),
                      style, std::string("2"), std::string("0"), std::string("kovara"),
                      std::string("big"), std::string("small"), std::string("name"), page),
                  0);
    }
    // Long-presses the row and chooses "更多".
    void more(const std::string& id) {
        // The long press also picks the message that sharing works on, so tests that don't need
        // the panel do just this step and call menuItemSelected themselves.
        chat->core().longPressRow(id, {10, 10});
        chat->performAction(chatcore::ChatMessageMenu::kMoreAction);
        ui.advance(1);
    }
    ChatSharing& sharing() { return chat->core().sharing(); }
    // Lists the texts of the visible alerts in overlay order. Overlays of another kind fail the
    // cast and are skipped, so comparing the whole list also proves that no extra alert is up.
    std::vector<std::string> alertMessages() {
        std::vector<std::string> shown;
        for (const auto& overlay : ui::AlertWindow::shared().overlays())
            if (auto* alert = dynamic_cast<ui::AlertView*>(overlay.get()); alert && alert->isVisible())
                shown.push_back(alert->message());
        return shown;
    }
    // Gives the first visible alert with this tag, or null. The alert window owns it, so the
    // pointer must not be used after that window is reset.
    ui::AlertView* alertTagged(int tag) {
        for (const auto& overlay : ui::AlertWindow::shared().overlays())
            if (auto* alert = dynamic_cast<ui::AlertView*>(overlay.get());
                alert && alert->isVisible() && alert->tag() == tag)
                return alert;
        return nullptr;
    }

    // The test keeps its own references next to the app's, so it can read the recordings and put
    // the mail recorder back after swapping it out.
    std::shared_ptr<RecordingSharePackage> share = std::make_shared<RecordingSharePackage>();
    std::shared_ptr<RecordingMessageComposer> sms = std::make_shared<RecordingMessageComposer>();
    std::shared_ptr<RecordingMailComposer> mail = std::make_shared<RecordingMailComposer>();
};

TEST_F(ChatSharingTest, MoreOpensThePanelWithEveryTargetOnlyForSharedStyles) {
    storeRow("post", "15", "body", kPost);
    storeMessage("chat", kPeer, "text", "你好", "2", 60);
    open("chat", kPeer);
    ASSERT_NE(sharing().funMenu(), nullptr);
    EXPECT_FALSE(sharing().funMenu()->isOpen());

    // The text row goes first, while the panel is still closed. After the post has opened it, an
    // open panel would say nothing about the text row.
    more("text");
    EXPECT_FALSE(sharing().funMenu()->isOpen());
    more("post");
    EXPECT_TRUE(sharing().funMenu()->isOpen());
    // The comparison covers the order of the targets as well as their names.
    EXPECT_EQ(sharing().funMenu()->functionItemsArray(),
              (std::vector<std::string>{"Fun_Kerul_HY", "Fun_Kerul_PYQ", "Fun_WeiXin_HY",
                                        "Fun_WeiXin_PYQ", "Fun_Tencent_WB", "Fun_Sina_WB",
                                        "Fun_SMS", "Fun_Email"}));
}

TEST_F(ChatSharingTest, EachTargetSharesThroughItsPort) {
    storeRow("post", "15", "body", kPost);
    storeRow("link", "101", kRoomLink, "项目组");
    open("chat", kPeer);
    const std::string text = "新帖 欢迎讨论,http://bbs.kovara.local/t/1";

    chat->core().longPressRow("post", {10, 10});
    sharing().menuItemSelected(Fun_WeiXin_HY);
    // The five choices from here leave three entries in the share package: the two WeiXin ones and
    // Sina, in the order chosen. The two Kerul targets add none.
    sharing().menuItemSelected(Fun_WeiXin_PYQ);
    sharing().menuItemSelected(Fun_Sina_WB);
    sharing().menuItemSelected(Fun_Kerul_HY);
    sharing().menuItemSelected(Fun_Kerul_PYQ);
    auto posts = share->posts();
    ASSERT_EQ(posts.size(), 3u);
    EXPECT_EQ(posts[0].platform, kSharePlatformWechatSession);
    // The messenger has a separate link field, so its text carries no address. The microblog has
    // the address joined to the text with a comma.
    EXPECT_EQ(posts[0].text, "新帖 欢迎讨论");
    // Type 4 goes with a post that has an address; the post without one in the next test expects
    // 1.
    EXPECT_EQ(posts[0].content.messageType, 4);
    EXPECT_EQ(posts[0].content.link, "http://bbs.kovara.local/t/1");
    EXPECT_EQ(posts[0].content.title, std::optional<std::string>("帖子分享"));
    EXPECT_EQ(posts[1].platform, kSharePlatformWechatTimeline);
    EXPECT_TRUE(posts[1].content.toTimeline);
    // The microblog's editor opens on the text and the link.
    EXPECT_EQ(posts[2].platform, kSharePlatformSina);
    EXPECT_EQ(posts[2].text, text);

    sharing().menuItemSelected(Fun_SMS);
    ASSERT_TRUE(sms->open());
    EXPECT_EQ(*sms->open(), (MessageComposition{{}, text}));
    // Ends the text message composer before the mail target opens its own.
    sms->finish(MessageComposeResult::Cancelled);

    sharing().menuItemSelected(Fun_Email);
    ASSERT_TRUE(mail->open());
    MailComposition expected;
    expected.title = "New Message";
    expected.subject = "帖子分享";
    expected.body = text;
    EXPECT_EQ(*mail->open(), expected);
    mail->finish(MailComposeResult::Cancelled);

    // A room link: nothing to the messenger, its page text everywhere else.
    chat->core().longPressRow("link", {10, 10});
    sharing().menuItemSelected(Fun_WeiXin_HY);
    sharing().menuItemSelected(Fun_Tencent_WB);
    // posts is a copy of the recorder's list, so it has to be read again to see new entries.
    posts = share->posts();
    // Two more targets were chosen but the count rises only from 3 to 4: the messenger took
    // nothing for a room link, so index 3 is the Tencent post.
    ASSERT_EQ(posts.size(), 4u);
    EXPECT_EQ(posts[3].platform, kSharePlatformTencent);
    EXPECT_EQ(posts[3].text, "项目组");
    sharing().menuItemSelected(Fun_Email);
    ASSERT_TRUE(mail->open());
    EXPECT_EQ(mail->open()->body, "项目组");
}

// With no link at the start of the page there is nothing to open, so the messenger gets a text
// message with an empty link and not a web page without an address.
TEST_F(ChatSharingTest, APostWithoutAnAddressGoesToTheMessengerAsText) {
    storeRow("plain", "14", "body", "只有文字");
    open("chat", kPeer);
    chat->core().longPressRow("plain", {10, 10});
    sharing().menuItemSelected(Fun_WeiXin_HY);
    const auto posts = share->posts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].text, "只有文字");
    EXPECT_EQ(posts[0].content.messageType, 1);
    EXPECT_EQ(posts[0].content.link, "");
}

TEST_F(ChatSharingTest, MailIsOfferedOnlyWithAnAccountAndItsOutcomeIsShown) {
    storeRow("post", "15", "body", kPost);
    open("chat", kPeer);
    chat->core().longPressRow("post", {10, 10});

    // A recorder made with false plays a device without a mail account, so choosing mail must
    // bring up the hint.
    env.app().setMailComposer(std::make_shared<RecordingMailComposer>(false));
    sharing().menuItemSelected(Fun_Email);
    ui.advance(1);
    EXPECT_EQ(alertMessages(),
              std::vector<std::string>{"您还没有设置您的‘邮件’,为了能更好的使用该功能,请在‘设置-"
                                       "邮件、通讯录、日历’中添加您的账户!"});
    // Clears the hint, which would otherwise be listed together with the first outcome below.
    ui::AlertWindow::shared().reset();

    env.app().setMailComposer(mail);
    const std::pair<MailComposeResult, const char*> outcomes[] = {
        {MailComposeResult::Cancelled, "Cancel sending mail"},
        {MailComposeResult::Saved, "邮件保存成功"},
        {MailComposeResult::Sent, "Mail sent successfully"},
        {MailComposeResult::Failed, "Mail sending failed"},
    };
    // The row is not long-pressed again: the message chosen at the top has to survive each round
    // of opening and finishing the composer.
    for (const auto& [result, message] : outcomes) {
        sharing().menuItemSelected(Fun_Email);
        // finish has to succeed, which shows that the choice really opened the composer this time.
        ASSERT_TRUE(mail->finish(result));
        ui.advance(1);
        EXPECT_EQ(alertMessages(), std::vector<std::string>{message});
        ui::AlertWindow::shared().reset();
        ui.advance(1);
    }
}

// Choosing a conversation only raises a confirmation. Button 0 drops the share and button 1 sends
// it, so the test goes through both, choosing the conversation anew each time because the first
// alert has been answered.
TEST_F(ChatSharingTest, AMessageSentAgainLandsInTheChosenConversationAfterConfirming) {
    storeRow("post", "15", "body-of-post", kPost);
    open("chat", kPeer);
    chat->core().longPressRow("post", {10, 10});

    sharing().singleSelectionCompletedWithJID("room-9", "room");
    ui.advance(1);
    auto* confirm = alertTagged(ChatSharing::kShareConfirmTag);
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->message(), "分享给好友!");
    EXPECT_EQ(confirm->buttonTitleAtIndex(0), "稍后分享");
    EXPECT_EQ(confirm->buttonTitleAtIndex(1), "确定");
    confirm->clickButton(0);
    ui.advance(1);
    // Putting the share off must leave the engine untouched; the count of one further down relies
    // on this.
    EXPECT_TRUE(engine_->sent.empty());

    sharing().singleSelectionCompletedWithJID("room-9", "room");
    ui.advance(1);
    alertTagged(ChatSharing::kShareConfirmTag)->clickButton(1);
    ui.advance(1);
    ASSERT_EQ(engine_->sent.size(), 1u);
    const auto sent = engine_->sent[0];
    EXPECT_EQ(sent.to, "room-9");
    EXPECT_EQ(sent.mode, "room");
    EXPECT_EQ(sent.body, "body-of-post");
    EXPECT_TRUE(sent.storedFirst);
    // The wait is kept under the new message's id. A resent message waits 15, the music message in
    // the last test 10.
    EXPECT_EQ(engine_->waits[sent.messageId], 15);
    // The copy is found under its own new id. It takes the chosen conversation as its room but
    // keeps the post's style and its big and small columns, so it can be shown and shared like the
    // original.
    const MessageInfo copy = store->GetOneMessageInfoByID(sent.messageId);
    EXPECT_EQ(copy.mRoomJID, "room-9");
    EXPECT_EQ(copy.mStyle, "15");
    EXPECT_EQ(copy.mFrom, "1");
    EXPECT_EQ(copy.mMessageStatus, "0");
    EXPECT_EQ(copy.mBigImageOrRecordURL, "big");
    EXPECT_EQ(copy.mSmallImageNameOrRecordTime, kPost);
    EXPECT_TRUE(store->isHaveIDInTable5(sent.messageId));
    // Another conversation's row does not show here.
    EXPECT_EQ(shownIds(), std::vector<std::string>{"post"});

    // Into the open conversation: the row shows at once at the bottom.
    sharing().singleSelectionCompletedWithJID(kPeer, "chat");
    ui.advance(1);
    alertTagged(ChatSharing::kShareConfirmTag)->clickButton(1);
    ui.advance(1);
    ASSERT_EQ(engine_->sent.size(), 2u);
    // The copy sent to room-9 is still absent, and the new one follows the post because it was
    // added last.
    EXPECT_EQ(shownIds(), (std::vector<std::string>{"post", engine_->sent[1].messageId}));
}

// The song arrives as a notification payload, and its fields are joined with "|||" into the
// message body. The test checks the body, the stored row and the shown list, then posts two
// payloads that must be refused.
TEST_F(ChatSharingTest, AMusicNoticeSendsAMusicMessageAndAForgedFieldSendsNothing) {
    open("chat", kPeer);
    center.post(chatcore::kSendMusicNotice,
                foundation::Json{{"songId", "42"},
                                 {"songName", "茉莉花"},
                                 {"songPath", "http://music.kovara.local/42.mp3"}});
    ui.advance(1);
    ASSERT_EQ(engine_->sent.size(), 1u);
    const auto sent = engine_->sent[0];
    // Fields the notice leaves out, here the singer and both images, stay in the body with empty
    // values, so the set of keys does not change.
    EXPECT_EQ(sent.body,
              "m1_extend_msg@@@kovara-vesko@@@v1.0|||type=11|||songId=42|||songName=茉莉花|||"
              "singer=|||songPath=http://music.kovara.local/42.mp3|||bigImgPath=|||smallImgPath=");
    EXPECT_EQ(sent.to, kPeer);
    EXPECT_TRUE(sent.storedFirst);
    EXPECT_EQ(engine_->waits[sent.messageId], 10);
    const MessageInfo music = store->GetOneMessageInfoByID(sent.messageId);
    // The stored row has style 16 while the body says type=11; the two numbers are separate and
    // must not be swapped.
    EXPECT_EQ(music.mStyle, "16");
    // The song's path and name are also copied into the big URL and big name columns of the row.
    EXPECT_EQ(music.mBigImageOrRecordURL, "http://music.kovara.local/42.mp3");
    EXPECT_EQ(music.mBigImaggOrRecordName, "茉莉花");
    EXPECT_EQ(shownIds(), std::vector<std::string>{sent.messageId});

    // The name contains the separator. Joined as it is, "x|||type=1" would end the songName field
    // early and add a second type field to the body.
    center.post(chatcore::kSendMusicNotice,
                foundation::Json{{"songId", "43"}, {"songName", "x|||type=1"}});
    // A payload that is a plain string has no fields to read and must be ignored as well.
    center.post(chatcore::kSendMusicNotice, foundation::Json("not a song"));
    ui.advance(1);
    // Still the one message from the first notice, so neither of the later two was sent.
    EXPECT_EQ(engine_->sent.size(), 1u);
}

}  // namespace
}  // namespace chatscreen
