// The chat screen drawn with the app's font and pictures: a one-to-one chat
// and a room with every text-row kind and visible status, the expression
// panel, the "+" panel, the animated-expression panel, the mention bar and
// picker, and the member list
// (testdata/snapshots; UPDATE_SNAPSHOTS=1 rewrites them).

#include <gtest/gtest.h>

#include "app/services/MailComposer.h"
#include "chat/screen/TDShowInfoMemberListView.h"
#include "chat/screen/QuestionDetailSource.h"
#include "chat/screen/TDShowRoomMemeberView.h"
#include "chat/screen/cells/ChatCell.h"
#include "chat/screen/cells/ChatCellServices.h"
#include "chat/screen/cells/IMTextCell.h"
#include "chat/screen/cells/MyViewSingleton.h"
#include "chat/screen/cells/TDVideoCell.h"
#include "chat/screen/cells/testing/FakeChatCellServices.h"
#include "chat/screen/core/ChatResend.h"
#include "chat/screen/core/IMMentionView.h"
#include "chat/screen/core/TDMentionPersonViewController.h"
#include "chat/screen/testing/ExpressionPackFolder.h"
#include "chat/screen/testing/IMInfoTest.h"
#include "platform/av/AudioSystem.h"
#include "platform/av/testing/AudioFixtures.h"
#include "platform/foundation/TemporaryDirectory.h"
#include "platform/render/PangoTextMeasurer.h"
#include "platform/render/testing/SnapshotAssertion.h"
#include "platform/ui/Button.h"
#include "platform/ui/AlertWindow.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "ui/controls/NavigationBarStyle.h"

namespace chatscreen {
namespace {

// Replaces the sender's name line with a fixed label, so the room pictures don't depend on stored
// contacts. Only 13800000003 gets the first name; any other number, such as 13800000002, gets the
// second.
class SnapshotServices : public DefaultAvatarCellServices {
  public:
    std::shared_ptr<ui::View> nameLine(const std::string& mobile) override {
        auto label = std::make_shared<ui::Label>();
        label->setFont(ui::Font::boldSystem(13));
        label->setTextColor(ui::Color::gray());
        label->setText(mobile == "13800000003" ? "市场部_李娜" : "研发部_王芳");
        // Must follow the font and the text, since the label's size is worked out from both.
        label->sizeToFit();
        return label;
    }
};

constexpr const char* kPeer = "13800000002";
constexpr const char* kRoom = "room-7";

class IMInfoSnapshots : public testing::IMInfoTest {
  protected:
    // The measurer is put in place before the body runs. The cell services and the bubble pictures
    // are shared by the whole process, so they are set here for each test; a bubble left by an
    // earlier test could otherwise change the snapshot.
    IMInfoSnapshots() : font_(render::PangoTextMeasurer::create().value()) {
        cells_ = std::make_shared<SnapshotServices>();
        cells_->own = kMobile;
        setChatCellServices(cells_);
        MyViewSingleton::instance().setIMBubbleR({});
        MyViewSingleton::instance().setIMBubbleL({});
    }
    // Undoes the shared settings, so the next fixture in the process does not meet this one's
    // services. It runs before the base fixture's own destructor.
    ~IMInfoSnapshots() override {
        setChatCellServices(nullptr);
        MyViewSingleton::instance().setIMBubbleR({});
        MyViewSingleton::instance().setIMBubbleL({});
    }

