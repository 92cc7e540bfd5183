/*
 * Runs the picker in a test window, on photo files that each test puts into a temporary library.
 * The usual path is openPicker, which shows the picker, taps an album row and returns the grid;
 * the tests then call the handlers a user's taps would reach. Results are collected in order, so a
 * test can check both what was answered and how often. Transitions and delayed blocks move on with
 * ui_.advance, so it must be called before looking at what they lead to.
 */
#include "media/IRAQPhotoPickerController.h"

#include "media/DisplayMutiImage2ViewController.h"
#include "media/testing/MediaTest.h"
#include "platform/foundation/LocalizedStrings.h"

namespace photos {
namespace {

// Files must be seeded before openPicker, as the album row it taps has to exist by then.
class PickerTest : public testing::MediaTest {
  protected:
    // A picker made as the chat screen makes it, shown, with `album` open.
    std::shared_ptr<IRAQPhotoGridViewController> openPicker(int limit, bool original, int album = 0) {
        picker_ = IRAQPhotoPickerController::initWithNewAssetsLibrary(
            library_, [this](const IRAQPickerResult& r) { results_.push_back(r); });
        // Both settings go in before the album is opened, because the grid and the preview copy
        // them when they are made.
        picker_->setMaxSelectNum(limit);
        picker_->setShowOriginalImage(original);
        window_ = ui_.showWindow(picker_);
        // Lets the album list settle before its row is tapped; the second advance does the same
        // for the grid's push.
        ui_.advance(1);
        auto* list = static_cast<IRAQAlbumListViewController*>(picker_->viewControllers()[0].get());
        list->didSelectRow(*list->tableView(), {0, album});
        ui_.advance(1);
        // The cast is unchecked and relies on the row tap having pushed a grid on top of the list.
        return std::static_pointer_cast<IRAQPhotoGridViewController>(picker_->viewControllers().back());
    }
    // Null when another kind of screen is on top, so callers assert it before use.
    std::shared_ptr<DisplayMutiImage2ViewController> topPreview() {
        return std::dynamic_pointer_cast<DisplayMutiImage2ViewController>(picker_->viewControllers().back());
    }

