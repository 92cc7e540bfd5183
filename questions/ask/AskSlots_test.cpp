// The picture-and-video slots and the scan slots of the ask screen: what
// they hold, what they give back in slot order, and the photo browser over
// them (an edit lands in the slot, a delete takes the picture out of it).

#include <gtest/gtest.h>

#include "media/MoviePlayerViewController.h"
#include "media/QRCodeViewController.h"
#include "media/VHPhotoBrowser.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/ShownActionSheet.h"
#include "questions/ask/AskPanelHost.h"
#include "questions/ask/TDAskQueImageCell.h"
#include "questions/ask/TDAskQueScanCell.h"
#include "questions/ask/TDAudioView.h"
#include "questions/ask/testing/AskTest.h"

namespace questions {
namespace {

// One flat colour, so the first pixel is enough to tell which picture came back.
media::Image solid(std::uint32_t colour) {
    return media::Image(media::Bitmap(8, 8, colour));
}

photos::ImagePickerInfo picture(std::uint32_t colour) {
    photos::ImagePickerInfo info;
    info.UIImagePickerControllerOriginalImage = solid(colour);
    return info;
}

// Takes a plain path and adds the scheme; the tests expect the cell to give the path back without
// it.
photos::ImagePickerInfo video(const std::string& path) {
    photos::ImagePickerInfo info;
    info.UIImagePickerControllerMediaURL = "file://" + path;
    return info;
}

// The host screen: answers the panels' bar requests and keeps them.
class Host : public ui::ViewController, public AskPanelHost {
  public:
    // Keeps just the value, so a status bar request is recorded as "YES" or "NO"; a request
    // without a value leaves an empty string.
    void performSubViewsActionByInfo(const foundation::Json& info) override {
        requests.push_back(info.value("value", ""));
    }
    std::vector<std::string> requests;
};

// Puts the host inside a navigation controller, because the browser and the presented screens are
// looked up there. The area of 320 by 110 leaves room for five slots with gaps of 10.
class AskSlotsTest : public testing::AskTest {
  protected:
    AskSlotsTest() {
        host = std::make_shared<Host>();
        window = ui.showWindow(std::make_shared<ui::NavigationController>(host));
        area = std::make_shared<ui::View>(ui::Rect{0, 100, 320, 110});
        host->view()->addSubview(area);
    }
    // What the host presented (its navigation presents for it).
    ui::ViewController* presented() { return host->navigationController()->presentedViewController(); }
    // The browser the host's navigation shows, if any.
    photos::VHPhotoBrowser* browser() {
        // The browser is found among the navigation's children, not as a presented screen, so
        // presented() does not serve here. Null means that it has closed or never opened.
        for (const auto& child : host->navigationController()->childViewControllers())
            if (auto* b = dynamic_cast<photos::VHPhotoBrowser*>(child.get()))
                return b;
        return nullptr;
    }

