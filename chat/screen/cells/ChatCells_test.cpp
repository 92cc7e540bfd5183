// Geometry of the chat cells with the fixed-metrics measurer: at size 15 a
// Latin character is 7.5 wide, a CJK one 15, and a line 18 high.

#include <gtest/gtest.h>

#include "app/ChatLongText.h"
#include "chat/screen/cells/ChatCell.h"
#include "chat/screen/cells/IMCellViews.h"
#include "chat/screen/cells/IMFallbackCell.h"
#include "chat/screen/cells/IMRoomCell.h"
#include "chat/screen/cells/IMTextCell.h"
#include "chat/screen/cells/TDExpCellView.h"
#include "chat/screen/cells/TDVideoCell.h"
#include "chat/screen/cells/testing/FakeChatCellServices.h"
#include "platform/ui/testing/UiTestEnvironment.h"

namespace {

// Checks chat cells by exact numbers: frames, texts, colours, visibility and the calls they make
// to their services. A test takes a record from textRecord(), changes the fields it is about, and
// passes it to laidOut(), which returns a cell that has been through one layout. The fake services
// are installed for the whole test and record what cells ask for, so strings must be set before
// the layout and counts build up over several cells. The expected values rest on the fixed
// character widths, so the sums in the comments can be redone by hand.
MessageInfo textRecord(std::string from, std::string message, std::string style = "1",
                       std::string mode = "gs") {
    MessageInfo info;
    info.mMode = std::move(mode);
    info.mPhoneJID = "13900000002";
    info.mMessageID = "id-1";
    info.mMessage = std::move(message);
    // from is compared here before it is moved into the record below; swapping the two would
    // compare an emptied string.
    info.mMessageStatus = from == "1" ? "1" : "kovara";
    info.mStyle = std::move(style);
    info.mFrom = std::move(from);
    info.mTDDate = "09:30";
    // With the date shown the content view sits at y 0, so the expected frames need no shift.
    info.isShowMsgDate = true;
    return info;
}

class ChatCellTest : public ::testing::Test {
  protected:
    // Keeps the order a cell needs: frame, width code and record first, then the layout that reads
    // them. The default code "iPhone" means a width of 320, on which the expected x values are
    // based.
    template <class Cell>
    std::shared_ptr<Cell> laidOut(const MessageInfo& info, double height = 100,
                                  std::optional<std::string> comeFrom = "iPhone") {
        auto cell = std::make_shared<Cell>();
        cell->setFrame({0, 0, 320, height});
        cell->setComeFrom(std::move(comeFrom));
        cell->setMInfo(info);
        cell->beganToLayout();
        return cell;
    }