    // An own message ("1") or a received one ("2", from `sender` in a room) at 09:`minute`.
    void storeAt(const std::string& from, const std::string& mode, const std::string& jid,
                 const std::string& id, const std::string& text, const std::string& status,
                 int minute, const std::string& style = "1", const std::string& sender = "") {
        // The minute is padded to two digits, so 3 becomes "2026-01-05 09:03:00". Keep it within 0
        // to 59, or the text is no longer a valid time.
        char date[32];
        std::snprintf(date, sizeof date, "2026-01-05 09:%02d:00", minute);
        // In a room the phone names who wrote the row: the user for "1", otherwise `sender`, which
        // a received room row therefore has to pass. In a one-to-one chat it is the peer's number
        // in both directions.
        const std::string phone =
            mode == "room" ? (from == "1" ? std::string(kMobile) : sender) : jid;
        // A failed ASSERT returns from this helper only. The test is marked as failed but carries
        // on with the row missing, so look at the first failure reported.
        ASSERT_EQ(store->receivedIMToDBandMode(
                      mode, mode == "room" ? jid : std::string("XMPP_MODE_IS_CHAT"), phone, id,
                      text, status, std::string(date), style, from, std::string("0"),
                      std::string("kovara"), std::string("kovara"), std::string("kovara"),
                      std::string("kovara"), std::string("kovara")),
                  0);
    }
    // A notice has no sender: "4" stands where a phone number would, and its direction is "3",
    // neither own ("1") nor received ("2").
    void storeNotice(const std::string& room, const std::string& id, const std::string& text,
                     int minute) {
        char date[32];
        std::snprintf(date, sizeof date, "2026-01-05 09:%02d:00", minute);
        ASSERT_EQ(store->receivedIMToDBandMode("room", room, std::string("4"), id, text,
                                               std::string("model_0"), std::string(date),
                                               std::string("4"), std::string("3"), std::string("0"),
                                               std::string("kovara"), std::string("kovara"),
                                               std::string("kovara"), std::string("kovara"),
                                               std::string("kovara")),
                  0);
    }

    // A video from `from` with its size and a preview that is not here.
    void storeVideo(const std::string& mode, const std::string& jid, const std::string& id,
                    const std::string& from, const std::string& date, const std::string& sender = "") {
        const std::string phone =
            mode == "room" ? (from == "1" ? std::string(kMobile) : sender) : jid;
        // The room column depends on the mode: a room uses its own jid, while group sends and
        // one-to-one chats use a fixed marker and are told apart by the phone, which is then the
        // jid.
        const std::string room = mode == "room" ? jid
                                 : mode == "gs" ? std::string(kRoomJidOfGroupSend)
                                                : std::string(kRoomJidOfChat);
        ASSERT_EQ(store->receivedIMToDBandMode(
                      mode, room, phone, id, std::string("m1_file_msg@@@kovara-vesko@@@v1.0|||filetype=video"),
                      std::string(from == "1" ? "3" : "model_0"), date, std::string("0005"), from,
                      std::string("0"), std::string("kovara"), std::string("group1/M00/00/09/v.mp4"),
                      std::string("group1/M00/00/09/v.jpg"), std::string("1536000"),
                      std::string("kovara")),
                  0);
    }
    // Stores one-to-one rows only, as the peer and mode are fixed. The date is a full string so
    // that a test can choose the seconds. The longitude, 116.40, goes before the latitude, 39.90.
    void storeLocation(const std::string& id, const std::string& from, const std::string& date) {
        ASSERT_EQ(store->receivedIMToDBandMode(
                      std::string("chat"), std::string("XMPP_MODE_IS_CHAT"), std::string(kPeer), id,
                      std::string("[位置]"), std::string(from == "1" ? "3" : "model_0"), date,
                      std::string("7"), from, std::string("0"), std::string("kovara"),
                      std::string("bd09ll"), std::string("116.40"), std::string("39.90"),
                      std::string("北京市东城区")),
                  0);
    }

    ::testing::AssertionResult matches(const std::string& name) {
        // The bar as the app styles every navigation controller.
        navstyle::setNavigationBGImage(*nav->navigationBar());
        // One second of simulated time lets pending layout and animations run before the picture.
        // Tests that depend on elapsed time must count this second too.
        ui.advance(1);
        return render::testing::snapshotMatches(*window, APP_TEST_DATA_DIR, name);
    }