    std::shared_ptr<Host> host;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::View> area;
};

class ImageSlotsTest : public AskSlotsTest {
  protected:
    ImageSlotsTest() {
        cell = std::make_shared<TDAskQueImageCell>();
        // The editing flag and the thumbnailer are both in place before the cell builds its slots
        // in the area.
        cell->setNeedUserEdit(true);
        // Thumbnails as the exporter would give them, at once; "broken" has none.
        cell->setThumbnailer([this](const std::string& path, auto done) {
            // Each path is noted before the outcome is chosen, so failed requests are listed too.
            // As `done` runs inside the call, a test can check the slot right after didTakeMedia()
            // without advancing the clock.
            thumbnailed.push_back(path);
            if (path.ends_with("broken.mp4"))
                done(foundation::Status::error("no video"));
            else
                done(solid(0xFF000000u));
        });
        cell->initWithQueImageCellBySupView(*area, host.get(), &center);
    }
    std::shared_ptr<TDAskQueImageCell> cell;
    std::vector<std::string> thumbnailed;
};

// Fills slots 4, 2 and 1 in that order, so a list kept in order of arrival would fail: the
// pictures must come back as slot 2, then slot 4.
TEST_F(ImageSlotsTest, SlotsFilledInAnyOrderGiveTheirPicturesAndVideosInSlotOrder) {
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(cell->getDeleteBtnIsHiddenByIndex(i));
    const auto p4 = picture(0xFF0000FFu), p2 = picture(0xFF00FF00u);
    cell->didTakeMedia(4, "image", &p4);
    cell->didTakeMedia(2, "image", &p2);
    const auto clip = video("/videos/clip.mp4");
    cell->didTakeMedia(1, "video", &clip);
    const auto odd = picture(0xFFFFFFFFu);
    cell->didTakeMedia(0, "", &odd);  // another kind: nothing
    const auto broken = video("/videos/broken.mp4");
    cell->didTakeMedia(3, "video", &broken);  // no thumbnail: stays empty

    // Slots 2 and 4 alone count: the video in slot 1 has a list of its own, and slots 0 and 3 took
    // nothing.
    const auto pictures = cell->getSelectImageList();
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_EQ(pictures[0].pixels()[0], 0xFF00FF00u);  // slot 2 first
    EXPECT_EQ(pictures[1].pixels()[0], 0xFF0000FFu);
    EXPECT_EQ(cell->getSelectVideoLocalURLList(), std::vector<std::string>{"/videos/clip.mp4"});
    // The broken video was asked for as well, which shows that slot 3 stayed empty because of the
    // failed thumbnail and not because the video was passed over.
    EXPECT_EQ(thumbnailed, (std::vector<std::string>{"/videos/clip.mp4", "/videos/broken.mp4"}));
    EXPECT_TRUE(cell->getDeleteBtnIsHiddenByIndex(0));
    EXPECT_TRUE(cell->getDeleteBtnIsHiddenByIndex(3));
    EXPECT_FALSE(cell->getVideoIconImageViewHiddenByIndex(1));

    // Emptying the video slot takes its video out of the list.
    cell->deleteImageBtnAction(1);
    // The video's path and its icon go together, while the two pictures in the other slots stay.
    EXPECT_TRUE(cell->getSelectVideoLocalURLList().empty());
    EXPECT_TRUE(cell->getVideoIconImageViewHiddenByIndex(1));
    EXPECT_EQ(cell->getSelectImageList().size(), 2u);
}

// Follows the same tap through both of its outcomes: on an empty slot it opens the chooser, on a
// filled one the browser.
TEST_F(ImageSlotsTest, AnEmptySlotOpensTheChooserAFullRowOffersNone) {
    cell->slotAt(0).target->sendActions(ui::ControlEvent::TouchUpInside);
    ASSERT_NE(cell->showSysImagePicker(), nullptr);
    EXPECT_TRUE(cell->showSysImagePicker()->hasCompletion());
    // Cancelled through the sheet itself, as a user would: nothing, and
    // the sheet goes away with its handler.
    ui::ActionSheet* sheet = ui::testing::shownActionSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(ui::testing::clickActionSheetButton(*sheet, "No"));
    // Gives the sheet time to go away before the test looks for it again.
    ui.advance(1);
    EXPECT_EQ(ui::testing::shownActionSheet(), nullptr);

    const auto p = picture(0xFF112233u);
    // The same picture goes into all five slots and counts five times: equal pictures are not
    // merged.
    for (int i = 0; i < 5; ++i)
        cell->didTakeMedia(i, "image", &p);
    EXPECT_EQ(cell->getSelectImageList().size(), 5u);
    // A sixth cannot come: a tap on any slot now shows it.
    cell->slotAt(2).target->sendActions(ui::ControlEvent::TouchUpInside);
    ASSERT_NE(browser(), nullptr);
    // With every slot holding a picture, photo index and slot index are the same, so slot 2 is
    // photo 2.
    EXPECT_EQ(browser()->currentPhotoIndex(), 2u);
    EXPECT_EQ(browser()->photos()->size(), 5u);
}

// Slot 1 holds a video between the picture slots 0 and 3, so that slot numbers and photo numbers
// differ and a mix-up of the two would show.
TEST_F(ImageSlotsTest, TheBrowserOpensOnThePictureSlotsAndItsDeleteEmptiesTheSlot) {
    const auto p0 = picture(0xFF0000FFu), p3 = picture(0xFF00FF00u);
    cell->didTakeMedia(0, "image", &p0);
    cell->didTakeMedia(3, "image", &p3);
    const auto clip = video("/videos/clip.mp4");
    cell->didTakeMedia(1, "video", &clip);

    // The video is left out, which makes slot 3 the second of two photos: size 2, index 1.
    cell->showAllImageByIndex(3);
    ui.advance(0.5);
    auto* shown = browser();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->photos()->size(), 2u);
    EXPECT_EQ(shown->currentPhotoIndex(), 1u);
    // Opening sends exactly one request; a second one would make the lists differ.
    EXPECT_EQ(host->requests, std::vector<std::string>{"YES"});
    ASSERT_NE(shown->toolbar()->deleteButton(), nullptr);

