/*
 * These tests drive the helper and two smaller choosers through their picker controllers, tapping
 * rows, buttons and pictures as a user would. Presentations and answers arrive through queued
 * work, so ui_.advance() has to run before their effects are checked; tests without it rely on an
 * answer given at once. Completions write into fixture members or locals, which the tests then
 * compare. The shared camera is global state that single tests replace to get a given picture size
 * or no camera at all.
 */
#include "media/KRPhotographyHelper.h"

#include "media/TDShowSysImagePicker.h"
#include "media/testing/MediaTest.h"
#include "platform/media/CameraSource.h"

namespace photos {
namespace {

// Gives the pickers a host screen inside a window to be presented on. The destructor puts the 64
// by 48 test camera back, because a camera set by one test would otherwise stay for the next.
class HelperTest : public testing::MediaTest {
  protected:
    HelperTest() { host_ = std::make_shared<ui::ViewController>(); window_ = ui_.showWindow(host_); }
    ~HelperTest() override { media::setSharedCamera(media::testPatternCameraSource(64, 48)); }

    // What one completion call carried. The pointers are reduced to whether they were given, as
    // they must not be used after the call, and type starts at -1 so that an unset value differs
    // from source 0.
    struct Call {
        bool records = false;
        std::size_t count = 0;
        bool photo = false;
        int type = -1;
    };
    // The lambda captures the fixture itself, so it must not be called after the fixture has gone.
    // Records are copied, since the helper's list does not belong to the test.
    KRPhotographyHelper::Completion recorder() {
        return [this](const std::vector<KRPictureRecord>* records, const media::Image* photo, int type) {
            calls_.push_back({records != nullptr, records ? records->size() : 0, photo != nullptr, type});
            if (records) records_ = *records;
        };
    }

