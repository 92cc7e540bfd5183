// The ask screen and the urging list drawn with the app's font and
// pictures, compared with the reference pictures in testdata/snapshots
// (UPDATE_SNAPSHOTS=1 rewrites them).

#include <gtest/gtest.h>

#include "platform/foundation/DeviceInfo.h"
#include "platform/render/PangoTextMeasurer.h"
#include "platform/render/testing/SnapshotAssertion.h"
#include "platform/ui/Screen.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "questions/ask/TDAskQuestionViewController.h"
#include "questions/ask/TDUrgentListViewController.h"
#include "questions/ask/testing/AskTest.h"
#include "ui/controls/NavigationBarStyle.h"

namespace questions {
namespace {

using foundation::Json;

// Two flat triangles split along the diagonal, not a smooth blend: the pixel at (52, 51) sums to
// 103 and takes `from`, the one at (52, 52) sums to 104 and takes `to`. A side of 104 pixels is
// twice the 52 points of a slot.
media::Image gradient(std::uint32_t from, std::uint32_t to) {
    media::Bitmap bitmap(104, 104);
    for (int y = 0; y < 104; ++y)
        for (int x = 0; x < 104; ++x)
            bitmap.pixels[std::size_t(y * 104 + x)] = (x + y) < 104 ? from : to;
    return media::Image(std::move(bitmap), 2);
}

class AskSnapshotTest : public testing::AskTest {
  protected:
    // Called by each test rather than by the constructor, so that a test can first set the
    // server's reply or the screen size.
    void open() {
        screen = std::make_shared<TDAskQuestionViewController>(askContext());
        window = ui.showWindow(std::make_shared<ui::NavigationController>(screen));
        ui.advance(0.5);
    }
    ::testing::AssertionResult matches(const std::string& name) {
        return render::testing::snapshotMatches(*window, APP_TEST_DATA_DIR, name);
    }

