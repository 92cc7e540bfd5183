// The picture cell with the fixed-metrics measurer (a line of the 12-point
// size font is 14.4 high): thumbnail boxes, the frames on both sides, and
// the faded picture while sending or failed.

#include <gtest/gtest.h>

#include "chat/screen/cells/IMPicCell.h"
#include "chat/screen/cells/testing/FakeChatCellServices.h"
#include "platform/media/SampleMedia.h"
#include "platform/ui/TextMeasurer.h"
#include "platform/ui/testing/UiTestEnvironment.h"

namespace {

// The pixel size is what matters here, as it selects the thumbnail box.
ui::Image pictureOf(int w, int h) { return media::samplePicture(w, h, 1); }

// A sender of "1" makes the row an own one and "2" a received one. The mode decides on the name
// line: "gs" rows go without it, "room" rows show it.
MessageInfo pictureRecord(std::string from, std::string status, std::string mode = "gs") {
    MessageInfo info;
    info.mMode = std::move(mode);
    info.mPhoneJID = "13900000002";
    info.mMessageID = "pic-1";
    info.mMessage = "kovara";
    info.mMessageStatus = std::move(status);
    info.mStyle = "2";
    info.mFrom = std::move(from);
    info.mTDDate = "09:30";
    info.isShowMsgDate = true;
    return info;
}

class IMPicCellTest : public ::testing::Test {
  protected:
    // Runs the creator's sequence: the frame, record, picture and size text are all set before
    // beganToLayout, which computes from them. The width of 320 puts an own avatar at 320 - 10 -
    // 45 = 265.
    std::shared_ptr<IMPicCell> laidOut(const MessageInfo& info, ui::Image thumbnail) {
        auto cell = std::make_shared<IMPicCell>();
        cell->setFrame({0, 0, 320, 200});
        cell->setComeFrom("iPhone");
        cell->setMInfo(info);
        cell->setIpcMessagePic(std::move(thumbnail));
        cell->setIpcSizeText("12.00 KB");
        cell->beganToLayout();
        return cell;
    }

    ui::testing::UiTestEnvironment ui;
    std::shared_ptr<FakeChatCellServices> services = std::make_shared<FakeChatCellServices>();
    // Declared after the services it installs, because members are initialised in order of
    // declaration and destroyed in reverse.
    ScopedChatCellServices installed{services};
};

TEST_F(IMPicCellTest, ThumbnailBoxes) {
    // One case for each branch: wider than high, higher than wide, and equal sides.
    const struct {
        int w, h;
        ui::Size box;
    } cases[] = {{400, 300, {130, 100}}, {300, 400, {100, 130}}, {500, 500, {100, 100}}};
    for (const auto& c : cases)
        EXPECT_EQ(IMPicCell::thumbnailBox(pictureOf(c.w, c.h)), c.box) << c.w << "x" << c.h;
}

TEST_F(IMPicCellTest, OwnPictureSitsLeftOfTheAvatar) {
    auto cell = laidOut(pictureRecord("1", "2"), pictureOf(400, 300));
    const double d = ui::TextMeasurer::current().size("12.00 KB", IMPicCell::sizeFont()).height;
    EXPECT_EQ(cell->ipcAvatarBtn()->frame(), (ui::Rect{265, 30, 45, 45}));
    // 105 is 265 - 130 - 30 and 150 is 130 + 20. With a line height of 14.4 the bubble is 121.4
    // high.
    EXPECT_EQ(cell->ipcImageView()->frame(), (ui::Rect{105, 30, 150, 100 + d + 7}));
    EXPECT_EQ(cell->ipcDataLabel()->frame(), (ui::Rect{110, 30, 130, d}));
    EXPECT_EQ(cell->ipcImageBtn()->frame(), (ui::Rect{110, 30 + d, 130, 100}));
    EXPECT_EQ(cell->ipcDataLabel()->text(), "12.00 KB");
    // The button holds the picture at its full 400 pixels; the 130 x 100 box comes from the frame,
    // not from scaling the image.
    EXPECT_EQ(cell->ipcImageBtn()->currentBackgroundImage().pixelWidth(), 400);
    EXPECT_TRUE(cell->ipcStatusLabel()->isHidden());
}

TEST_F(IMPicCellTest, ReceivedPictureWithAndWithoutTheNameLine) {
    auto plain = laidOut(pictureRecord("2", "model_0", "gs"), pictureOf(300, 400));
    const double d = ui::TextMeasurer::current().size("12.00 KB", IMPicCell::sizeFont()).height;
    // A portrait picture is 100 wide, so the bubble is 120. The size line starts 15 to the right
    // of the bubble's edge and 2 below its top.
    EXPECT_EQ(plain->ipcImageView()->frame(), (ui::Rect{65, 30, 120, 130 + d + 7}));
    EXPECT_EQ(plain->ipcDataLabel()->frame(), (ui::Rect{80, 32, 100, d}));
    EXPECT_EQ(plain->ipcImageBtn()->frame(), (ui::Rect{80, 32 + d + 1, 100, 130}));
    EXPECT_FALSE(plain->isShowUserOrg());

    auto named = laidOut(pictureRecord("2", "model_0", "room"), pictureOf(300, 300));
    ASSERT_TRUE(named->isShowUserOrg());
    ASSERT_NE(named->tdNameView(), nullptr);
    // Compared with the name line's real end, so the check does not depend on the name's height; 5
    // is the gap the cell asks for.
    EXPECT_EQ(named->ipcImageView()->frame().y(), named->tdNameView()->frame().maxY() + 5);
}

TEST_F(IMPicCellTest, SendingAndFailedPicturesAreFaded) {
    const struct {
        std::string status;
        double alpha;
        // "0" spins and "4" offers the resend button, both faded. "1" and "3" stand for settled
        // rows with neither control.
        bool spinning, resend;
    } cases[] = {
        {"0", 0.6, true, false}, {"4", 0.6, false, true}, {"1", 1, false, false}, {"3", 1, false, false}};
    for (const auto& c : cases) {
        auto cell = laidOut(pictureRecord("1", c.status), pictureOf(100, 100));
        SCOPED_TRACE(c.status);
        EXPECT_DOUBLE_EQ(cell->ipcImageBtn()->alpha(), c.alpha);
        EXPECT_EQ(cell->ipcActivity()->isAnimating(), c.spinning);
        EXPECT_EQ(!cell->ipcFailBtn()->isHidden(), c.resend);
        // The spinner's place matters only while it turns; on own rows that is the middle of the
        // picture.
        if (c.spinning)
            EXPECT_EQ(cell->ipcActivity()->center(), cell->ipcImageBtn()->frame().center());
    }
}

}  // namespace