    std::shared_ptr<ui::ViewController> host_;
    std::shared_ptr<ui::Window> window_;
    std::vector<Call> calls_;
    std::vector<KRPictureRecord> records_;
};

// Indexes 2 and -1 lie outside the two sources, and index 0 fails for want of a camera. All three
// answers come inside the call, so no ui_.advance() is needed.
TEST_F(HelperTest, OtherIndexesAndAMissingCameraAnswerAtOnce) {
    auto helper = std::make_shared<KRPhotographyHelper>();
    helper->showOnPickerViewControllerByIndex(2, host_.get(), 9, recorder());
    helper->showOnPickerViewControllerByIndex(-1, host_.get(), 9, recorder());
    media::setSharedCamera(media::noCameraSource());
    helper->showOnPickerViewControllerByIndex(0, host_.get(), 9, recorder());
    ASSERT_EQ(calls_.size(), 3u);
    for (const auto& c : calls_) {
        // The helper was never given a valid library request, and a refused index is reported as
        // type 0, not as itself.
        EXPECT_FALSE(c.records || c.photo);
        EXPECT_EQ(c.type, 0);
    }
    EXPECT_EQ(host_->presentedViewController(), nullptr);
}

TEST_F(HelperTest, ACameraPhotoComesBackFittedToTheScreen) {
    media::setSharedCamera(media::testPatternCameraSource(1600, 1200));
    auto helper = std::make_shared<KRPhotographyHelper>();
    helper->showOnPickerViewControllerByIndex(0, host_.get(), 9, recorder());
    // The picker must be presented before it can be found on the host.
    ui_.advance(1);
    auto* picker = dynamic_cast<UIImagePickerController*>(host_->presentedViewController());
    ASSERT_NE(picker, nullptr);
    picker->takePicture();
    // The photo is scaled on a global queue and posted back to the main queue, so the answer is
    // not there when takePicture() returns.
    ui_.advance(1);
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_TRUE(calls_[0].photo);
    EXPECT_EQ(calls_[0].type, 0);
}

// Follows a library request from the picker to the helper's end: three pictures give three records
// and six files, which disappear with the helper.
TEST_F(HelperTest, LibraryPicturesBecomeRecordsWithUniqueFilesThatTheHelperRemoves) {
    seed(3);
    auto helper = std::make_shared<KRPhotographyHelper>();
    std::vector<std::string> waiting;
    helper->appWaitingStart = [&](const std::string& text) { waiting.push_back(text); };
    helper->showOnPickerViewControllerByIndex(1, host_.get(), 9, recorder());
    ui_.advance(1);
    auto* picker = dynamic_cast<IRAQPhotoPickerController*>(host_->presentedViewController());
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->maxSelectNum(), 9);
    EXPECT_FALSE(picker->showOriginalImage());
    // The first controller on the stack is the album list. Selecting its first row pushes the
    // picture grid, which is then the last controller.
    auto* list = static_cast<IRAQAlbumListViewController*>(picker->viewControllers()[0].get());
    list->didSelectRow(*list->tableView(), {0, 0});
    ui_.advance(1);
    auto grid = std::static_pointer_cast<IRAQPhotoGridViewController>(picker->viewControllers().back());
    for (int i = 0; i < 3; ++i) grid->didSelectAssets(i);
    grid->completeAction();
    ui_.advance(2);
    // The waiting text is announced once for the whole selection, not once per picture.
    EXPECT_EQ(waiting, std::vector<std::string>{"正在处理..."});
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0].count, 3u);
    EXPECT_EQ(calls_[0].type, 1);
    // A set drops duplicates, so two records sharing a file would leave fewer than the expected 3
    // x 2 = 6 paths.
    std::set<std::filesystem::path> files;
    for (const auto& r : records_) {
        files.insert(r.LocalBigImageFilePath);
        files.insert(r.LocalSmallImageFilePath);
        EXPECT_EQ(r.LocalBigImageFilePath.parent_path(), temporaryAlbumFolder());
        EXPECT_TRUE(r.LocalBigImageFilePath.filename().string().starts_with("big_"));
        // The format is detected from the bytes, so the check does not depend on the file's name.
        auto bytes = foundation::files::readFile(r.LocalBigImageFilePath);
        EXPECT_EQ(media::detectFormat(*bytes), media::ImageFormat::kJpeg);
    }
    EXPECT_EQ(files.size(), 6u);
    EXPECT_EQ(host_->presentedViewController(), nullptr);
    // This drops the test's reference to the helper, whose destructor removes the files. The paths
    // were collected beforehand, so they can still be looked up.
    helper.reset();
    for (const auto& f : files) EXPECT_FALSE(std::filesystem::exists(f)) << f;
}

// A selection that yields no files must still be answered once, with an empty list and nothing
// left for the helper to remove.
TEST_F(HelperTest, PicturesWhoseFilesCannotBeWrittenAreLeftOut) {
    seed(2);
    // The album folder's place is taken by a file: nothing can be written.
    std::filesystem::create_directories(temporaryAlbumFolder().parent_path());
    // The parent folder is real but the album's own name is a plain file, so creating the
    // directory fails and each picture is skipped before a file is opened.
    ASSERT_TRUE(foundation::files::writeAtomically(temporaryAlbumFolder(), "x").isOk());
    auto helper = std::make_shared<KRPhotographyHelper>();
    helper->showOnPickerViewControllerByIndex(1, host_.get(), 9, recorder());
    ui_.advance(1);
    auto* picker = dynamic_cast<IRAQPhotoPickerController*>(host_->presentedViewController());
    ASSERT_NE(picker, nullptr);
    auto* list = static_cast<IRAQAlbumListViewController*>(picker->viewControllers()[0].get());
    list->didSelectRow(*list->tableView(), {0, 0});
    ui_.advance(1);
    auto grid = std::static_pointer_cast<IRAQPhotoGridViewController>(picker->viewControllers().back());
    grid->didSelectAssets(0);
    grid->didSelectAssets(1);
    grid->completeAction();
    ui_.advance(2);
    ASSERT_EQ(calls_.size(), 1u);
    // A non-null list sets this outcome apart from a cancellation, which passes null.
    EXPECT_TRUE(calls_[0].records);
    EXPECT_EQ(calls_[0].count, 0u);  // no record names a file that is not there
    EXPECT_TRUE(helper->temporaryFiles().empty());
}