    std::shared_ptr<IRAQPhotoPickerController> picker_;
    std::shared_ptr<ui::Window> window_;
    std::vector<IRAQPickerResult> results_;
};

// Before the swap the order is Pictures, B, C, D; exchanging the first and the last gives D, B, C,
// Pictures. Album D holds one photo and one video, which makes its count 2 while its grid shows 1.
TEST_F(PickerTest, AlbumsAreListedWithTheirCountsFirstAndLastSwapped) {
    seed(2);
    put("B/b.jpg", 10);
    put("C/c.jpg", 11);
    put("D/d.jpg", 12);
    put("D/clip.mp4", 13);
    IRAQAlbumListViewController list(library_);
    const auto& groups = list.assetGroups();
    ASSERT_EQ(groups.size(), 4u);
    EXPECT_EQ(groups[0].name, "D");
    EXPECT_EQ(groups[1].name, "B");
    EXPECT_EQ(groups[2].name, "C");
    EXPECT_EQ(groups[3].name, "Pictures");
    ui_.showWindow(std::make_shared<ui::NavigationController>());
    (void)list.view();
    auto cell = std::static_pointer_cast<IRAQAlbumCell>(list.cellForRow(*list.tableView(), {0, 0}));
    EXPECT_EQ(cell->numberLabel()->text(), "(2)");  // the video counts here
    IRAQPhotoGridViewController grid(groups[0], library_);
    EXPECT_EQ(grid.assets().size(), 1u);             // but is not shown
}

TEST_F(PickerTest, AMissingLibraryAnswersOnlyThroughTheListCallback) {
    // The folder goes before the picker is made, so listing the albums fails. The first picker
    // gets the error once through its list block; the second has just the result block, which must
    // stay untouched.
    std::filesystem::remove_all(root_);
    std::vector<std::string> errors;
    auto picker = IRAQPhotoPickerController::initWithAssetsLibrary(
        library_, [&](const PickList&, const foundation::Status* error) {
            if (error) errors.push_back(error->message());
        });
    auto window = ui_.showWindow(picker);
    ui_.advance(1);
    EXPECT_EQ(errors, std::vector<std::string>{std::string(media::kAccessRefused)});
    bool answered = false;
    auto silent = IRAQPhotoPickerController::initWithNewAssetsLibrary(library_, [&](auto&) { answered = true; });
    window = ui_.showWindow(silent);
    ui_.advance(1);
    EXPECT_FALSE(answered);
}

// Twelve photos and a limit of 9: taps 0 to 8 are taken, and the tenth, on photo 9, brings the
// alert and leaves the count at 9. A second tap on photo 0 takes it out again, giving 8, and tag
// 99 lies past the last photo, 11.
TEST_F(PickerTest, TheGridKeepsItsLimitAndShowsTheCount) {
    seed(12);
    auto grid = openPicker(9, true);
    ASSERT_EQ(grid->assets().size(), 12u);
    auto* badge = grid->toolBarView()->viewWithTag(kGridBadgeTag);
    ASSERT_NE(badge, nullptr);
    // With nothing chosen the badge is hidden and both buttons are off; the first choice has to
    // turn this around.
    EXPECT_TRUE(badge->isHidden());
    EXPECT_FALSE(grid->completeBtn()->isEnabled());
    EXPECT_FALSE(grid->preViewBtn()->isEnabled());
    for (int i = 0; i < 10; ++i) grid->didSelectAssets(i);
    EXPECT_EQ(grid->selectAssetsInfo()->size(), 9u);
    ASSERT_NE(lastAlert(), nullptr);
    EXPECT_EQ(lastAlert()->title(), "温馨提示");
    EXPECT_EQ(lastAlert()->message(), "你最多只能选择9张照片");
    EXPECT_FALSE(badge->isHidden());
    EXPECT_EQ(static_cast<ui::Label*>(badge->viewWithTag(kGridBadgeLabelTag))->text(), "9");
    EXPECT_TRUE(grid->completeBtn()->isEnabled());
    grid->didSelectAssets(0);  // deselect
    EXPECT_EQ(grid->selectAssetsInfo()->size(), 8u);
    grid->didSelectAssets(99);  // outside the list: nothing
    EXPECT_EQ(grid->selectAssetsInfo()->size(), 8u);
}

TEST_F(PickerTest, ALongAlbumOpensAtItsLastPhotoAShortOneAtTheTop) {
    struct Case {
        int photos;
        bool atBottom;
    } cases[] = {{30, true}, {22, false}};
    // 30 photos open scrolled to the end, 22 stay at offset 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.photos);
        // The folder is emptied for each case, so that the second album has exactly 22 photos and
        // none left from the first.
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
        seed(c.photos);
        auto grid = openPicker(9, false);
        auto* view = grid->gridView();
        // Items count from 0, so the last of 30 photos is item 29.
        const ui::Rect last = view->frameForItem({0, c.photos - 1});
        EXPECT_EQ(view->contentOffset().y > 0, c.atBottom);
        // The last photo's bottom edge on the view's bottom edge.
        if (c.atBottom) EXPECT_NEAR(view->contentOffset().y, last.y() + last.height() - view->bounds().height(), 0.5);
        EXPECT_TRUE(grid->canScrollGridView());
    }
}

// The cancel comes while the picker slides in, so the answer has to wait. The empty list right
// after the call shows the waiting, and the single result after the advance shows that the
// repeated looking runs the block once.
TEST_F(PickerTest, ACancelDuringTheSlideInAnswersOnceThePickerIsUp) {
    seed(1);
    auto host = std::make_shared<ui::ViewController>();
    window_ = ui_.showWindow(host);
    picker_ = IRAQPhotoPickerController::initWithNewAssetsLibrary(
        library_, [this](const IRAQPickerResult& r) { results_.push_back(r); });
    // Animated on purpose: without a transition the answer would come at once and the test would
    // show nothing.
    host->presentViewController(picker_, true);
    ASSERT_TRUE(picker_->isBeingPresented());
    picker_->handleCancel();
    EXPECT_TRUE(results_.empty());
    ui_.advance(1);
    ASSERT_EQ(results_.size(), 1u);
    EXPECT_EQ(results_[0].ActionType, "cancel");
    EXPECT_EQ(host->presentedViewController(), picker_.get());  // the receiver dismisses it
}

// The bar buttons speak the app's language, as the rest of the screen does.
TEST_F(PickerTest, TheBarButtonsTakeTheAppsTexts) {
    // Loaded before the picker is made, because a button takes its title once, when it is created.
    // The table belongs to a shared object that outlasts this test, so an empty one replaces it at
    // the end.
    ASSERT_TRUE(foundation::LocalizedStrings::shared()
                    .loadTable("zh", std::filesystem::path(APP_SOURCE_DIR) / "shell/resources/strings/zh.json")
                    .isOk());
    seed(1);
    openPicker(9, false);
    EXPECT_EQ(picker_->cancelItem()->title(), "取消");
    EXPECT_EQ(picker_->doneItem()->title(), "完成");
    (void)foundation::LocalizedStrings::shared().loadTableFromJson("zh", "{}");
}

// Covers both kinds of result from one picker. The send says "NO" even though the picker offers
// originals, since that choice is made in the preview.
TEST_F(PickerTest, SendAndCancelGiveTheirResults) {
    seed(5);
    auto grid = openPicker(9, true);
    grid->didSelectAssets(1);
    grid->didSelectAssets(3);
    grid->completeBtn()->sendActions(ui::ControlEvent::TouchUpInside);
    ASSERT_EQ(results_.size(), 1u);
    EXPECT_EQ(results_[0].ActionType, "select");
    EXPECT_EQ(results_[0].isOriginal, "NO");
    // Compares the pointers, not the contents: the receiver holds the very dictionary the grid
    // goes on using.
    EXPECT_EQ(results_[0].assets, grid->selectAssetsInfo());  // the grid's own dictionary
    EXPECT_EQ(results_[0].assets->size(), 2u);

    // Even after two photos were chosen and sent, a cancel carries a fresh empty dictionary.
    picker_->popViewController(false);
    ui_.advance(1);
    picker_->handleCancel();
    ASSERT_EQ(results_.size(), 2u);
    EXPECT_EQ(results_[1].ActionType, "cancel");
    EXPECT_EQ(results_[1].isOriginal, "NO");
    EXPECT_TRUE(results_[1].assets->empty());
}

// Three photos are chosen, photo 1 is opened and deselected there, and the grid's dictionary falls
// from 3 to 2. This shows the way back from the preview through the grid.
TEST_F(PickerTest, ThePreviewChangesTheGridsSelectionAndSendsTheOriginalToggle) {
    seed(5);
    auto grid = openPicker(9, true);
    for (int i : {0, 1, 2}) grid->didSelectAssets(i);
    grid->didSelectItem(*grid->gridView(), {0, 1});
    ui_.advance(1);
    auto preview = topPreview();
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->curImageTag(), 1);
    preview->didSelectImageBtnAction();  // deselects photo 1
    EXPECT_EQ(grid->selectAssetsInfo()->size(), 2u);
    EXPECT_EQ(preview->didSelectImageNumLabel()->text(), "2");
    // Sending doesn't close the preview, so it can be repeated. The toggle goes off, on, off
    // between the three sends, which gives "NO", "YES", "NO".
    preview->sendImageAction();
    preview->handleOriginalMainViewTap();
    preview->sendImageAction();
    preview->handleOriginalMainViewTap();
    preview->sendImageAction();
    ASSERT_EQ(results_.size(), 3u);
    EXPECT_EQ(results_[0].isOriginal, "NO");
    EXPECT_EQ(results_[1].isOriginal, "YES");
    EXPECT_EQ(results_[2].isOriginal, "NO");
    // The photo deselected in the preview is missing from what is sent: 3 chosen less 1 leaves 2.
    EXPECT_EQ(results_[1].assets->size(), 2u);
}

