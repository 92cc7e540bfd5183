// The animated-expression row: sizes, the first drawing that plays and
// marks the message, the still picture after it, a missing file, the tap.

#include "chat/screen/cells/IMExpCell.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "chat/screen/cells/testing/FakeChatCellServices.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/AnimatedGif.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/testing/UiTestEnvironment.h"

namespace {

// The pictures are read from the source tree, whose root the build must supply as APP_SOURCE_DIR.
const std::filesystem::path kImages =
    std::filesystem::path(APP_SOURCE_DIR) / "shell/resources/images";

// Serves expression files from a map and records the calls in order, so a test can tell whether a
// drawing found its picture, asked for a pack or reported a playing.
class RecordingExpServices : public IMExpCellServices {
  public:
    std::map<std::string, std::string> files;
    std::vector<std::pair<std::string, std::string>> requests;
    std::vector<std::string> played;

    std::string expressionPath(const std::string& name) override {
        auto found = files.find(name);
        // A name not entered in files counts as missing; the test for a missing file depends on
        // this answer.
        return found == files.end() ? "NO_Path" : found->second;
    }
    void requestExpressionPackage(const std::string& id, const std::string& name) override {
        requests.emplace_back(id, name);
    }
    void expressionPlayed(const std::string& id) override { played.push_back(id); }
};

// Builds a record that differs between tests only in sender, file name and play flag. A sender of
// "1" makes an own row, and the fixed id "exp-1" is what the recorded calls are compared with.
MessageInfo expression(const std::string& from, const std::string& name,
                       const std::string& smallURL) {
    MessageInfo info;
    info.mMode = "chat";
    info.mPhoneJID = "13900000002";
    info.mMessageID = "exp-1";
    info.mMessageStatus = from == "1" ? "1" : "model_0";
    info.mStyle = "6";
    info.mFrom = from;
    info.mBigImageOrRecordURL = name;
    info.mBigImaggOrRecordName = "收到";
    info.mSmallImageURL = smallURL;
    info.mTDDate = "09:30";
    info.isShowMsgDate = true;
    return info;
}

class IMExpCellTest : public ::testing::Test {
  protected:
    // The image folder is shared by the whole process, so the old one is kept here and put back by
    // the destructor. The member initialisers have run by now, which is why exp can be used.
    IMExpCellTest() {
        previous_ = media::ImageResources::shared().folder();
        media::ImageResources::shared().reset(kImages, 2);
        exp->files["td_phrase_01.gif"] = (kImages / "td_phrase_01.gif").string();
    }
    ~IMExpCellTest() override { media::ImageResources::shared().reset(previous_, 2); }

    // Makes a new cell for each call, so no state passes between drawings. Record and services are
    // set first because the drawing reads them, and the width of 320 is what the expected
    // positions are worked out from.
    std::shared_ptr<IMExpCell> drawn(const MessageInfo& info) {
        auto cell = std::make_shared<IMExpCell>();
        cell->setFrame({0, 0, 320, 100});
        cell->setComeFrom("iPhone");
        cell->setServices(exp);
        cell->setMInfo(info);
        cell->beganToSetExpCell();
        cell->beganToLayout();
        return cell;
    }