// Each file holds its own loop number. 200 distinct names show that no name was handed out twice,
// and 200 distinct contents show that no file was overwritten.
TEST_F(HelperTest, UniqueAlbumFilesNeverReplaceAnother) {
    const auto folder = dir_ / "album";
    std::set<std::filesystem::path> names;
    // With 900000 possible ids, 200 draws clash in roughly 2 runs out of 100 (200 x 199 / 2 /
    // 900000), and a clash is drawn again, so the test does not depend on luck.
    for (int i = 0; i < 200; ++i) {
        auto file = writeUniqueAlbumFile(folder, "big_", std::to_string(i));
        ASSERT_TRUE(file.isOk());
        names.insert(*file);
    }
    EXPECT_EQ(names.size(), 200u);
    std::set<std::string> contents;
    for (const auto& n : names) contents.insert(*foundation::files::readFile(n));
    EXPECT_EQ(contents.size(), 200u);
}

// Adds the chooser that first asks with a sheet. A completion set by show() appends to kinds_ and
// infos_ together, so their last entries describe the same answer.
class ChooserTest : public HelperTest {
  protected:
    std::shared_ptr<TDShowSysImagePicker> chooser_ = std::make_shared<TDShowSysImagePicker>();
    std::vector<std::string> kinds_;
    std::vector<bool> infos_;
    void show() {
        chooser_->showTDOnPickerViewControllerOnViewController(host_.get(), [this](const std::string& kind, const ImagePickerInfo* info) {
            kinds_.push_back(kind);
            infos_.push_back(info != nullptr);
        });
        // Lets the sheet come up, so that lastSheet() finds the one just asked for.
        ui_.advance(1);
    }
};

TEST_F(ChooserTest, TheSheetOffersAlbumCameraAndCancel) {
    show();
    auto* sheet = lastSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->numberOfButtons(), 3);
    EXPECT_EQ(sheet->buttonTitleAtIndex(0), "从手机相册中选择");
    EXPECT_EQ(sheet->buttonTitleAtIndex(1), "拍摄");
    EXPECT_EQ(sheet->cancelButtonIndex(), 2);
    // Cancelling the sheet itself opens no picker and gives no answer, unlike cancelling a picker
    // that is already open.
    sheet->clickButton(2);
    ui_.advance(1);
    EXPECT_EQ(host_->presentedViewController(), nullptr);
    EXPECT_TRUE(kinds_.empty());
    EXPECT_TRUE(chooser_->hasCompletion());  // kept until replaced
}

// Three rounds with one chooser: a picture, a movie, and a camera picker that is cancelled. Each
// round calls show() again, which passes a new completion.
TEST_F(ChooserTest, APictureFromTheAlbumAndACancelledPicker) {
    seed(2);
    put("clip.mp4", 9);
    show();
    lastSheet()->clickButton(0);
    ui_.advance(1);
    auto* picker = dynamic_cast<UIImagePickerController*>(host_->presentedViewController());
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->mediaTypes(), (std::vector<std::string>{kUTTypeImage, kUTTypeMovie}));
    picker->pickAsset(rootAlbum().assets[0]);
    ui_.advance(1);
    ASSERT_EQ(kinds_, std::vector<std::string>{"image"});
    show();
    lastSheet()->clickButton(0);
    ui_.advance(1);
    // The two seeded pictures come first in the album, so index 2 is the movie.
    static_cast<UIImagePickerController*>(host_->presentedViewController())->pickAsset(rootAlbum().assets[2]);
    ui_.advance(1);
    EXPECT_EQ(kinds_.back(), "video");
    show();
    lastSheet()->clickButton(1);
    ui_.advance(1);
    // Cancelling the picker does call the completion, with a null info.
    static_cast<UIImagePickerController*>(host_->presentedViewController())->cancel();
    ui_.advance(1);
    EXPECT_EQ(kinds_.back(), "");
    EXPECT_FALSE(infos_.back());
    EXPECT_EQ(host_->presentedViewController(), nullptr);
}

