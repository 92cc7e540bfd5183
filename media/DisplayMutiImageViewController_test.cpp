/*
 * Drives the thumbnail preview, its filter screen and the big picture screen through a seeded
 * photo library and a simulated window. Most tests call `open`, act through the preview's public
 * methods instead of real touches, and then read the views or the answers collected by the
 * recording delegate. Calls to `ui_.advance` let presentations, pops and pending work finish
 * before the result is checked.
 */
#include "media/DisplayMutiImageViewController.h"

#include "media/FilterImageViewController.h"
#include "media/TDBigImageViewController.h"
#include "media/testing/MediaTest.h"

namespace photos {
namespace {

// Keeps a copy of every answer in order of arrival, so a test can check both how many were sent
// and what each contained.
class RecordingPreviewDelegate : public DisplayMutiImageViewControllerDelegate {
  public:
    std::vector<PickList> answers;
    void displayMutiImageViewController(DisplayMutiImageViewController&, const PickList& list) override {
        answers.push_back(list);
    }
};

class OlderPreviewTest : public testing::MediaTest {
  protected:
    // Needs at least one picture, since the first asset is used without a check. The first asset,
    // its picture and the info are set before the push, because `viewDidLoad` reads them. The
    // remaining assets are added after the clock has advanced, when the strip and pager exist.
    std::shared_ptr<DisplayMutiImageViewController> open(int pictures, foundation::Json info = {}) {
        seed(pictures);
        const auto assets = rootAlbum().assets;
        preview_ = std::make_shared<DisplayMutiImageViewController>(library_);
        preview_->setDelegate(&delegate_);
        preview_->setFirstImageAsset(assets[0]);
        preview_->setFirstImage(*library_->fullScreenImage(assets[0], 640));
        // The default argument is a null Json, in which case the preview keeps its own empty
        // object.
        if (!info.is_null()) preview_->setInfoDic(info);
        nav_ = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
        window_ = ui_.showWindow(nav_);
        nav_->pushViewController(preview_, false);
        ui_.advance(1);
        for (std::size_t i = 1; i < assets.size(); ++i) preview_->addImageToScrollViewALssets(assets[i]);
        return preview_;
    }
    // Leaves out the add button and anything that is not an image view. Sorting by tag gives
    // picture order whatever the order of the subviews.
    std::vector<ui::View*> thumbnails() {
        std::vector<ui::View*> out;
        for (const auto& v : preview_->selectScrollView()->subviews())
            if (v.get() != preview_->addButton() && dynamic_cast<ui::ImageView*>(v.get())) out.push_back(v.get());
        std::sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->tag() < b->tag(); });
        return out;
    }

    RecordingPreviewDelegate delegate_;
    std::shared_ptr<DisplayMutiImageViewController> preview_;
    std::shared_ptr<ui::NavigationController> nav_;
    std::shared_ptr<ui::Window> window_;
};

TEST_F(OlderPreviewTest, RemovingTheSecondOfThreeMovesTheRestAlong) {
    open(3);
    ASSERT_EQ(preview_->imageArray().size(), 3u);
    EXPECT_FALSE(preview_->hasOptionsButton());
    preview_->addImageToScrollViewALssets(rootAlbum().assets[1]);  // shown once
    EXPECT_EQ(preview_->imageArray().size(), 3u);
    // Picture 3 takes place 2: its thumbnail moves from x = 85 to 45, its tag becomes 2, and the
    // add button goes from 125 to 85.
    preview_->handleSingleFingerEvent(2);
    auto thumbs = thumbnails();
    ASSERT_EQ(thumbs.size(), 2u);
    EXPECT_EQ(thumbs[0]->frame().x(), 5);
    EXPECT_EQ(thumbs[0]->tag(), 1);
    EXPECT_EQ(thumbs[1]->frame().x(), 45);
    EXPECT_EQ(thumbs[1]->tag(), 2);
    EXPECT_EQ(preview_->addButton()->frame().x(), 85);
    EXPECT_NE(preview_->displayImageScrollview()->viewWithTag(1), nullptr);
    EXPECT_NE(preview_->displayImageScrollview()->viewWithTag(2), nullptr);
    EXPECT_EQ(preview_->displayImageScrollview()->viewWithTag(3), nullptr);
    EXPECT_EQ(preview_->getImageAssetsArray().size(), 2u);
    // Adding the third picture left the pager on page 3. That page is gone, so the offset was
    // pulled back to the second of two.
    EXPECT_EQ(preview_->title(), "2/2");
    preview_->handleSingleFingerEvent(2);
    EXPECT_TRUE(preview_->hasOptionsButton());  // one picture left
    preview_->sendImageAction();
    ASSERT_EQ(delegate_.answers.size(), 1u);
    EXPECT_EQ(delegate_.answers[0].images.size(), 1u);
    preview_->handleSingleFingerEvent(1);  // the only one: the screen closes
    ui_.advance(1);
    EXPECT_EQ(nav_->viewControllers().size(), 1u);
}

// The address has no picture behind it, so loading gives nothing and the method returns before
// either list grows. Equal sizes matter because removal uses one index for both lists.
TEST_F(OlderPreviewTest, AnAssetThatCannotBeReadIsNotRecorded) {
    open(1);
    media::PhotoAsset gone;
    gone.url = std::string(media::kAssetURLPrefix) + "missing.jpg";
    preview_->addImageToScrollViewALssets(gone);
    EXPECT_EQ(preview_->getImageAssetsArray().size(), preview_->imageArray().size());
    EXPECT_EQ(preview_->imageArray().size(), 1u);
}