    ui::testing::UiTestEnvironment ui;
    std::shared_ptr<FakeChatCellServices> services = std::make_shared<FakeChatCellServices>();
    // Takes services, so it has to be declared after it. It is also destroyed first, before the
    // services it was given.
    ScopedChatCellServices installed{services};
};

// Codes that are not known give 320, and a number has to match as a whole: "375" is 375 wide,
// while "375px" and "250" fall back to 320.
TEST_F(ChatCellTest, WidthCodes) {
    const struct {
        std::optional<std::string> code;
        double width;
    } cases[] = {
        {std::nullopt, 320}, {"iPhone", 320},  {"250", 320},
        {"375", 375},        {"414", 414},     {"iPad_ChatView", 484},
        {"iPad_ChatLogsView", 440},            {"wide", 320},
        {"375px", 320},      {"", 320},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChatCell::cellWidthForComeFrom(c.code), c.width) << c.code.value_or("(none)");
    // The opposite direction, from a table's width to a code. Widths need not match exactly: 300
    // still gives "iPhone", and 414.4 gives "414".
    EXPECT_EQ(ChatCell::comeFromForTableWidth(320), "iPhone");
    EXPECT_EQ(ChatCell::comeFromForTableWidth(300), "iPhone");
    EXPECT_EQ(ChatCell::comeFromForTableWidth(375), "375");
    EXPECT_EQ(ChatCell::comeFromForTableWidth(414.4), "414");
}

// A bubble is the text plus 26 wide and plus 28 high. "hello" is 5 x 7.5 = 37.5, so the bubble is
// 63.5 by 46. An own bubble ends at 255, 10 left of the avatar, hence x = 191.5; a received one
// starts at 65. A shake adds 40 for its logo: 60 + 26 + 40 = 126. Two lines are 2 x 18 + 3 = 39
// high, so 67 with the margins. The name line moves the bubble from 30 down to 58.
TEST_F(ChatCellTest, TextBubbleGeometry) {
    const struct {
        const char* name;
        MessageInfo info;
        ui::Rect bubble;
        ui::Rect label;
        ui::Rect avatar;
    } cases[] = {
        // "hello" plus the added space, which hangs outside the line.
        {"own", textRecord("1", "hello"), {191.5, 30, 63.5, 46}, {8, 14, 37.5, 18}, {265, 30, 45, 45}},
        {"received", textRecord("2", "hello"), {65, 30, 63.5, 46}, {18, 14, 37.5, 18}, {10, 30, 45, 45}},
        {"own shake", textRecord("1", "", "22"), {129, 30, 126, 46}, {48, 14, 60, 18}, {265, 30, 45, 45}},
        {"received shake", textRecord("2", "", "22"), {65, 30, 126, 46}, {58, 14, 60, 18}, {10, 30, 45, 45}},
        // Wraps at the 200-point text width (26 characters, 195 wide): two lines and the spacing of 3.
        {"own two lines", textRecord("1", std::string(30, 'x')), {34, 30, 221, 67}, {8, 14, 195, 39}, {265, 30, 45, 45}},
        // A received message of a chat shows the name line above the bubble.
        {"received with name", textRecord("2", "hello", "1", "room"), {65, 58, 63.5, 46}, {18, 14, 37.5, 18}, {10, 30, 45, 45}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto cell = laidOut<IMTextCell>(c.info);
        EXPECT_EQ(cell->itcImageView()->frame(), c.bubble);
        // The view that takes the touches must cover exactly the bubble, or presses near its edge
        // would miss it.
        EXPECT_EQ(cell->itcGestureView()->frame(), c.bubble);
        EXPECT_EQ(cell->textLabel()->frame(), c.label);
        EXPECT_EQ(cell->itcAvatarBtn()->frame(), c.avatar);
    }
}

// The logo lies in the 40 points a shake adds to its bubble: 12 in from the left edge on the own
// side (129 + 12 = 141), 20 on the received side (65 + 20 = 85), and 7 below the top.
TEST_F(ChatCellTest, ShakeLogoSitsBesideTheText) {
    auto own = laidOut<IMTextCell>(textRecord("1", "", "22"));
    EXPECT_FALSE(own->shakeLogoImageView()->isHidden());
    EXPECT_EQ(own->shakeLogoImageView()->frame(), (ui::Rect{141, 37, 30, 30}));
    auto received = laidOut<IMTextCell>(textRecord("2", "", "22"));
    EXPECT_EQ(received->shakeLogoImageView()->frame(), (ui::Rect{85, 37, 30, 30}));
    EXPECT_TRUE(laidOut<IMTextCell>(textRecord("1", "hi"))->shakeLogoImageView()->isHidden());
    EXPECT_EQ(IMTextCell::getShakeMsgCellHeight(), 96);
    // A question record with subtype "7" counts as a shake too, though its style is not "22".
    MessageInfo question = textRecord("2", "", "1001");
    question.mQueSubtype = "7";
    EXPECT_TRUE(IMTextCell::isShakeMsg(question));
}

TEST_F(ChatCellTest, OwnBubbleIsNeverNarrowerThanTheStatusSample) {
    // Set before the layout, which measures this text. Its width is 40, while "a" alone needs 7.5,
    // so the label is widened to 40 and the bubble to 66 instead of 33.5. The status label itself
    // stays hidden, yet its sample still sets the minimum.
    services->strings["IM_Text_Desc_Label_Size"] = "Received";  // 8 x 5 at size 10
    auto cell = laidOut<IMTextCell>(textRecord("1", "a"));
    EXPECT_EQ(cell->itcImageView()->frame().width(), 40 + 26);
    EXPECT_EQ(cell->textLabel()->frame().width(), 40);
}

// The same message goes through each style. Plain text gets a space added; style "1001" is decided
// by its subtype, where "1" and "51" show the text, "7" the shake wording and "2" nothing.
TEST_F(ChatCellTest, TextByKind) {
    const struct {
        std::string style;
        std::string subtype;
        std::string text;
    } cases[] = {
        {"1", "", "你好 "},
        {"1001", "1", "你好 "},
        {"1001", "51", "你好 "},
        {"1001", "7", "窗口抖动"},
        {"1001", "2", ""},
        {"22", "", "窗口抖动"},
        {"14", "", "<b>big</b>"},
        {"99", "", "Error，无法显示此消息!"},
    };
    for (const auto& c : cases) {
        MessageInfo info = textRecord("2", "你好", c.style);
        info.mQueSubtype = c.subtype;
        // Set on each record, though only style "14" may show it; a case that read the wrong field
        // would print this markup.
        info.mBigImageOrRecordURL = "<b>big</b>";
        EXPECT_EQ(IMTextCell::displayText(info, *services), c.text) << c.style << "/" << c.subtype;
    }
}

TEST_F(ChatCellTest, TheUpdateHintsAddressIsALink) {
    auto cell = laidOut<IMTextCell>(textRecord("2", "", "10"));
    const ui::AttributedString shown = cell->textLabel()->displayText();
    const std::string text = shown.string();
    // The address is found by searching the shown text, so the wording around it can change. The
    // ASSERT guards the next step, which uses the position to read the attributes.
    const auto at = foundation::rangeOf(text, kIMUpdatePageAddress);
    ASSERT_NE(at.location, foundation::kNotFound);
    EXPECT_EQ(shown.attributesAt(at.location).link, std::string(kIMUpdatePageAddress));
}

// Three groups: "0" spins, "4" offers the resend button, and "1" to "3" show neither.
TEST_F(ChatCellTest, SendingStateByStatus) {
    const struct {
        const char* status;
        bool spinning;
        bool resend;
    } cases[] = {{"0", true, false}, {"1", false, false}, {"2", false, false},
                 {"3", false, false}, {"4", false, true}};
    for (const auto& c : cases) {
        MessageInfo info = textRecord("1", "hi", "1", "room");
        info.mMessageStatus = c.status;
        auto cell = laidOut<IMTextCell>(info);
        EXPECT_EQ(cell->itcActivity()->isAnimating(), c.spinning) << c.status;
        EXPECT_EQ(!cell->itcFailBtn()->isHidden(), c.resend) << c.status;
        // Hidden and disabled go together, so a button that is not shown cannot be triggered
        // either.
        EXPECT_EQ(cell->itcFailBtn()->isEnabled(), c.resend) << c.status;
        // The status line and the read marker never show.
        EXPECT_TRUE(cell->itcLabel()->isHidden());
        EXPECT_TRUE(cell->readView()->isHidden());
        // The creator finds them by tag.
        EXPECT_EQ(cell->viewWithTag(kIMCellActivityTag), cell->itcActivity());
        EXPECT_EQ(cell->viewWithTag(kIMCellResendButtonTag), cell->itcFailBtn());
        EXPECT_EQ(cell->viewWithTag(kIMCellStatusLabelTag), cell->itcLabel());
    }
}

TEST_F(ChatCellTest, AStatusChangeRedrawsWithoutALayout) {
    MessageInfo info = textRecord("1", "hi");
    info.mMessageStatus = "0";
    auto cell = laidOut<IMTextCell>(info);
    ASSERT_TRUE(cell->itcActivity()->isAnimating());
    // Only this call is made, with no second beganToLayout(). It must stop the spinner, show the
    // button and write the status into the cell's own record, so that a later layout starts from
    // "4".
    cell->showSendingStatus("4");
    EXPECT_FALSE(cell->itcActivity()->isAnimating());
    EXPECT_FALSE(cell->itcFailBtn()->isHidden());
    EXPECT_EQ(cell->mInfo().mMessageStatus, std::optional<std::string>("4"));
    // The way back, as after a resend that worked: the button has to go again.
    cell->showSendingStatus("1");
    EXPECT_TRUE(cell->itcFailBtn()->isHidden());
}

// Without a date the line is not made at all, so dateLine() is null, not merely hidden. The
// content then moves up by 20, although the line is 30 high.
TEST_F(ChatCellTest, DateLineAndContentOffset) {
    MessageInfo info = textRecord("2", "hi");
    auto withDate = laidOut<IMTextCell>(info);
    ASSERT_NE(withDate->dateLine(), nullptr);
    EXPECT_EQ(withDate->dateLine()->frame().height(), 30);
    EXPECT_EQ(withDate->myContentView()->frame().y(), 0);
    info.isShowMsgDate = false;
    auto without = laidOut<IMTextCell>(info);
    EXPECT_EQ(without->dateLine(), nullptr);
    EXPECT_EQ(without->myContentView()->frame().y(), -20);
}

TEST_F(ChatCellTest, AvatarsBySide) {
    auto own = laidOut<IMTextCell>(textRecord("1", "hi"));
    // An own row must not ask the services for a picture, so the list stays empty until the
    // received row is laid out.
    EXPECT_TRUE(services->avatarLoads.empty());  // the own avatar is given
    auto received = laidOut<IMTextCell>(textRecord("2", "hi"));
    ASSERT_EQ(services->avatarLoads.size(), 1u);
    EXPECT_EQ(services->avatarLoads[0].view, received->itcAvatarBtn());
    EXPECT_EQ(services->avatarLoads[0].jid, "13900000002");
    // Any other direction lays out no side.
    auto other = laidOut<IMTextCell>(textRecord("7", "hi"));
    EXPECT_EQ(other->itcAvatarBtn()->frame(), (ui::Rect{10, 30, 45, 45}));
    EXPECT_EQ(services->avatarLoads.size(), 1u);
}

// A video's bubble takes its preview's shape: a 4:3 clip is not cut to a
// portrait strip.
TEST_F(ChatCellTest, AVideoBubbleTakesItsPreviewsShape) {
    struct Case {
        const char* label;
        ui::Size picture;
        ui::Size bubble;
    };
    // A picture is fitted to 200 wide: 640 x 480 gives 150, and 1280 x 720 gives 112.5, rounded to
    // 113. 480 x 640 would be about 267 high, so the height stops at 232 and the width becomes 232
    // x 3/4 = 174. 1000 x 100 would be 20 high and is raised to 90. An empty size gives the
    // default bubble, with no division by zero.
    for (const Case& c : {
             Case{"4:3", {640, 480}, {200, 150}},
             Case{"16:9", {1280, 720}, {200, 113}},
             Case{"3:4", {480, 640}, {174, 232}},
             Case{"square", {300, 300}, {200, 200}},
             Case{"a thin strip keeps room for the marks", {1000, 100}, {200, 90}},
             Case{"no picture", {0, 0}, {TDVideoCell::kContainerWidth, TDVideoCell::kContainerHeight}},
         }) {
        SCOPED_TRACE(c.label);
        const ui::Size size = TDVideoCell::bubbleSize(c.picture);
        EXPECT_DOUBLE_EQ(size.width, c.bubble.width);
        EXPECT_DOUBLE_EQ(size.height, c.bubble.height);
    }
}

// A preview that arrives later reshapes the bubble on its side of the row,
// with the play mark in its middle and the size badge at its foot.
TEST_F(ChatCellTest, AFetchedPreviewReshapesTheBubbleOnItsSide) {
    for (const char* from : {"1", "2"}) {
        SCOPED_TRACE(from);
        MessageInfo info = textRecord(from, "kovara", "0005", "chat");
        info.mBigImaggOrRecordName = "2048";
        auto cell = laidOut<TDVideoCell>(info, 250);
        // Called after the layout, so the bubble first has the size it gets without a picture and
        // must then change in place. 640 x 480 becomes 200 x 150, with the play mark in the middle
        // at (100, 75).
        cell->showPreview(media::Image(media::Bitmap(640, 480, 0xff336699)));
        const ui::Rect bubble = cell->containVideoView()->frame();
        EXPECT_EQ(bubble.size, (ui::Size{200, 150}));
        EXPECT_EQ(cell->preViewImageView()->frame(), (ui::Rect{0, 0, 200, 150}));
        EXPECT_EQ(cell->playImage()->frame().center(), (ui::Point{100, 75}));
        // These frames are relative to the bubble, so the badge ends 8 points above its lower
        // edge.
        EXPECT_DOUBLE_EQ(cell->videoTime()->frame().maxY(), 150 - 8);
        // The side facing the avatar stays put while the size changes: an own bubble keeps its
        // right edge 25 left of the avatar, a received one its left edge 20 right of it.
        if (std::string(from) == "1")
            EXPECT_DOUBLE_EQ(bubble.maxX(), cell->avatorImage()->frame().x() - 25);
        else
            EXPECT_DOUBLE_EQ(bubble.x(), cell->avatorImage()->frame().maxX() + 20);
    }
}

TEST_F(ChatCellTest, ALayoutTwiceLeavesOneTextLabelAndNewGestures) {
    auto cell = laidOut<IMTextCell>(textRecord("2", "hi", "1", "room"));
    auto firstPress = cell->longPressGesture();
    // The same cell takes a second record, as when a table reuses it for another row.
    cell->setMInfo(textRecord("2", "second", "1", "room"));
    cell->beganToLayout();
    int labels = 0;
    // One label means that the second layout removed or reused the first. Two would draw both
    // texts over each other.
    for (const auto& view : cell->itcGestureView()->subviews())
        labels += dynamic_cast<ui::AttributedLabel*>(view.get()) != nullptr;
    EXPECT_EQ(labels, 1);
    EXPECT_NE(cell->longPressGesture(), firstPress);
    EXPECT_EQ(cell->longPressGesture()->minimumPressDuration(), 0.6);
    // The recognizer is a new one, yet the view holds just one, so the old one must be taken off.
    // Otherwise a single long press would be reported twice.
    EXPECT_EQ(cell->itcGestureView()->gestureRecognizers().size(), 1u);
    // Two layouts in "room" mode, which shows the name line, but one request for it: the cell
    // keeps the view it got the first time.
    EXPECT_EQ(services->nameLinesMade, 1);  // made once per cell
}

// The grey back is the text plus 20 wide and plus 6 high, centred in 320. Six characters are 84
// wide, so the back is 104 by 22.8 at x = (320 - 104) / 2 = 108. The 60 letters take 217 by 33.6,
// so 237 by 39.6 at 41.5. Sender "3" is aligned left, the two longer numbers centred.
TEST_F(ChatCellTest, NoticeGeometry) {
    // 14-point text: CJK 14 wide, a line 16.8 high.
    const struct {
        const char* from;
        std::string text;
        bool date;
        ui::Rect back;
        ui::TextAlignment alignment;
    } cases[] = {
        {"3", "张三加入群聊", true, {108, 30, 104, 22.8}, ui::TextAlignment::Left},
        {"5001", "张三加入群聊", false, {108, 30, 104, 22.8}, ui::TextAlignment::Center},
        {"10035001", "张三加入群聊", true, {108, 30, 104, 22.8}, ui::TextAlignment::Center},
        // Latin letters are 7 wide: 31 fit in 220 (217), so 60 take two lines.
        {"3", std::string(60, 'a'), true, {41.5, 30, 237, 39.6}, ui::TextAlignment::Left},
    };
    for (const auto& c : cases) {
        MessageInfo info = textRecord(c.from, c.text, "4", "room");
        info.isShowMsgDate = c.date;
        auto cell = laidOut<IMRoomCell>(info);
        SCOPED_TRACE(c.text);
        const ui::Rect back = cell->backView()->frame();
        EXPECT_NEAR(back.x(), c.back.x(), 1e-9);
        EXPECT_NEAR(back.y(), 30, 1e-9);
        EXPECT_NEAR(back.width(), c.back.width(), 1e-9);
        EXPECT_NEAR(back.height(), c.back.height(), 1e-9);
        ASSERT_NE(cell->noticeLabel(), nullptr);
        EXPECT_EQ(cell->noticeLabel()->textAlignment(), c.alignment);
        // As in a text row, a notice without a date moves the content view, while the back keeps y
        // = 30 inside it.
        EXPECT_EQ(cell->myContentView()->frame().y(), c.date ? 0 : -20);
        EXPECT_EQ(cell->backView()->backgroundColor(), ui::Color::rgb255(61, 61, 63));
        EXPECT_TRUE(cell->makeCallImageView()->isHidden());
    }
}

// 450 letters at 31 a line make 15 lines, 252 high. Only whole lines are kept: 200 / 16.8 is 11.9,
// so 11 lines or 184.8 points, not the full 200.
TEST_F(ChatCellTest, ATallNoticeIsCutAt200) {
    auto cell = laidOut<IMRoomCell>(textRecord("3", std::string(15 * 30, 'a'), "4", "room"), 300);
    // 11 lines of 16.8 fit in 200.
    EXPECT_NEAR(cell->noticeLabel()->frame().height(), 11 * 16.8, 1e-9);
}

// A text as long as the server lets through (256 KiB) shows its beginning,
// cut with "…", and "全文" under it; a text the bubble holds shows whole.
TEST_F(ChatCellTest, ALongTextShowsItsBeginningAndTheWayToTheWhole) {
    std::string huge;
    // Whole sentences are added until the size is reached, so the text ends on a complete
    // character and may run slightly over 256 KiB.
    while (huge.size() < 256 * 1024)
        huge += "这个方案我看了，整体没问题，细节再对一下。";
    const struct {
        const char* name;
        std::string text;
        const char* from;
        bool cut;
    } cases[] = {
        {"short", "hello", "2", false},
        {"as long as a bubble shows", std::string(chattext::kShownBytes, 'a'), "1", false},
        {"one byte more", std::string(chattext::kShownBytes + 1, 'a'), "1", true},
        {"256 KiB received", huge, "2", true},
        {"256 KiB own", huge, "1", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto cell = laidOut<IMTextCell>(textRecord(c.from, c.text));
        const std::string shown = cell->textLabel()->attributedText()->string();
        // The 4 extra bytes leave room for what is added to the text: one for the space, three for
        // "…" in UTF-8. The two cases around kShownBytes pin the limit: that length is still
        // whole, one byte more is cut.
        EXPECT_LE(shown.size(), chattext::kShownBytes + 4);
        EXPECT_EQ(shown.find(chattext::kCutMark) != std::string::npos, c.cut);
        // isCut() works from the record alone and has to agree with what the label really shows.
        EXPECT_EQ(IMTextCell::isCut(cell->mInfo(), *services), c.cut);
        ui::Button* whole = cell->wholeTextButton();
        EXPECT_EQ(whole->isHidden(), !c.cut);
        if (!c.cut)
            continue;
        EXPECT_EQ(whole->titleForState(ui::ControlState::Normal), "全文");
        // Under the text, inside the bubble, which grows by its line.
        const ui::Rect text = cell->textLabel()->frame();
        EXPECT_NEAR(whole->frame().y(), text.maxY(), 1e-9);
        EXPECT_NEAR(whole->frame().height(), chattext::kWholeTextLineHeight, 1e-9);
        // 28 is the bubble's usual margin, 14 above and 14 below the text; the button's line comes
        // on top of it.
        EXPECT_NEAR(cell->itcImageView()->frame().height(),
                    text.height() + 28 + chattext::kWholeTextLineHeight, 1e-9);
        EXPECT_EQ(whole->superview(), cell->itcGestureView());
        // The full message comes back from the record as it was sent, without the mark or the
        // added space.
        EXPECT_EQ(IMTextCell::wholeText(cell->mInfo(), *services), c.text);
    }
}

// The limit here is kShownBytes itself, with no bytes on top as in a bubble. What is kept must
// still fill the 11 lines a tall notice may have.
TEST_F(ChatCellTest, AHugeNoticeLaysOutItsBeginning) {
    std::string huge;
    while (huge.size() < 256 * 1024)
        huge += "王芳邀请李娜加入了群聊。";
    auto cell = laidOut<IMRoomCell>(textRecord("3", huge, "4", "room"), 300);
    EXPECT_LE(cell->noticeLabel()->text().size(), chattext::kShownBytes);
    EXPECT_NEAR(cell->noticeLabel()->frame().height(), 11 * 16.8, 1e-9);
}

// Call_Make puts the own picture on the left, the other two kinds on the right; the three views
// keep their places, so only the loads tell the direction. The back is 187 wide and centred: (320
// - 187) / 2 = 66.5.
TEST_F(ChatCellTest, CallRecords) {
    const struct {
        const char* kind;
        const char* caption;
        const ui::ImageView* ownSide;  // filled below
        bool ownOnRight;
    } cases[] = {{"Call_Make", "语音通话:", nullptr, false},
                 {"Call_accept", "语音通话:", nullptr, true},
                 {"Call_missed", "未接来电:", nullptr, true}};
    for (const auto& c : cases) {
        // The loads add up over the cells of one test, so the list is emptied for each kind to
        // make the count of 2 below hold.
        services->avatarLoads.clear();
        MessageInfo info = textRecord("4", "", "4", "chat");
        info.mBigImageOrRecordURL = c.kind;
        auto cell = laidOut<IMRoomCell>(info, 71);
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(cell->backView()->frame(), (ui::Rect{66.5, 30, 187, 31}));
        EXPECT_EQ(cell->roomLabel()->text(), c.caption);
        EXPECT_EQ(cell->leftImageView()->frame().x(), 90);
        EXPECT_EQ(cell->makeCallImageView()->frame().x(), 125);
        EXPECT_EQ(cell->rightImageView()->frame().x(), 152);
        ASSERT_EQ(services->avatarLoads.size(), 2u);
        const ui::View* ownView =
            c.ownOnRight ? static_cast<ui::View*>(cell->rightImageView()) : cell->leftImageView();
        // Compares two conditions: a load is for the own number exactly when its view is on the
        // own side. This catches swapped pictures as well as the same person loaded twice.
        for (const auto& load : services->avatarLoads)
            EXPECT_EQ(load.jid == services->own, load.view == ownView);
    }
}

// A notice of a question whose closing was applied for takes the tap, as the
// chat and the list name that state ("2") and as the server's notice does ("6").
TEST_F(ChatCellTest, OnlyANoticeAwaitingTheClosingTakesTaps) {
    // The check is whether the cell has a tap recognizer at all; for the other states, the empty
    // one included, singleTap() is null.
    const struct {
        const char* state;
        bool taps;
    } cases[] = {{"2", true}, {"6", true}, {"1", false}, {"3", false}, {"", false}};
    for (const auto& c : cases) {
        MessageInfo info = textRecord("5001", "已处理完毕，请确认并结案", "1001", "chat");
        info.mQueState = c.state;
        EXPECT_EQ(laidOut<IMRoomCell>(info)->singleTap() != nullptr, c.taps) << c.state;
    }
}

// Own rows are recognised by an x beyond 160, the middle of the 320-wide cell; received ones start
// at 65 like a text bubble. Style "11" is named as a file, while an unknown style gets the same
// error text as the text cell shows.
TEST_F(ChatCellTest, FallbackCellShowsTheRowOnItsSide) {
    MessageInfo own = textRecord("1", "report.pdf", "11");
    own.mMessageStatus = "4";
    auto cell = laidOut<IMFallbackCell>(own, 80);
    EXPECT_EQ(cell->hintLabel()->text(), "[文件]");
    EXPECT_GT(cell->hintLabel()->frame().x(), 160);
    EXPECT_FALSE(cell->resendButton()->isHidden());
    auto unknown = laidOut<IMFallbackCell>(textRecord("2", "?", "9999"), 80);
    EXPECT_EQ(unknown->hintLabel()->text(), "Error，无法显示此消息!");
    EXPECT_EQ(unknown->hintLabel()->frame().x(), 65);
}

// The text is 30 wide and centred at (320 - 30) / 2 = 145. The back is 20 wider, so 50 at 135. It
// is the first subview and so is drawn beneath the label.
TEST_F(ChatCellTest, DateSeparator) {
    // Bold 12: "09:30" is 5 x 6 wide.
    auto line = IMCellTimeLabelWithCellWidth(320, "09:30");
    EXPECT_EQ(line->frame(), (ui::Rect{0, 0, 320, 30}));
    ASSERT_EQ(line->subviews().size(), 2u);
    EXPECT_EQ(line->subviews()[0]->frame(), (ui::Rect{135, 5, 50, 20}));
    EXPECT_EQ(line->subviews()[1]->frame(), (ui::Rect{145, 5, 30, 20}));
    EXPECT_EQ(line->autoresizingMask(),
              ui::Autoresizing::FlexibleLeftMargin | ui::Autoresizing::FlexibleRightMargin);
}

// A status outside "0" to "4", such as "model_1", gives black.
TEST_F(ChatCellTest, StatusColours) {
    EXPECT_EQ(getIMSendStatusColor("0"), ui::Color::white(0.5));
    for (const char* s : {"1", "2", "3"})
        EXPECT_EQ(getIMSendStatusColor(s), ui::Color::brown());
    EXPECT_EQ(getIMSendStatusColor("4"), ui::Color::red());
    EXPECT_EQ(getIMSendStatusColor("model_1"), ui::Color::black());
}

TEST_F(ChatCellTest, PanelCellHandsOverItsNameAndDescription) {
    TDExpCellView cell;
    cell.sendExpTapGes();  // no handler: nothing
    cell.setExpNameStr("td_phr_009");
    cell.setExpDescStr("微笑");
    std::vector<std::pair<std::string, std::string>> sent;
    // The handler is set only now, after one call has already been made. Exactly one entry
    // afterwards shows that the earlier call was dropped and not kept for later.
    cell.setHandleSendCellExpEvent(
        [&](const std::string& name, const std::string& desc) { sent.emplace_back(name, desc); });
    cell.sendExpTapGes();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (std::pair<std::string, std::string>{"td_phr_009", "微笑"}));
}

}  // namespace