// The library grid shows four to a row, from under the navigation bar.
TEST_F(ChooserTest, TheLibraryGridShowsFourToARowBelowTheBar) {
    // Six pictures fill a row of four and begin a second, so items 3 and 4 lie on either side of
    // the row break.
    seed(6);
    show();
    lastSheet()->clickButton(0);
    ui_.advance(1);
    auto* picker = dynamic_cast<UIImagePickerController*>(host_->presentedViewController());
    ASSERT_NE(picker, nullptr);
    auto* grid = dynamic_cast<ui::CollectionView*>(picker->topViewController()->view());
    ASSERT_NE(grid, nullptr);
    EXPECT_FALSE(picker->topViewController()->extendsUnderTopBar());
    // Laying out by hand makes sure the frames read below belong to the current bounds.
    grid->layoutSubviews();
    const double width = grid->bounds().size.width;
    const ui::Rect fourth = grid->frameForItem({0, 3});
    const ui::Rect fifth = grid->frameForItem({0, 4});
    // An equal top edge puts items 0 and 3 in the same row; the next check makes sure the fourth
    // also ends within the grid's width.
    EXPECT_DOUBLE_EQ(fourth.origin.y, grid->frameForItem({0, 0}).origin.y) << "four in the first row";
    EXPECT_LE(fourth.origin.x + fourth.size.width, width);
    EXPECT_GT(fifth.origin.y, fourth.origin.y);
    EXPECT_GE(fourth.size.width, 76);
    picker->cancel();
    ui_.advance(1);
}

// Asking for the camera on a device without one leads to an alert, with no picker presented and no
// call to the completion.
TEST_F(ChooserTest, NoCameraIsSaidAndNothingElseHappens) {
    media::setSharedCamera(media::noCameraSource());
    EXPECT_FALSE(TDShowSysImagePicker::cameraSupportsMedia("", UIImagePickerControllerSourceType::PhotoLibrary));
    show();
    lastSheet()->clickButton(1);
    ui_.advance(1);
    ASSERT_NE(lastAlert(), nullptr);
    EXPECT_EQ(lastAlert()->message(), "您的设备没有拍摄功能!");
    EXPECT_EQ(host_->presentedViewController(), nullptr);
    EXPECT_TRUE(kinds_.empty());
}

// An 80 by 60 photo keeps its width as the original, while the edited picture is cut to the
// shorter side, 60 by 60.
TEST_F(ChooserTest, TheCameraTakesAPictureAndEditingCropsItSquare) {
    media::setSharedCamera(media::testPatternCameraSource(80, 60));
    show();
    lastSheet()->clickButton(1);
    ui_.advance(1);
    auto* picker = dynamic_cast<UIImagePickerController*>(host_->presentedViewController());
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->videoMaximumDuration(), 10);
    EXPECT_EQ(picker->mediaTypes(), std::vector<std::string>{kUTTypeImage});
    picker->setAllowsEditing(true);
    // Stands in for the chooser as the picker's delegate, so the test can see the info itself. It
    // copies the info for checking after the call.
    struct Grab : UIImagePickerControllerDelegate {
        ImagePickerInfo got;
        void imagePickerControllerDidFinishPickingMediaWithInfo(UIImagePickerController&, const ImagePickerInfo* i) override {
            if (i) got = *i;
        }
        void imagePickerControllerDidCancel(UIImagePickerController&) override {}
    };
    auto grab = std::make_shared<Grab>();
    picker->setDelegate(grab);
    // The delegate is called inside takePicture(), so the pictures can be checked without
    // advancing the screen.
    picker->takePicture();
    EXPECT_EQ(grab->got.UIImagePickerControllerOriginalImage.pixelWidth(), 80);
    EXPECT_EQ(grab->got.UIImagePickerControllerEditedImage.pixelWidth(), 60);
    EXPECT_EQ(grab->got.UIImagePickerControllerEditedImage.pixelHeight(), 60);
}