    ui::ScopedTextMeasurer font_;
    std::shared_ptr<SnapshotServices> cells_;
};

TEST_F(IMInfoSnapshots, OneToOneChatWithEveryStatus) {
    // The five own rows carry the statuses 3, 2, 1, 4 and 0, each once. Two pairs share a minute
    // and the last row comes eight minutes after the one before, so the picture holds both close
    // and distant times.
    storeAt("2", "chat", kPeer, "r1", "你好，今天的会议改到下午三点。", "model_0", 1);
    storeAt("1", "chat", kPeer, "s1", "好的，收到[微笑]", "3", 2);
    storeAt("1", "chat", kPeer, "s2", "材料我晚点发你", "2", 3);
    storeAt("1", "chat", kPeer, "s3", "在路上了", "1", 3);
    storeAt("1", "chat", kPeer, "s4", "网络不好，发不出去", "4", 4);
    storeAt("1", "chat", kPeer, "s5", "正在发送……", "0", 4);
    storeAt("2", "chat", kPeer, "r2", "https://www.kovara.cn 看这个", "model_0", 12);
    open("chat", kPeer, "王芳");
    EXPECT_TRUE(matches("chat_one_to_one"));
}

TEST_F(IMInfoSnapshots, RoomWithNoticesAndSenders) {
    // Ids of their own: row heights are cached per message id for the process.
    services->names["13800000002"] = "王芳";
    storeNotice(kRoom, "n1", "王芳邀请李娜加入了群聊", 1);
    storeAt("2", "room", kRoom, "room-r1", "大家好", "model_0", 2, "1", "13800000002");
    // The second sender is 13800000003, so the two received rows go through different branches of
    // nameLine and show different names.
    storeAt("2", "room", kRoom, "room-r2", "@tester 方案看了吗？", "model_0", 3, "1", "13800000003");
    storeAt("1", "room", kRoom, "room-s1", "看了，没问题", "2", 4);
    storeAt("1", "room", kRoom, "room-s2", "m1_extend_msg@@@kovara-vesko@@@v1.0|||type=28", "1", 5, "22");
    open("room", kRoom, "项目组");
    EXPECT_TRUE(matches("chat_room"));
}

// A video row of the sender, then their location a minute later: the
// location needs no date line, and no gap is left where one would go.
TEST_F(IMInfoSnapshots, ALocationRowRightAfterAVideo) {
    // 09:20:19 to 09:21:21 is 62 seconds. Moving the rows further apart could bring a date line in
    // and lose the case this picture is for.
    storeVideo("chat", kPeer, "video-r1", "2", "2026-01-05 09:20:19");
    storeLocation("place-r1", "2", "2026-01-05 09:21:21");
    open("chat", kPeer, "王芳");
    EXPECT_TRUE(matches("chat_location_after_video"));
}

// Every video bubble fills its row as the other kinds do: inside the row,
// and the space under it shorter than a date line.
TEST_F(IMInfoSnapshots, AVideoBubbleFillsItsRow) {
    struct Case {
        const char* label;
        const char* mode;
        const char* from;
        const char* sender;
    };
    // Covers the three modes, plus both directions in a one-to-one chat. Only the room row needs a
    // sender, because storeVideo takes the phone from the jid in the other modes.
    const Case cases[] = {
        {"own", "chat", "1", ""},
        {"received", "chat", "2", ""},
        {"received in a room", "room", "2", "13800000003"},
        {"received in a group send", "gs", "2", ""},
    };
    // Runs on across the cases, so every row gets an id of its own: fill-0 and fill-1, then fill-2
    // and fill-3, up to fill-7. Reused ids would meet row heights cached for an earlier case.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string mode = c.mode;
        const std::string jid = mode == "room" ? kRoom : mode == "gs" ? "gs-1" : kPeer;
        // The first shows a date line, the second (a minute later) none.
        const std::string first = "fill-" + std::to_string(n++);
        const std::string second = "fill-" + std::to_string(n++);
        // Both ids have been taken by now, so n is 2 in the first case and the rows are at
        // 10:02:00 and 10:02:30. The last case has n at 8, which still fits the single digit after
        // "10:0".
        storeVideo(c.mode, jid, first, c.from, "2026-01-05 10:0" + std::to_string(n) + ":00", c.sender);
        storeVideo(c.mode, jid, second, c.from, "2026-01-05 10:0" + std::to_string(n) + ":30", c.sender);
        open(c.mode, jid, "王芳");
        ui::TableView* table = chat->core().tableView();
        ASSERT_NE(table, nullptr);
        for (const std::string& id : {first, second}) {
            auto index = chat->core().rows().indexOf(id);
            ASSERT_TRUE(index);
            auto cell = std::dynamic_pointer_cast<TDVideoCell>(chat->core().rows().cellAt(*index));
            ASSERT_NE(cell, nullptr);
            // Checks the premise of the height test: the first row has the date line and the
            // second has not, so both layouts are measured.
            EXPECT_EQ(cell->mInfo().isShowMsgDate, id == first) << id;
            const double rowHeight = table->rectForRow({0, *index}).height();
            // The bubble's bounds are converted to the cell's coordinates, where the row spans 0
            // to rowHeight, so the two can be compared directly.
            const ui::Rect bubble =
                cell->containVideoView()->convertRect(cell->containVideoView()->bounds(), cell.get());
            EXPECT_GE(bubble.minY(), 0) << id;
            EXPECT_LE(bubble.maxY(), rowHeight) << id;
            // A row that reserved room for a date line it doesn't draw would leave at least that
            // line's height under the bubble, and this would catch it.
            EXPECT_LT(rowHeight - bubble.maxY(), kIMCellDateLineHeight) << id;
        }
        // Takes the chat off the stack and lets that finish, so the next case opens its own chat
        // on a clean stack.
        nav->popViewController(false);
        settle();
    }
}

TEST_F(IMInfoSnapshots, ResendSheetOfAFailedText) {
    storeAt("1", "chat", kPeer, "resend-s1", "网络不好，发不出去", "4", 4);
    open("chat", kPeer, "王芳");
    auto index = chat->core().rows().indexOf("resend-s1");
    ASSERT_TRUE(index);
    auto* cell = dynamic_cast<ChatCell*>(chat->core().rows().cellAt(*index).get());
    ASSERT_NE(cell, nullptr);
    cell->resendButton()->sendActions(ui::ControlEvent::TouchUpInside);
    ui.advance(1);
    // Sheets show in the alert window, over the chat.
    ASSERT_NE(ui::AlertWindow::shared().window(), nullptr);
    // matches() draws the chat's window, where the sheet is not, so the alert window is compared
    // directly and the snapshot's path is built by hand.
    auto status = render::testing::matchesSnapshot(
        *ui::AlertWindow::shared().window(),
        std::filesystem::path(APP_TEST_DATA_DIR) / "snapshots" / "chat_resend_sheet.png");
    EXPECT_TRUE(status.isOk()) << status.message();
    auto sheet = chat->core().resend().sheet();
    // The alert window is shared by the process. Cancelling the sheet and letting it go keeps it
    // from still being up when the next test runs.
    sheet->clickButton(sheet->cancelButtonIndex());
    ui.advance(1);
}

// A text longer than a bubble shows: its beginning, "…" and "全文" under
// it; the tap opens the whole text.
TEST_F(IMInfoSnapshots, ALongTextAndItsWholeText) {
    std::string text;
    // size() counts bytes, not characters. A line is 35 Chinese characters of three bytes in UTF-8
    // plus its number and the line break, about 107 bytes, so the loop stops after some 600 lines.
    // The numbers make each line different.
    for (int line = 1; text.size() < 64 * 1024; ++line)
        text += "第" + std::to_string(line) + "条：园区二期的门禁与停车系统方案已经整理完毕，请各位在周五之前确认。\n";
    storeAt("1", "chat", kPeer, "long-s0", "方案发你了", "3", 1);
    storeAt("2", "chat", kPeer, "long-r1", text, "model_0", 2);
    open("chat", kPeer, "王芳");
    EXPECT_TRUE(matches("chat_long_text"));
    auto index = chat->core().rows().indexOf("long-r1");
    ASSERT_TRUE(index);
    auto* cell = dynamic_cast<IMTextCell*>(chat->core().rows().cellAt(*index).get());
    ASSERT_NE(cell, nullptr);
    // The first picture must be taken before this tap, because the whole text then shows in the
    // same window.
    cell->wholeTextButton()->sendActions(ui::ControlEvent::TouchUpInside);
    ui.advance(1);
    EXPECT_TRUE(matches("chat_whole_text"));
}

TEST_F(IMInfoSnapshots, ExpressionPanel) {
    open("chat", kPeer, "王芳");
    // The panel tests call the screen's own actions instead of synthesizing touches; the second
    // that matches() advances lets the panel come up before it is drawn.
    chat->core().expressionToggle();
    EXPECT_TRUE(matches("chat_expression_panel"));
}

TEST_F(IMInfoSnapshots, FunctionPanel) {
    open("chat", kPeer, "王芳");
    chat->core().plusButton();
    EXPECT_TRUE(matches("chat_function_panel"));
}

TEST_F(IMInfoSnapshots, SharePanelOfAPost) {
    storeAt("2", "chat", kPeer, "share-r1", "周报已发布", "model_0", 1, "15");
    open("chat", kPeer, "王芳");
    chat->core().longPressRow("share-r1", {20, 20});
    chat->performAction(chatcore::ChatMessageMenu::kMoreAction);
    // The action was called directly, not by tapping the menu, so nothing here has closed the menu
    // the long press brought up. It is hidden so that it does not cover the share panel.
    ui::MenuController::shared().setMenuVisible(false);
    ui.advance(1);
    EXPECT_TRUE(matches("chat_share_panel"));
}

TEST_F(IMInfoSnapshots, MailComposerStandIn) {
    open("chat", kPeer, "王芳");
    // The composer asks for its navigation controller through the first callback when it needs
    // one, and the result callback does nothing, since only the look is tested.
    auto composer = std::make_shared<StandInMailComposer>(
        [this] { return nav.get(); }, [](const MailComposition&, auto) {});
    MailComposition mail;
    mail.title = "New Message";
    mail.subject = "帖子分享";
    mail.body = "周报已发布 请查阅,http://bbs.kovara.local/t/7";
    // The attachment's content is filler of 20 × 1024 bytes; it is not a real PDF.
    mail.attachments.push_back({"周报.pdf", "application/pdf", std::string(20480, 'x')});
    composer->present(mail, nullptr);
    // The mail itself names no recipient, so the address is typed into the field once the composer
    // is up.
    composer->toField()->setText("li.na@kovara.local");
    EXPECT_TRUE(matches("chat_mail_composer"));
    // Closed before the fixture goes, so the composer does not outlast the test on the navigation
    // stack.
    composer->close();
}

TEST_F(IMInfoSnapshots, MentionBarAndPicker) {
    // The user's own name, which the message mentions.
    services->names[kMobile] = "tester";
    services->names["13800000002"] = "王芳";
    services->names["13800000003"] = "李娜";
    // Members and the mentioning message are stored before the chat opens, so both are there when
    // the screen first loads.
    for (const char* m : {"13800000001", "13800000002", "13800000003"})
        ASSERT_EQ(store->insertNewMember(kRoom, "member", m, "member"), 0);
    storeMessage("room", kRoom, "r1", "@tester 请确认", "2", 1, "13800000002");
    open("room", kRoom, "项目组");
    EXPECT_TRUE(matches("chat_mention_bar"));
    // Inserted text goes to the first responder, so the field must have the focus before "@" is
    // typed. The "@" is what raises the picker, which is pictured after another second.
    chat->core().textView()->internalTextView()->becomeFirstResponder();
    ui.advance(1);
    ui::Keyboard::shared().insertText("@");
    ui.advance(1);
    EXPECT_TRUE(matches("chat_mention_picker"));
}

TEST_F(IMInfoSnapshots, MemberDropDown) {
    services->names["13800000002"] = "王芳";
    services->names["13800000003"] = "李娜";
    for (const char* m : {"13800000001", "13800000002", "13800000003"})
        ASSERT_EQ(store->insertNewMember(kRoom, "member", m, "member"), 0);
    open("room", kRoom, "项目组");
    // In a plain room this button drops the member list down; the question test below starts with
    // the same call and then goes on to the question.
    chat->barbtnAction();
    EXPECT_TRUE(matches("chat_member_dropdown"));
}

// A question chat with its question dropped down (the member list closed).
TEST_F(IMInfoSnapshots, QuestionDropDown) {
    // Answers from cached() for any id, so the question is there without a server. fetch() never
    // calls its reply, and convert() and keep() pass everything through, so nothing can replace
    // the text during the test.
    class KeptQuestion : public QuestionDetailSource {
      public:
        std::optional<foundation::Json> cached(const std::string&) override {
            return foundation::Json{{"status", "0"},
                                    {"question", {{"question_desc", "三楼会议室的投影仪连不上笔记本电脑，"
                                                                    "换了两根线也不行，下午两点要开会。"}}}};
        }
        void fetch(const std::string&, Reply) override {}
        foundation::Json convert(const foundation::Json& reply) override { return reply; }
        foundation::Status keep(const std::string&, const foundation::Json&) override {
            return foundation::Status::ok();
        }
    };
    // Set before open(), so that the screen is built with this source and not the fixture's usual
    // one.
    questionDetails = std::make_shared<KeptQuestion>();
    storeAt("2", "room", kRoom, "q1", "您好，请问是哪台投影仪？", "model_0", 1, "1", "13800000003");
    open("room", kRoom, "专家[N-1]", "Q1", true);
    chat->barbtnAction();
    ui.advance(1);
    // Comes a second after the button's action, so the picture shows the screen after both steps
    // have run.
    chat->showQueDetailAction();
    EXPECT_TRUE(matches("chat_question_dropdown"));
}

TEST_F(IMInfoSnapshots, RecordingOverlay) {
    // Declared before the audio system and therefore destroyed after it, so the wave file exists
    // for as long as the audio system may read it.
    foundation::testing::TemporaryDirectory wavs;
    av::ScopedNullAudioSystem audio(av::testing::writeToneWav(wavs / "speech.wav", 5.0));
    open("chat", kPeer, "王芳");
    chat->core().voiceToggle();
    ui.advance(1);
    auto* speak = dynamic_cast<ui::Button*>(chat->core().inputBar()->viewWithTag(chatcore::ChatCore::kHoldToTalkTag));
    ASSERT_NE(speak, nullptr);
    speak->sendActions(ui::ControlEvent::TouchDown);
    // matches() advances one more second before drawing, so the picture is taken 2.15 seconds
    // after the press. The five-second tone is long enough to last through that.
    ui.advance(1.15);
    EXPECT_TRUE(matches("chat_recording_overlay"));  // two seconds in
    // Letting go ends the recording while the audio system still exists; the second after it lets
    // the screen finish before the local objects are destroyed.
    speak->sendActions(ui::ControlEvent::TouchUpInside);
    ui.advance(1);
}

TEST_F(IMInfoSnapshots, MemberDrawerOfAQuestionRoom) {
    services->names["13800000002"] = "王芳";
    services->names["13800000003"] = "李娜";
    for (const char* m : {"13800000001", "13800000002", "13800000003"})
        ASSERT_EQ(store->insertNewMember(kRoom, "member", m, "member"), 0);
    open("room", kRoom, "专家[N-1]", "Q1", true);
    // Opens the members of a question room by a call of its own, not by the bar button that
    // MemberDropDown uses.
    chat->showRoomMember();
    EXPECT_TRUE(matches("chat_member_drawer"));
}

TEST_F(IMInfoSnapshots, AnimatedExpressionPanel) {
    // The pack must be in the app's folder before the panel opens. The ASSERT stops here if it
    // can't be installed, as the later pictures would be of an empty panel.
    ASSERT_TRUE(testing::installTwoCategoryPack(env.app().getExprfilePath()));
    open("chat", kPeer, "王芳");
    chat->core().plusButton();
    ui.advance(1);
    chat->chatPanelItemSelected("Fun_Exp");
    auto* panel = chat->imExpressionView();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(matches("chat_expression_pack_panel"));
    // The point is given in the panel's coordinates and has to fall on the second category; a
    // change to the width of the category buttons would need a new point.
    panel->handleSelectSortEvent({75, 20});
    EXPECT_TRUE(matches("chat_expression_pack_second_category"));
    // The third picture builds on the two before it: the second category is still chosen when the
    // update starts.
    panel->onClickUpdateGif();
    EXPECT_TRUE(matches("chat_expression_pack_updating"));
}

TEST_F(IMInfoSnapshots, AnimatedExpressionPanelWithoutAPack) {
    open("chat", kPeer, "王芳");
    chat->core().plusButton();
    ui.advance(1);
    // Takes the same path as the test above but installs nothing, so it relies on the expression
    // folder holding no pack from elsewhere.
    chat->chatPanelItemSelected("Fun_Exp");
    EXPECT_TRUE(matches("chat_expression_pack_empty"));
}

}  // namespace
}  // namespace chatscreen