    ui::testing::UiTestEnvironment ui;
    // Members are built in the order they are declared, so this one has to stay ahead of
    // installed, which takes it.
    std::shared_ptr<FakeChatCellServices> services = std::make_shared<FakeChatCellServices>();
    ScopedChatCellServices installed{services};
    std::shared_ptr<RecordingExpServices> exp = std::make_shared<RecordingExpServices>();
    std::filesystem::path previous_;
};

TEST_F(IMExpCellTest, SidesByScreenWidthAndKind) {
    const struct {
        double screen;
        std::string name;
        double side;
    } cases[] = {
        {320, "a.gif", 32}, {320, "a.png", 40}, {375, "a.gif", 40}, {375, "a.png", 50},
    };
    for (const auto& c : cases) {
        // Declared inside the loop so that each case has its own screen, set before the cell is
        // asked for its height.
        ui::ScopedScreen screen({c.screen, 568});
        IMExpCell cell;
        cell.setMInfo(expression("2", c.name, "NO"));
        EXPECT_DOUBLE_EQ(cell.getRealEXP_H(), c.side) << c.screen << " " << c.name;
    }
}

// A picture 120 x 60 drawn 40 high is 80 wide.
TEST_F(IMExpCellTest, WidthFollowsThePicture) {
    // The ending matters: as a GIF the same picture would be 32 high and 64 wide.
    const auto file = std::filesystem::temp_directory_path() / "IMExpCell_120x60.png";
    auto png = media::pngRepresentation(media::Image(media::Bitmap(120, 60, 0xff3366ccu)));
    ASSERT_TRUE(png.isOk());
    ASSERT_TRUE(foundation::files::writeAtomically(file, png.value()).isOk());
    exp->files["card.png"] = file.string();
    auto info = expression("2", "card.png", "NO");
    info.mMode = "gs";  // no name line
    auto cell = drawn(info);
    EXPECT_DOUBLE_EQ(cell->expWidth(), 80);
    // Without a name line the picture stays at the top offset of 30.
    EXPECT_EQ(cell->pngImageView()->frame(), (ui::Rect{70, 30, 80, 40}));
    std::filesystem::remove(file);
}

// Follows the "YES" path of an own row: the animated view is made, the still one is hidden, and
// the message is reported as played.
TEST_F(IMExpCellTest, FirstDrawingPlaysOnTheClockAndMarksTheMessage) {
    auto cell = drawn(expression("1", "td_phrase_01.gif", "YES"));
    ui::AnimatedImageView* gif = cell->iecGifImageView();
    // Stops the test here on null, since the lines below use the pointer.
    ASSERT_NE(gif, nullptr);
    EXPECT_EQ(cell->viewWithTag(kIMExpGifTag), gif);
    EXPECT_FALSE(gif->isHidden());
    EXPECT_TRUE(cell->pngImageView()->isHidden());
    EXPECT_TRUE(gif->isAnimating());
    // With a single frame the clock check further down could not see a change.
    EXPECT_GT(gif->animation().frames.size(), 1u);
    EXPECT_EQ(exp->played, std::vector<std::string>{"exp-1"});
    // 124 x 60 drawn 32 high; own rows sit left of the avatar.
    EXPECT_NEAR(cell->expWidth(), 124 * 32.0 / 60, 1e-9);
    // The avatar begins at 320 - 55 = 265 and the gap is 25, so the picture must end at 240.
    EXPECT_NEAR(gif->frame().maxX(), 320 - 55 - 25, 1e-9);
    const auto before = gif->currentFrame();
    // Moves the clock just past the delay of the frame now showing; the extra 0.01 avoids stopping
    // right on the boundary.
    ui.advance(gif->animation().delays[before] + 0.01);
    EXPECT_NE(gif->currentFrame(), before);
    // The long press of the menu is on the picture that shows.
    ASSERT_TRUE(cell->longPressGesture());
    EXPECT_EQ(cell->longPressGesture()->view(), gif);
}

// A row draws the whole expression picture 32 to 40 points high, whoever
// sent it; the pack the stack hands out fills its pictures, so a face is as
// large as its row and not a dot in the middle of it.
TEST_F(IMExpCellTest, PackExpressionsFillTheRowTheyAreDrawnIn) {
    const auto pack = std::filesystem::path(APP_SOURCE_DIR) / "tools/devserver/seed/expression";
    int checked = 0;
    for (const auto& entry : std::filesystem::directory_iterator(pack)) {
        if (!IMExpCell::isGifName(entry.path().filename().string()))
            continue;
        auto bytes = foundation::files::readFile(entry.path(), 1 << 20);
        ASSERT_TRUE(bytes.isOk()) << entry.path();
        auto animation = media::decodeAnimatedGif(bytes.value());
        ASSERT_TRUE(animation.isOk() && !animation.value().frames.empty()) << entry.path();
        for (const auto& frame : animation.value().frames) {
            const media::Bitmap& bitmap = frame.bitmap();
            // The box starts inside out, so the first solid pixel sets all four sides. A frame
            // with no such pixel keeps right at -1 and gets a negative width, which fails the
            // checks below.
            int left = bitmap.width, right = -1, top = bitmap.height, bottom = -1;
            // Pixels with an alpha of 128 or less are ignored, so a faint edge does not make a
            // small face look large.
            for (int y = 0; y < bitmap.height; ++y)
                for (int x = 0; x < bitmap.width; ++x)
                    if (media::alphaOf(bitmap.at(x, y)) > 128) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                        top = std::min(top, y);
                        bottom = std::max(bottom, y);
                    }
            // Both ends are included, hence the + 1. A frame 60 wide needs a drawn part of at
            // least 51 columns.
            EXPECT_GE(right - left + 1, bitmap.width * 0.85) << entry.path();
            EXPECT_GE(bottom - top + 1, bitmap.height * 0.85) << entry.path();
        }
        // Own and received rows draw it at the same size.
        exp->files[entry.path().filename().string()] = entry.path().string();
        for (const std::string from : {"1", "2"}) {
            auto info = expression(from, entry.path().filename().string(), "YES");
            info.mMode = "gs";
            auto cell = drawn(info);
            ASSERT_NE(cell->iecGifImageView(), nullptr);
            // The width comes from the first frame's proportions, so 32 by 32 also requires that
            // frame to be square.
            EXPECT_DOUBLE_EQ(cell->iecGifImageView()->frame().width(), 32) << from;
            EXPECT_DOUBLE_EQ(cell->iecGifImageView()->frame().height(), 32) << from;
        }
        ++checked;
    }
    // Keeps the test from passing on an empty folder. The number has to change whenever a GIF is
    // added to the pack or taken out.
    EXPECT_EQ(checked, 8);
}