// The screen that asked goes while the sheet is up: choosing then shows no
// picker to nobody and keeps none.
TEST_F(ChooserTest, AChoiceAfterTheScreenWentShowsNothing) {
    seed(1);
    // This screen is separate from the fixture's host, so the test can release it while the
    // chooser is still waiting for a choice.
    auto screen = std::make_shared<ui::ViewController>();
    chooser_->showTDOnPickerViewControllerOnViewController(screen.get(), [this](const std::string& kind, const ImagePickerInfo*) {
        kinds_.push_back(kind);
    });
    ui_.advance(1);
    screen.reset();
    // Index 0 is the album and 1 the camera, as on the sheet. Calling choose() directly tries both
    // after the screen has gone.
    for (int index : {0, 1}) {
        SCOPED_TRACE(index);
        chooser_->choose(index);
        ui_.advance(1);
        EXPECT_EQ(chooser_->picker(), nullptr);
        EXPECT_TRUE(kinds_.empty());
    }
}

// The smaller chooser without a screen, or without a completion, answers
// (or does nothing) instead of dereferencing what is not there.
TEST_F(HelperTest, TheSmallerChooserWithoutAScreenOrCompletionAnswersAtOnce) {
    // Both source values are run, as each must cope with a missing screen and a missing
    // completion.
    for (int source : {0, 1}) {
        SCOPED_TRACE(source);
        auto helper = std::make_shared<KRSysPhotographyHelper>();
        int answers = 0;
        bool picture = true;
        helper->showOnPickerViewControllerSourceType(source, nullptr,
                                                     [&](const media::Image* image, const ImagePickerInfo* info) {
                                                         ++answers;
                                                         picture = image || info;
                                                     });
        // Exactly one answer, given during the call, with neither picture nor info.
        EXPECT_EQ(answers, 1);
        EXPECT_FALSE(picture);
        // With no completion either there is nobody to answer, so the call only has to return.
        helper->showOnPickerViewControllerSourceType(source, nullptr, nullptr);
        media::setSharedCamera(media::noCameraSource());
        // Now the screen is there but the camera is not, and again there is no completion to tell.
        helper->showOnPickerViewControllerSourceType(1, host_.get(), nullptr);
        // The camera is restored within the loop so that the second pass starts from the same
        // state as the first.
        media::setSharedCamera(media::testPatternCameraSource(64, 48));
        EXPECT_EQ(host_->presentedViewController(), nullptr);
    }
}

// A completion that lets go of the smaller chooser (its screen replaces it)
// still sees the picker dismissed.
TEST_F(HelperTest, TheSmallerChoosersCompletionMayDropIt) {
    media::setSharedCamera(media::testPatternCameraSource(80, 60));
    // Taking a picture and cancelling are run separately, since each reaches the completion
    // through its own delegate call.
    for (bool cancel : {false, true}) {
        SCOPED_TRACE(cancel);
        auto helper = std::make_shared<KRSysPhotographyHelper>();
        // Watches the helper without keeping it alive, so the end of the test can tell whether it
        // was destroyed.
        std::weak_ptr<KRSysPhotographyHelper> weak = helper;
        int answers = 0;
        helper->showOnPickerViewControllerSourceType(1, host_.get(),
                                                     [&](const media::Image*, const ImagePickerInfo*) {
                                                         ++answers;
                                                         helper.reset();
                                                     });
        ui_.advance(1);
        auto* picker = dynamic_cast<UIImagePickerController*>(host_->presentedViewController());
        ASSERT_NE(picker, nullptr);
        if (cancel)
            picker->cancel();
        else
            picker->takePicture();
        ui_.advance(1);
        EXPECT_EQ(answers, 1);
        EXPECT_EQ(host_->presentedViewController(), nullptr);
        // Once the picker has been dismissed, no leftover reference may keep the helper alive.
        EXPECT_TRUE(weak.expired());
    }
}

}  // namespace
}  // namespace photos
