// The attachment row: which items fill a slot, and what a tap on each kind
// of slot opens.

#include "questions/detail/QueDetailCellView2.h"

#include <gtest/gtest.h>

#include "media/MoviePlayerViewController.h"
#include "media/TDScanResultView.h"
#include "media/VHPhotoBrowser.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "questions/ask/testing/AskTest.h"

namespace questions {
namespace {

using foundation::Json;

// Passed to the row as its download base; addresses built on it are the ones the tests expect to
// be accepted.
const std::string kBase = "http://files.test/dfs/download/M00/";

Json item(const std::string& type, const std::string& value) { return {{"TYPE", type}, {"VALUE", value}}; }

// Puts a real row into a window under a navigation controller, so that taps can open real screens.
// First frames come from the test instead of a video decoder.
class DetailRowTest : public testing::AskTest {
  protected:
    DetailRowTest() {
        host = std::make_shared<ui::ViewController>();
        window = ui.showWindow(std::make_shared<ui::NavigationController>(host));
        row = std::make_shared<QueDetailCellView2>(
            kBase, [this](const std::string& url, std::function<void(const ui::Image&)> done) {
                // Stores the callback unanswered, so a test decides when a frame arrives and
                // whether it is a null picture.
                frames.emplace_back(url, std::move(done));
            });
        row->setFrame({0, 200, 320, QueDetailCellView2::kHeight});
        // Without a top controller the row ignores taps.
        row->setCellViewTopVC(host.get());
        host->view()->addSubview(row);
    }
    // Looks for the photo browser among the navigation controller's children; null means that none
    // is open.
    photos::VHPhotoBrowser* browser() {
        for (const auto& child : host->navigationController()->childViewControllers())
            if (auto* b = dynamic_cast<photos::VHPhotoBrowser*>(child.get()))
                return b;
        return nullptr;
    }
    // A screen may be presented from the navigation controller or from the host, so both are
    // asked.
    ui::ViewController* presented() {
        auto* nav = host->navigationController();
        return nav->presentedViewController() ? nav->presentedViewController() : host->presentedViewController();
    }
    void tap(int slot) { row->buttonAt(slot)->sendActions(ui::ControlEvent::TouchUpInside); }

    std::shared_ptr<ui::ViewController> host;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<QueDetailCellView2> row;
    // The first frames asked for, waiting for the test to give them.
    std::vector<std::pair<std::string, std::function<void(const ui::Image&)>>> frames;
};

TEST_F(DetailRowTest, OnlyKnownItemsFromTheFileServerFillTheFirstFiveSlots) {
    const Json list = {item("image", kBase + "a.jpg"),
                       item("", kBase + "b.jpg"),
                       item("audio", kBase + "c.caf"),
                       item("image", "https://elsewhere.test/d.jpg"),
                       item("video", kBase + "../e.mp4"),
                       item("text", "SN-1"),
                       item("image", kBase + "g.jpg")};
    row->updateQueDetailViewByType("camera", list);
    EXPECT_EQ(row->nameLabel()->text(), "影像");
    // Slot 0 has the one accepted item. Slot 1 has an empty type, slot 2 an unknown one, slot 3
    // another host, and slot 4 a path that climbs out with "..". The last two items lie beyond the
    // fifth slot.
    const bool filled[] = {true, false, false, false, false};
    for (int i = 0; i < QueDetailCellView2::kSlots; ++i) {
        EXPECT_EQ(row->buttonAt(i)->isEnabled(), filled[i]) << i;
        EXPECT_FALSE(row->pictureAt(i)->isHidden()) << i;
        EXPECT_TRUE(row->videoMarkAt(i)->isHidden()) << i;
    }
    // An unknown type still clears what the previous filling left.
    row->updateQueDetailViewByType("other", list);
    EXPECT_FALSE(row->buttonAt(0)->isEnabled());
}

TEST_F(DetailRowTest, APictureOpensTheBrowserOverThePicturesAndAVideoThePlayer) {
    row->updateQueDetailViewByType(
        "camera", {item("image", kBase + "a.jpg"), item("video", kBase + "v.mp4"), item("image", kBase + "b.jpg")});
    tap(2);
    ui.advance(1);
    ASSERT_NE(browser(), nullptr);
    EXPECT_EQ(browser()->photos()->size(), 2u);
    // Slot 2 is photo 1, because the video in slot 1 is skipped when the pictures are counted.
    EXPECT_EQ(browser()->currentPhotoIndex(), 1u);
    browser()->backAction();
    ui.advance(1);

    tap(1);
    ui.advance(1);
    EXPECT_NE(dynamic_cast<photos::MoviePlayerViewController*>(presented()), nullptr);
}

// A video's first frame is asked for once; the row keeps it, so switching
// away and back shows it without asking again. No frame: the video picture stays.
TEST_F(DetailRowTest, AVideosFirstFrameIsTakenOnceAndKeptAcrossFillings) {
    const Json videos = {item("video", kBase + "v1.mp4"), item("video", kBase + "v2.mp4")};
    row->updateQueDetailViewByType("camera", videos);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].first, kBase + "v1.mp4");
    const int placeholder = row->pictureAt(0)->image().pixelWidth();
    // Switching away empties the slots but keeps the list of requests under way, hence no new
    // requests after switching back.
    row->updateQueDetailViewByType("scan", Json::array());
    row->updateQueDetailViewByType("camera", videos);
    EXPECT_EQ(frames.size(), 2u);  // still on their way

    // Both answers belong to requests made two fillings ago. They still count, because frames are
    // matched by address; the width 37 identifies the first one.
    frames[0].second(ui::Image(media::Bitmap(37, 21, 0xff336699)));
    frames[1].second(ui::Image());
    // The row applies frames in a block on the main queue, which has to run before the checks.
    ui.advance(0);
    EXPECT_EQ(row->pictureAt(0)->image().pixelWidth(), 37);
    EXPECT_EQ(row->pictureAt(1)->image().pixelWidth(), placeholder);
    // The null frame is not kept, which is why v2 is asked for again below: 2 requests + 1 = 3.
    EXPECT_EQ(row->cacheInfo().size(), 1u);

    row->updateQueDetailViewByType("scan", Json::array());
    row->updateQueDetailViewByType("camera", videos);
    EXPECT_EQ(row->pictureAt(0)->image().pixelWidth(), 37);
    EXPECT_EQ(frames.size(), 3u);  // only the video without a frame asks again
}

TEST_F(DetailRowTest, AScannedCodeOpensThePopupAndAnEmptySlotNothing) {
    row->updateQueDetailViewByType("scan", Json::array({item("text", "SN-4711")}));
    EXPECT_EQ(row->nameLabel()->text(), "扫码");
    // Slot 1 got no item, so its button is disabled and the tap handler returns before opening
    // anything.
    tap(1);
    ui.advance(1);
    EXPECT_EQ(presented(), nullptr);
    EXPECT_EQ(browser(), nullptr);
    tap(0);
    ui.advance(1);
    ASSERT_NE(row->resultView(), nullptr);
    EXPECT_EQ(row->resultView()->result(), "SN-4711");
    EXPECT_EQ(row->resultView()->from(), "ShowScanCell");
    row->resultView()->removeView();
}

}  // namespace
}  // namespace questions