    // Declared before the screen and the window, so it is destroyed after them and the app's font
    // is in use for as long as they live.
    ui::ScopedTextMeasurer font{render::PangoTextMeasurer::create().value()};
    std::shared_ptr<TDAskQuestionViewController> screen;
    std::shared_ptr<ui::Window> window;
};

TEST_F(AskSnapshotTest, Empty) {
    open();
    EXPECT_TRUE(matches("ask_empty"));
}

// Takes two pictures of one screen, first with the picture tab and then with the scan tab, so what
// is set before the first stays in place for the second.
TEST_F(AskSnapshotTest, FullWithPicturesAVideoAndCodes) {
    open();
    screen->textView()->setText("三楼东侧打印机卡纸，换了硒鼓也不行，屏幕显示错误代码 E-203。");
    auto& images = *screen->askQueImageCell();
    // Replaces the real thumbnailer, so the video path need not name an existing file.
    images.setThumbnailer(
        [](const std::string&, auto done) { done(gradient(0xFF334455u, 0xFF556677u)); });
    photos::ImagePickerInfo a, b, clip;
    a.UIImagePickerControllerOriginalImage = gradient(0xFF2E9E5Bu, 0xFF8BD3A8u);
    b.UIImagePickerControllerOriginalImage = gradient(0xFF2F80EDu, 0xFFA3C8F7u);
    clip.UIImagePickerControllerMediaURL = "file:///videos/jam.mp4";
    // Slots 0, 1 and 3 are filled and 2 and 4 left empty, so one reference picture shows a
    // picture, a video and the "add" state side by side.
    images.didTakeMedia(0, "image", &a);
    images.didTakeMedia(1, "video", &clip);
    images.didTakeMedia(3, "image", &b);
    screen->urgentView()->tapUrgentBtnAction();
    EXPECT_TRUE(matches("ask_full_pictures"));

    auto& scans = *screen->askQueScanCell();
    scans.scanResult(0, "text", {"6901234567892", {}});
    scans.scanResult(1, "image", {"", gradient(0xFFFF9500u, 0xFFFFD08Au)});
    // The scans are already in their slots when the tab is chosen; this brings them into view.
    screen->selectScanAction();
    EXPECT_TRUE(matches("ask_full_scans"));
}

TEST_F(AskSnapshotTest, UrgentCountdown) {
    // Set before open(), so that the screen finds this reply when it asks.
    server->urgent = {{{"status", "0"}, {"is_urgent", "N"}, {"time_left", "3725"}}, {}};
    open();
    EXPECT_TRUE(matches("ask_urgent_countdown"));
}

TEST_F(AskSnapshotTest, RecordingAndAKeptClip) {
    open();
    screen->textView()->setText("会议室投影仪没有声音");
    screen->selectAudioAction();
    auto& voice = *screen->askQueAudioCell();
    // A finished clip in slot 0 beside a running one in slot 1 puts both states into the same
    // picture.
    recordClip(voice, 0, 2.5);
    voice.speakButtonByIndex(1)->sendActions(ui::ControlEvent::TouchDown);
    ui.advance(12.35);
    EXPECT_TRUE(matches("ask_recording"));
    // Ends the recording only after the comparison, since the picture must show it running.
    voice.speakButtonByIndex(1)->sendActions(ui::ControlEvent::TouchUpInside);
}

// On a taller screen the overlay would sink over the tabs: it stays in the
// text area above them, whole.
TEST_F(AskSnapshotTest, RecordingOnATallScreen) {
    // Has to come before open() for the screen to be laid out at this size; it lasts until the end
    // of the test.
    ui::ScopedScreen tall({375, 667});
    open();
    screen->textView()->setText("会议室投影仪没有声音");
    screen->selectAudioAction();
    auto& voice = *screen->askQueAudioCell();
    voice.speakButtonByIndex(0)->sendActions(ui::ControlEvent::TouchDown);
    ui.advance(3.05);
    ui::View* tabs = screen->tabLabel(TDAskQuestionViewController::kVoiceTab)->superview();
    ui::View* overlay = nullptr;
    // The overlay is recognised by its size, 150 by 170, among the direct subviews of the screen.
    // A change of that size must be made here too.
    for (const auto& v : screen->view()->subviews())
        if (v->frame().width() == 150 && v->frame().height() == 170)
            overlay = v.get();
    ASSERT_NE(overlay, nullptr);
    EXPECT_LE(overlay->frame().maxY(), tabs->frame().minY());
    // The last subview is drawn on top, so nothing in the screen covers the overlay.
    EXPECT_EQ(screen->view()->subviews().back().get(), overlay);
    voice.speakButtonByIndex(0)->sendActions(ui::ControlEvent::TouchUpInside);
}

// A process form on a system before 7: the date tab is the wheel drawn
// here, on the lead time's day.
TEST_F(AskSnapshotTest, ProcessDateOnAnOlderSystem) {
    // Changes the device for the whole process, so it is put back below. It must be set before the
    // screen is created and shown.
    foundation::DeviceInfo device = foundation::DeviceInfo::current();
    device.systemVersion = "6.1";
    foundation::DeviceInfo::setCurrent(device);
    AskQuestionContext context = askContext();
    context.comeFrom = kShortProComeFrom;
    context.shortProInfo = {
        {"node_id", "SP01"}, {"node_name", "电脑报修"}, {"default_time_line", "4320"}};
    // Built here instead of through open(), which uses the plain context without the process form.
    screen = std::make_shared<TDAskQuestionViewController>(context);
    window = ui.showWindow(std::make_shared<ui::NavigationController>(screen));
    // Reset as soon as the window shows the screen, so that a failure further down cannot leave
    // the older system to later tests.
    foundation::DeviceInfo::resetCurrent();
    ui.advance(0.5);
    screen->selectTimeLineAction();
    ui.advance(0.5);
    EXPECT_TRUE(matches("ask_process_date_older_system"));
}

TEST_F(AskSnapshotTest, UrgingList) {
    auto list = std::make_shared<TDUrgentListViewController>();
    list->setUrgentRule("每位用户每周可加急 2 次；加急后处理人会优先处理，30 分钟内未响应将提醒其主管。");
    // Covers three kinds of entry: a short name with a time, a name long enough to strain the row,
    // and a bare string in place of an object.
    list->setDataSource(Json::array(
        {{{"LOGIN_NAME", "王五"}, {"OPR_TIME", "2026-12-10 09:30:00"}},
         {{"LOGIN_NAME", "欧阳娜娜娜娜娜娜娜娜娜娜娜娜娜娜娜"}, {"OPR_TIME", "2026-12-11 16:05:12"}},
         "13800000002"}));
    auto nav = std::make_shared<ui::NavigationController>(list);
    navstyle::setNavigationBGImage(*nav->navigationBar());
    window = ui.showWindow(nav);
    ui.advance(0.5);
    EXPECT_TRUE(matches("urging_list"));
}

}  // namespace
}  // namespace questions