// A limit of 0 becomes 9 in the grid, and the preview must get that 9. With the raw 0 the first
// selection could already be over the limit and bring an alert.
TEST_F(PickerTest, APickerWithoutALimitLetsThePreviewSelectAsTheGridDoes) {
    seed(3);
    auto grid = openPicker(0, false);
    EXPECT_EQ(grid->maxSelectNum(), 9);
    grid->didSelectItem(*grid->gridView(), {0, 0});
    ui_.advance(1);
    auto preview = topPreview();
    ASSERT_TRUE(preview);
    preview->didSelectImageBtnAction();
    EXPECT_EQ(lastAlert(), nullptr);
    EXPECT_EQ(grid->selectAssetsInfo()->size(), 1u);
    // This picker was opened without the original option, so the preview hides its toggle.
    EXPECT_TRUE(preview->originalMainView()->isHidden());
}

// The preview holds pictures for the current page and two on each side. At page 0 nothing lies to
// the left, so that is 0, 1, 2; at page 5 it is 3 to 7, and the pictures of earlier pages have
// been dropped.
TEST_F(PickerTest, ThePreviewKeepsFivePagesOfPicturesAndNamesTheOriginalsSize) {
    seed(10);
    auto grid = openPicker(9, true);
    grid->didSelectItem(*grid->gridView(), {0, 0});
    ui_.advance(1);
    auto preview = topPreview();
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->showImageTagArray(), (std::vector<int>{0, 1, 2}));
    // Goes page by page, with an advance for each, so that the pages passed on the way load and
    // then have to let go of their pictures.
    for (int page = 1; page <= 5; ++page) {
        preview->showPage(page);
        ui_.advance(1);
    }
    // A page whose view doesn't exist counts as having no picture, just like one whose image is
    // null.
    auto hasPicture = [&](int page) {
        auto* view = preview->pageAt(page);
        return view && !static_cast<ui::ImageView*>(view->viewWithTag(kPageImageTag))->image().isNull();
    };
    for (int page = 0; page < 10; ++page) {
        EXPECT_EQ(hasPicture(page), page >= 3 && page <= 7) << page;
    }
    // 2097152 bytes are 2 times 1024 times 1024, hence 2.0M; 512000 divided by 1024 is 500, hence
    // 500K.
    EXPECT_EQ(originalSizeText(2097152), "原图(2.0M)");
    EXPECT_EQ(originalSizeText(512000), "原图(500K)");
    // The label names no size until the toggle is on; then it shows the size of the photo on the
    // current page, here photo 5.
    EXPECT_EQ(preview->originalLabel()->text(), "原图");
    preview->handleOriginalMainViewTap();
    const auto size = library_->assetForURL(grid->assets()[5].url)->size;
    EXPECT_EQ(preview->originalLabel()->text(), originalSizeText(size));
}

}  // namespace
}  // namespace photos