// With "NO" no animated view may exist, and because the file is present nothing is requested
// either.
TEST_F(IMExpCellTest, PlayedMessageIsStill) {
    auto cell = drawn(expression("2", "td_phrase_01.gif", "NO"));
    EXPECT_EQ(cell->iecGifImageView(), nullptr);
    EXPECT_FALSE(cell->pngImageView()->isHidden());
    EXPECT_EQ(cell->viewWithTag(kIMExpStillTag), cell->pngImageView());
    EXPECT_FALSE(cell->pngImageView()->image().isNull());
    EXPECT_TRUE(exp->played.empty());
    EXPECT_TRUE(exp->requests.empty());
    EXPECT_EQ(cell->pngImageView()->frame().x(), 70);
}

// A missing file shows the loading picture and asks for its package, on
// every drawing, and the message stays unplayed.
TEST_F(IMExpCellTest, MissingFileAsksForItsPackage) {
    // Both flags are tried because the playing and the still path each handle a missing file on
    // their own.
    for (const std::string flag : {"YES", "NO"}) {
        // The recorder lives through both passes, so the requests of the first must not count in
        // the second.
        exp->requests.clear();
        auto cell = drawn(expression("2", "pack_07.gif", flag));
        EXPECT_EQ(exp->requests,
                  (std::vector<std::pair<std::string, std::string>>{{"exp-1", "pack_07.gif"}}))
            << flag;
        EXPECT_TRUE(exp->played.empty());
        // The loading picture is given a square place, so the width equals the GIF height of 32.
        EXPECT_DOUBLE_EQ(cell->expWidth(), 32) << flag;
    }
}

TEST_F(IMExpCellTest, SendingStateAndNameLine) {
    auto waiting = expression("1", "td_phrase_01.gif", "NO");
    waiting.mMessageStatus = "0";
    EXPECT_TRUE(drawn(waiting)->iecActivity()->isAnimating());
    // The failed record is a copy, so only the status separates the spinner case from the resend
    // button case.
    auto failed = waiting;
    failed.mMessageStatus = "4";
    auto cell = drawn(failed);
    EXPECT_FALSE(cell->iecFailBtn()->isHidden());
    EXPECT_TRUE(cell->iecFailBtn()->isEnabled());

    auto received = drawn(expression("2", "td_phrase_01.gif", "NO"));
    ASSERT_NE(received->tdNameView(), nullptr);
    // The 35 is the line's own top of 30 plus the gap of five below it.
    EXPECT_EQ(received->pngImageView()->frame().y(),
              received->tdNameView()->frame().height() + 35);
}

TEST_F(IMExpCellTest, TapPostsTheViewerNotice) {
    // Calls the handler directly, so no touch has to be simulated.
    auto cell = drawn(expression("2", "td_phrase_01.gif", "NO"));
    foundation::Json posted;
    auto& centre = foundation::NotificationCenter::defaultCenter();
    centre.addObserver(this, kGotoShowGifNotice,
                       [&](const foundation::Notification& n) { posted = n.object; });
    cell->tapShowGifView();
    // The observer writes to the local variable posted, so it must be gone before this test
    // returns.
    centre.removeObserver(this);
    EXPECT_EQ(posted["name"], "td_phrase_01.gif");
    EXPECT_EQ(posted["desc"], "收到");
    EXPECT_EQ(posted["ID"], "exp-1");
    EXPECT_EQ(posted["MessageInfo"]["mStyle"], "6");
}

}  // namespace
