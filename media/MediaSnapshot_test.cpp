// The picker's screens, the older preview, the filter screen and the
// chooser drawn with the app's font and compared with the reference pictures
// in testdata/snapshots (UPDATE_SNAPSHOTS=1 rewrites them).

#include "media/DisplayMutiImage2ViewController.h"
#include "media/FilterImageViewController.h"
#include "media/IRAQPhotoPickerController.h"
#include "media/TDShowSysImagePicker.h"
#include "media/testing/MediaTest.h"
#include "platform/render/PangoTextMeasurer.h"
#include "platform/render/testing/SnapshotAssertion.h"

namespace photos {
namespace {

// Each test builds one screen from seeded photos or a sample picture, advances the test clock
// until it settles, then compares the whole window with a named reference picture. The fixture
// holds the picker and window as members, so both outlive the helper that creates them. Photos are
// seeded before a screen opens, and input is sent only after the screen has been shown and the
// clock advanced.
class MediaSnapshots : public testing::MediaTest {
  protected:
    MediaSnapshots() : font_(render::PangoTextMeasurer::create().value()) {}

    ::testing::AssertionResult matches(ui::View& view, const std::string& name) {
        // Returns the AssertionResult rather than a bool, so EXPECT_TRUE can print why a
        // comparison failed.
        return render::testing::snapshotMatches(view, APP_TEST_DATA_DIR, name);
    }
    // Goes through the album list as a user would, tapping its first row. The casts are unchecked:
    // they rely on the album list being controller 0 and on the grid being on top after the second
    // advance.
    std::shared_ptr<IRAQPhotoGridViewController> openGrid() {
        picker_ = IRAQPhotoPickerController::initWithNewAssetsLibrary(library_, [](auto&) {});
        picker_->setMaxSelectNum(9);
        picker_->setShowOriginalImage(true);
        window_ = ui_.showWindow(picker_);
        ui_.advance(1);
        auto* list = static_cast<IRAQAlbumListViewController*>(picker_->viewControllers()[0].get());
        list->didSelectRow(*list->tableView(), {0, 0});
        ui_.advance(1);
        return std::static_pointer_cast<IRAQPhotoGridViewController>(picker_->viewControllers().back());
    }

    // Declared before the picker and window, so it is destroyed after them.
    ui::ScopedTextMeasurer font_;
    std::shared_ptr<IRAQPhotoPickerController> picker_;
    std::shared_ptr<ui::Window> window_;
};

TEST_F(MediaSnapshots, TheAlbumList) {
    seed(3);
    put("Camera/c1.jpg", 20);
    put("Camera/c2.jpg", 21);
    put("Screenshots/s1.jpg", 22, 90, 160);
    // Built here rather than with openGrid(), which would go on into the first album.
    picker_ = IRAQPhotoPickerController::initWithNewAssetsLibrary(library_, [](auto&) {});
    window_ = ui_.showWindow(picker_);
    ui_.advance(1);
    EXPECT_TRUE(matches(*window_, "album_list"));
}

TEST_F(MediaSnapshots, TheGridWithThreeSelected) {
    seed(14);
    auto grid = openGrid();
    // Three picks stay below the limit of 9 set in openGrid().
    for (int i : {1, 4, 6}) grid->didSelectAssets(i);
    ui_.advance(1);
    EXPECT_TRUE(matches(*window_, "photo_grid_selected"));
}

TEST_F(MediaSnapshots, ThePreviewWithTheOriginalSize) {
    seed(4);
    auto grid = openGrid();
    grid->didSelectAssets(1);
    // Item 1 is the photo just selected, so the preview opens on a picked one.
    grid->didSelectItem(*grid->gridView(), {0, 1});
    ui_.advance(1);
    auto preview = std::static_pointer_cast<DisplayMutiImage2ViewController>(picker_->viewControllers().back());
    preview->handleOriginalMainViewTap();
    ui_.advance(1);
    EXPECT_TRUE(matches(*window_, "picked_preview_original"));
}

TEST_F(MediaSnapshots, TheOlderPreviewWithItsThumbnailStrip) {
    seed(3);
    const auto assets = rootAlbum().assets;
    auto preview = std::make_shared<DisplayMutiImageViewController>(library_);
    preview->setFirstImageAsset(assets[0]);
    preview->setFirstImage(*library_->fullScreenImage(assets[0], 640));
    auto nav = std::make_shared<ui::NavigationController>(preview);
    window_ = ui_.showWindow(nav);
    ui_.advance(1);
    // Asset 0 is already the first image; 1 and 2 complete the three seeded.
    preview->addImageToScrollViewALssets(assets[1]);
    preview->addImageToScrollViewALssets(assets[2]);
    ui_.advance(1);
    EXPECT_TRUE(matches(*window_, "older_preview_strip"));
}

TEST_F(MediaSnapshots, TheFilterScreenAfterATap) {
    auto filter = std::make_shared<FilterImageViewController>();
    filter->setSourceImage(media::samplePicture(300, 400, 5));
    auto nav = std::make_shared<ui::NavigationController>(filter);
    window_ = ui_.showWindow(nav);
    ui_.advance(1);
    filter->filterClicked(2);
    ui_.advance(1);
    EXPECT_TRUE(matches(*window_, "filter_screen"));
}

TEST_F(MediaSnapshots, TheCameraOrAlbumChooser) {
    auto host = std::make_shared<ui::ViewController>();
    window_ = ui_.showWindow(host);
    auto chooser = std::make_shared<TDShowSysImagePicker>();
    chooser->showTDOnPickerViewControllerOnViewController(host.get(), [](auto&, auto*) {});
    ui_.advance(1);
    // Asserted because the next line dereferences it. The chooser is drawn in this shared window,
    // not in window_.
    ASSERT_NE(ui::AlertWindow::shared().window(), nullptr);
    EXPECT_TRUE(matches(*ui::AlertWindow::shared().window(), "camera_or_album_chooser"));
    // Answered only after the comparison, so the sheet is still up when drawn.
    lastSheet()->clickButton(2);
    ui_.advance(1);
}

}  // namespace
}  // namespace photos