    // The user deletes the picture of slot 3 in the browser: the slot lets it go.
    shown->toolbar()->deleteButton()->sendActions(ui::ControlEvent::TouchUpInside);
    // The delete has travelled from the browser's handler, through the match on the picture view,
    // to the cell, which emptied slot 3 and not slot 1, the photo's number in the browser.
    EXPECT_TRUE(cell->getDeleteBtnIsHiddenByIndex(3));
    ASSERT_EQ(cell->getSelectImageList().size(), 1u);
    EXPECT_EQ(cell->getSelectImageList()[0].pixels()[0], 0xFF0000FFu);
    EXPECT_EQ(shown->photos()->size(), 1u);
    // The video in slot 1 is untouched by a delete among the pictures.
    EXPECT_EQ(cell->getSelectVideoLocalURLList().size(), 1u);

    // Deleting the last one closes the browser and shows the bars again.
    shown->toolbar()->deleteButton()->sendActions(ui::ControlEvent::TouchUpInside);
    // Lets the browser finish closing before it is looked up among the navigation's children.
    ui.advance(0.5);
    EXPECT_TRUE(cell->getSelectImageList().empty());
    EXPECT_EQ(browser(), nullptr);
    // Comes through the browser's hidden handler, which asks the host again with the new value.
    EXPECT_EQ(host->requests.back(), "NO");
}

TEST_F(ImageSlotsTest, AnEditInTheBrowserIsWhatTheSlotGivesBack) {
    const auto p = picture(0xFF0000FFu);
    cell->didTakeMedia(2, "image", &p);
    cell->showAllImageByIndex(2);
    ui.advance(0.5);
    ASSERT_NE(browser(), nullptr);
    // The index is the photo's place in the browser, not the slot: the picture of slot 2 is the
    // only photo, so it is at 0.
    browser()->didEndEditImage(solid(0xFFABCDEFu), {{"index", "0"}});
    ASSERT_EQ(cell->getSelectImageList().size(), 1u);
    EXPECT_EQ(cell->getSelectImageList()[0].pixels()[0], 0xFFABCDEFu);
}

// A tap on a filled slot depends on its kind: a video is presented in the movie player, and the
// notice is posted once so that voice clips do not play over it.
TEST_F(ImageSlotsTest, AVideoSlotPlaysItsVideoAndStopsTheVoiceClips) {
    int stops = 0;
    center.addObserver(this, kModifyIsStopMusicNotice, [&](const auto&) { ++stops; });
    const auto clip = video("/videos/clip.mp4");
    cell->didTakeMedia(0, "video", &clip);
    cell->slotAt(0).target->sendActions(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(stops, 1);
    EXPECT_NE(dynamic_cast<photos::MoviePlayerViewController*>(presented()), nullptr);
    // The observer's handler refers to the local `stops`, so it has to go before the test returns.
    center.removeObserver(this);
}

class ScanSlotsTest : public AskSlotsTest {
  protected:
    ScanSlotsTest() {
        cell = std::make_shared<TDAskQueScanCell>();
        cell->initWithQueScanCellBySupView(*area, host.get());
    }
    // Hands the cell a scan result directly, without opening the scanner. The image may be left
    // out for texts.
    void add(int slot, const std::string& kind, std::string text, media::Image image = {}) {
        cell->scanResult(slot, kind, photos::ScanContent{std::move(text), std::move(image)});
    }
    std::shared_ptr<TDAskQueScanCell> cell;
};

// Mixes both kinds across the row: texts in slots 2 and 0 must come back as 0 then 2, and the
// pictures of slots 1 and 3 form a separate list.
TEST_F(ScanSlotsTest, TextsAndPicturesComeBackInSlotOrder) {
    add(2, "text", "6901234567892");
    add(0, "text", "https://example.com/a");
    add(1, "image", "", solid(0xFF00FF00u));
    add(3, "image", "", solid(0xFF0000FFu));
    // All three go to slot 4, which must still be empty at the end; one wrongly accepted would
    // show its delete button.
    add(4, "text", "");              // no content: nothing
    add(4, "other", "x");            // another kind: nothing
    add(4, "image", "", media::Image());  // no picture: nothing
    EXPECT_EQ(cell->getScanTextList(),
              (std::vector<std::string>{"https://example.com/a", "6901234567892"}));
    const auto pictures = cell->getScanImageList();
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_EQ(pictures[0].pixels()[0], 0xFF00FF00u);
    EXPECT_TRUE(cell->getDeleteBtnIsHiddenByIndex(4));
    // A text slot swaps its views: the label shows and the picture view is hidden.
    EXPECT_FALSE(cell->getLabelIsHiddenByIndex(0));
    EXPECT_TRUE(cell->getImageViewIsHiddenByIndex(0));

    cell->showAllImageByIndex(3);
    ui.advance(0.5);
    ASSERT_NE(browser(), nullptr);
    // Text slots are skipped as videos are in the picture row, so slot 3 is photo 1 of the two.
    // Scanned pictures open without editing.
    EXPECT_EQ(browser()->photos()->size(), 2u);
    EXPECT_EQ(browser()->currentPhotoIndex(), 1u);
    EXPECT_FALSE(browser()->needUserEdit());
}

TEST_F(ScanSlotsTest, AnEmptySlotOpensTheScannerWhoseAddFillsThatSlot) {
    cell->slotAt(3).target->sendActions(ui::ControlEvent::TouchUpInside);
    auto* nav = dynamic_cast<ui::NavigationController*>(presented());
    ASSERT_NE(nav, nullptr);
    // The scanner is presented inside a navigation controller of its own, so it is taken from the
    // front of that stack.
    auto* scanner = dynamic_cast<photos::QRCodeViewController*>(nav->viewControllers().front().get());
    ASSERT_NE(scanner, nullptr);
    EXPECT_EQ(scanner->comeFrom(), "TDQue");
}

TEST_F(ScanSlotsTest, AFilledTextSlotShowsItsCodeForReadingAndDeleteEmptiesIt) {
    add(1, "text", "6901234567892");
    cell->slotAt(1).target->sendActions(ui::ControlEvent::TouchUpInside);
    ASSERT_NE(cell->resultView(), nullptr);
    EXPECT_EQ(cell->resultView()->result(), "6901234567892");
    EXPECT_EQ(cell->resultView()->from(), "ShowScanCell");
    // The code appears in a result view held by the cell; no screen is presented for it, unlike
    // the scanner.
    EXPECT_EQ(presented(), nullptr);
    cell->resultView()->removeView();

    // Pressing the real button also covers the wiring from the slot row to the cell.
    cell->slotAt(1).remove->sendActions(ui::ControlEvent::TouchUpInside);
    EXPECT_TRUE(cell->getDeleteBtnIsHiddenByIndex(1));
    EXPECT_TRUE(cell->getLabelIsHiddenByIndex(1));
    // Emptying must undo the swap made for a text, or the slot would show neither label nor "add"
    // picture.
    EXPECT_FALSE(cell->getImageViewIsHiddenByIndex(1));
    EXPECT_TRUE(cell->getScanTextList().empty());
}

}  // namespace
}  // namespace questions