TEST_F(OlderPreviewTest, TheOriginalSizeIsConfirmedWithItsSize) {
    // Checks both sides of the switch from K to M at 1024 * 1024 bytes. One byte less is 1023.999
    // K, which rounds to "1024.00 K".
    EXPECT_EQ(confirmationSizeText(1048575), "1024.00 K");
    EXPECT_EQ(confirmationSizeText(1048576), "1.00 M");
    open(1);
    EXPECT_TRUE(preview_->hasOptionsButton());
    // Stands in for choosing the first entry of the option sheet.
    preview_->optionChosen(0);
    ASSERT_NE(lastAlert(), nullptr);
    const auto size = rootAlbum().assets[0].size;
    EXPECT_EQ(lastAlert()->title(), "原图大小为" + confirmationSizeText(size) + ",确定要发送原图吗?");
    EXPECT_TRUE(preview_->hasPendingOriginal());
    // Index 1 is "是". Confirming must deliver the unchanged number of bytes and then clear the
    // pending original.
    lastAlert()->clickButton(1);
    ui_.advance(1);
    ASSERT_EQ(delegate_.answers.size(), 1u);
    ASSERT_TRUE(delegate_.answers[0].original);
    EXPECT_EQ(delegate_.answers[0].original->imageData.size(), size);
    EXPECT_FALSE(preview_->hasPendingOriginal());
}

TEST_F(OlderPreviewTest, AnAlbumCallerGetsNoOptionsButton) {
    open(1, foundation::Json{{"comeFrom", "KRAlbum"}});
    EXPECT_FALSE(preview_->hasOptionsButton());
}

TEST_F(OlderPreviewTest, TheFilterScreenShowsTheLastTappedFilterAndAppliesIt) {
    open(1);
    preview_->optionChosen(1);
    ui_.advance(1);
    auto filter = std::dynamic_pointer_cast<FilterImageViewController>(nav_->viewControllers().back());
    ASSERT_TRUE(filter);
    EXPECT_EQ(filter->filterScrollView()->subviews().size() >= 9, true);
    // With no filter chosen, the answer must share its pixels with the source, which shows that no
    // new picture was rendered.
    filter->toolViewSendImage();  // nothing tapped: the source itself
    ASSERT_EQ(delegate_.answers.size(), 1u);
    EXPECT_TRUE(delegate_.answers[0].images[0].sharesPixelsWith(filter->sourceImage()));
    // Two filters are tapped without advancing the clock between them, so the second choice is
    // made before the first is given time to finish. The later tap must decide what is shown.
    filter->filterClicked(1);
    filter->filterClicked(4);
    ui_.advance(1);
    EXPECT_EQ(filter->pendingRenders(), 0);
    const media::Image shown = filter->imageView()->image();
    // Equal red, green and blue at one sampled pixel stand for the grey result of filter 4.
    const std::uint32_t p = shown.pixel(shown.pixelWidth() / 2, shown.pixelHeight() / 3);
    EXPECT_EQ(media::redOf(p), media::greenOf(p));  // grey: filter 4 won
    EXPECT_EQ(media::greenOf(p), media::blueOf(p));
    filter->toolViewSendImage();
    ASSERT_EQ(delegate_.answers.size(), 2u);
    EXPECT_TRUE(delegate_.answers[1].images[0].sharesPixelsWith(shown));
}

// A null picture is how the filter screen reports going back, and only those calls are counted.
// For "IMInfoView" the delegate is told and the screen stays on the stack; with an empty origin
// the screen pops itself and the count stays at 1.
TEST_F(OlderPreviewTest, FilterBackGoesToTheDelegateOnlyForIMInfoView) {
    struct Delegate : FilterImageViewControllerDelegate {
        int backs = 0;
        void filterImageViewController(FilterImageViewController&, const media::Image* image) override {
            if (!image) ++backs;
        }
    };
    auto delegate = std::make_shared<Delegate>();
    auto filter = std::make_shared<FilterImageViewController>();
    filter->setSourceImage(media::samplePicture(40, 40, 1));
    filter->setDelegate(delegate);
    auto nav = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
    auto window = ui_.showWindow(nav);
    nav->pushViewController(filter, false);
    ui_.advance(1);
    filter->setComeFrom("IMInfoView");
    filter->toolViewBackAction();
    EXPECT_EQ(delegate->backs, 1);
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    filter->setComeFrom("");
    filter->toolViewBackAction();
    ui_.advance(1);
    EXPECT_EQ(delegate->backs, 1);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

// No picture is given to the screen, so the image found in the view has to be the placeholder. The
// expected frame leaves margins of 20 at the sides and 30 above and below on a 320 by 568 screen.
TEST_F(OlderPreviewTest, TheBigPictureShowsThePlaceholderAndClosesOnATap) {
    auto host = std::make_shared<ui::ViewController>();
    auto window = ui_.showWindow(host);
    auto big = std::make_shared<TDBigImageViewController>();
    host->presentViewController(big, false);
    ui_.advance(1);
    EXPECT_EQ(big->iconView()->frame(), (ui::Rect{20, 30, 280, 508}));
    EXPECT_FALSE(big->iconView()->image().isNull());
    big->backToView();
    ui_.advance(1);
    EXPECT_EQ(host->presentedViewController(), nullptr);
}

}  // namespace
}  // namespace photos
