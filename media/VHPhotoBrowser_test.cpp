/*
 * Drives the browser through a whole screen: a host in a window, thumbnails on it, and a picture
 * cache whose network is answered by hand. The fixture installs that cache as the shared one
 * before each test and takes it out afterwards. A test opens the browser over the host, moves the
 * pager or taps controls, lets the test clock run with ui_.advance(), and then looks at the pages,
 * the bar and the photo list. The list passed in is the same object the browser works on, so
 * replaced records can be checked from outside.
 */
#include "media/VHPhotoBrowser.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "media/testing/DrawingTest.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/ImageDownloadCache.h"
#include "platform/ui/ViewController.h"

namespace photos {
namespace {

// The network under the picture cache, answered by the test.
class ManualFetcher : public media::ImageFetcher {
  public:
    // A request stays open until a test calls done, or until it is withdrawn. The flag is atomic
    // because the test polls it while the withdrawal may come from another thread.
    struct Call {
        std::string url;
        Progress progress;
        Done done;
        std::atomic<bool> cancelled{false};
    };
    // Called from the cache's worker threads, hence the lock around the list. The returned
    // function withdraws the request: it raises the flag first and then reports an error through
    // done, so the cache still gets its answer.
    std::function<void()> fetch(const std::string& url, Progress progress, Done done) override {
        std::lock_guard lock(mutex_);
        auto made = std::make_shared<Call>();
        made->url = url;
        made->progress = progress;
        made->done = done;
        calls_.push_back(std::move(made));
        auto call = calls_.back();
        return [call] {
            call->cancelled = true;
            call->done(foundation::Status::error("cancelled"));
        };
    }
    // Searches from the newest request back, so when an address was asked for more than once the
    // latest one is answered.
    std::shared_ptr<Call> callFor(const std::string& url) {
        std::lock_guard lock(mutex_);
        for (auto it = calls_.rbegin(); it != calls_.rend(); ++it)
            if ((*it)->url == url) return *it;
        return nullptr;
    }
    std::vector<std::string> urls() {
        std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        for (const auto& c : calls_) out.push_back(c->url);
        return out;
    }

  private:
    std::mutex mutex_;
    std::vector<std::shared_ptr<Call>> calls_;
};

class BrowserTest : public testing::DrawingTest {
  protected:
    // fetcher_ is initialised where it is declared, so it is ready by the time this body hands it
    // to the cache. With a single attempt, one error from the fetcher is already the final
    // failure.
    BrowserTest() {
        media::ImageDownloadCache::Options options;
        options.maxAttempts = 1;
        media::ImageDownloadCache::setShared(
            std::make_shared<media::ImageDownloadCache>(options, fetcher_));
        host_ = std::make_shared<ui::ViewController>();
        window_ = ui_.showWindow(host_);
    }
    // The shared cache outlives the fixture unless it is taken out, and the next test would then
    // meet this test's fetcher.
    ~BrowserTest() override { media::ImageDownloadCache::setShared(nullptr); }

    // `count` photos by address, each with a thumbnail on the host's screen.
    VHPhotoList remotePhotos(int count) {
        auto list = std::make_shared<std::vector<VHPhotoPtr>>();
        for (int i = 0; i < count; ++i) {
            auto thumb = std::make_shared<ui::ImageView>(ui::Rect{10.0 + 70 * i, 400, 60, 60});
            thumb->setImage(testing::solidPicture(60, 60, 1, 0xff808080));
            host_->view()->addSubview(thumb);
            auto photo = std::make_shared<VHPhoto>();
            photo->url = "http://pictures.test/p" + std::to_string(i) + ".jpg";
            // Must follow setImage() above, since the placeholder is taken from the thumbnail at
            // this moment. The photo's own image stays null, so its page has to load the address.
            photo->setSrcImageView(thumb);
            list->push_back(photo);
        }
        return list;
    }
    // Makes the setter calls in the order the browser asks for, ending with show(). The fixture
    // keeps its own pointer, so a test can still question the browser after it has left the host.
    // The handler records each value it is given, which lets tests check both how often and with
    // what it was called.
    std::shared_ptr<VHPhotoBrowser> open(VHPhotoList photos, unsigned index, bool edit = false) {
        browser_ = std::make_shared<VHPhotoBrowser>();
        browser_->setNeedUserEdit(edit);
        browser_->setCurrentPhotoIndex(index);
        browser_->setPhotos(std::move(photos));
        browser_->setHandleHiddenVHPhotoBrowserEvent([this](bool hidden) { closeCalls_.push_back(hidden); });
        browser_->show();
        return browser_;
    }
    // Plays a download in two steps: half the bytes, with the main queue run so the progress gets
    // through, and then the finished picture as PNG data. A failed ASSERT leaves just this helper,
    // and the calling test goes on.
    void answer(const std::string& url, const ui::Image& picture) {
        auto call = fetcher_->callFor(url);
        ASSERT_TRUE(call) << url;
        call->progress(50, 100);
        ui_.runMain();
        call->done(*media::pngRepresentation(picture));
        ui_.advance(0.1);
    }
    // A view has a window only while it is in a window's tree, so this turns false once leave()
    // has removed it.
    bool onScreen() const { return browser_->view()->window() != nullptr; }

    std::shared_ptr<ManualFetcher> fetcher_ = std::make_shared<ManualFetcher>();
    std::shared_ptr<ui::ViewController> host_;
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<VHPhotoBrowser> browser_;
    std::vector<bool> closeCalls_;
};

TEST_F(BrowserTest, OpensAtItsIndexWithOnlyThatPageAndPrefetchesTheNeighbours) {
    open(remotePhotos(5), 2);
    ASSERT_NE(browser_->pageAt(2), nullptr);
    // The zoom up starts on the thumbnail (150, 400 on screen; the page
    // starts 64 points down).
    const ui::Rect start = browser_->pageAt(2)->imageView()->presentation().frame();
    EXPECT_NEAR(start.x(), 150, 0.5);
    EXPECT_NEAR(start.y(), 336, 0.5);
    EXPECT_NEAR(start.width(), 60, 0.5);
    ui_.advance(0.5);
    EXPECT_TRUE(onScreen());
    // Photo 2 sits two page widths in, at 640. The bounds then run from 640 to 960, which touches
    // that one page and no other.
    EXPECT_EQ(browser_->pager()->contentOffset().x, 2 * 320);
    EXPECT_EQ(browser_->visiblePageCount(), 1u);
    ASSERT_NE(browser_->pageAt(2), nullptr);
    // The requests are made on other threads and may arrive in any order, so each address is
    // looked up rather than compared by position.
    const auto urls = fetcher_->urls();
    for (int i : {1, 2, 3}) {
        EXPECT_NE(std::find(urls.begin(), urls.end(), "http://pictures.test/p" + std::to_string(i) + ".jpg"),
                  urls.end()) << i;
    }
    EXPECT_EQ(browser_->toolbar()->indexLabel()->text(), "3 / 5");
    // setPhotos() raised this flag for the photo opened at; it is down again once the opening zoom
    // has been shown.
    EXPECT_FALSE(browser_->photos()->at(2)->firstShow);
}

TEST_F(BrowserTest, PagingKeepsTheVisibleRangeAndAtMostTwoPagesForReuse) {
    open(remotePhotos(5), 0);
    ui_.advance(0.5);
    EXPECT_EQ(browser_->toolbar()->indexLabel()->text(), "1 / 5");
    for (int page : {1, 2, 3, 4}) {
        // The delegate call runs inside setContentOffset(), so the index and the pages can be
        // checked without advancing the clock.
        browser_->pager()->setContentOffset({320.0 * page, 0});
        EXPECT_EQ(browser_->currentPhotoIndex(), unsigned(page));
        EXPECT_EQ(browser_->visiblePageCount(), 1u);
        EXPECT_LE(browser_->reusablePageCount(), 2u);
    }
    EXPECT_EQ(browser_->toolbar()->indexLabel()->text(), "5 / 5");
    // The offset is 1060: 1060 / 320 gives page 3 and 1379 / 320 gives page 4.
    browser_->pager()->setContentOffset({320.0 * 3 + 100, 0});  // between two pages: both shown
    EXPECT_EQ(browser_->visiblePageCount(), 2u);
    EXPECT_NE(browser_->pageAt(3), nullptr);
    EXPECT_NE(browser_->pageAt(4), nullptr);
}

TEST_F(BrowserTest, ASinglePhotoIsTitledAndHasNoIndexLabel) {
    open(remotePhotos(1), 0);
    ui_.advance(0.5);
    // Runs any pending layout first, so the bar's controls are in place when they are looked up.
    browser_->toolbar()->layoutIfNeeded();
    ASSERT_NE(browser_->toolbar()->titleLabel(), nullptr);
    EXPECT_EQ(browser_->toolbar()->titleLabel()->text(), "图片预览");
    EXPECT_EQ(browser_->toolbar()->indexLabel(), nullptr);
    EXPECT_EQ(browser_->toolbar()->editButton(), nullptr);
}

TEST_F(BrowserTest, ARemotePictureShowsTheRingWhileLoadingThenThePicture) {
    open(remotePhotos(3), 0);
    ui_.advance(0.5);
    VHPhotoView* page = browser_->pageAt(0);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->loadingView()->isShowingProgress());
    // The page cannot be scrolled while its picture is missing; the same check turns true after
    // the answer below.
    EXPECT_FALSE(page->isScrollEnabled());
    const ui::Image picture = testing::solidPicture(200, 100, 1, 0xff2060a0);
    answer("http://pictures.test/p0.jpg", picture);
    EXPECT_EQ(page->loadingView()->superview(), nullptr);
    EXPECT_TRUE(page->isScrollEnabled());
    // The loaded picture is stored in the shared record, which is where EditThisImage() looks
    // first.
    EXPECT_EQ(browser_->photos()->at(0)->image.pixelWidth(), 200);
    // The picture fills the page's width; a small one starts at 0.8.
    EXPECT_DOUBLE_EQ(page->zoomScale(), 0.8);
    EXPECT_DOUBLE_EQ(page->imageView()->frame().width(), 320);
    // The 200 by 100 picture is stretched by 320 / 200 = 1.6, which makes it 160 high.
    EXPECT_DOUBLE_EQ(page->imageView()->frame().height(), 160);
}

// A picture the opener already holds, with no address and no thumbnail
// (a downloaded attachment), zooms up from the middle and shows.
TEST_F(BrowserTest, APictureHeldWithoutAddressOrThumbnailShows) {
    auto photo = std::make_shared<VHPhoto>();
    photo->image = testing::solidPicture(200, 100, 1, 0xff2060a0);
    photo->imagePath = "/documents/notice/map.jpg";
    open(std::make_shared<std::vector<VHPhotoPtr>>(std::vector<VHPhotoPtr>{photo}), 0);
    ui_.advance(0.5);
    VHPhotoView* page = browser_->pageAt(0);
    ASSERT_NE(page, nullptr);
    // The opening zoom has to finish even without a thumbnail to start from, and finishing it
    // takes the flag down.
    EXPECT_FALSE(photo->firstShow);
    ASSERT_FALSE(page->imageView()->image().isNull());
    EXPECT_EQ(page->imageView()->image().pixelWidth(), 200);
    EXPECT_EQ(page->loadingView()->superview(), nullptr);
    EXPECT_TRUE(page->isScrollEnabled());
    EXPECT_DOUBLE_EQ(page->imageView()->frame().width(), 320);
    EXPECT_DOUBLE_EQ(page->imageView()->frame().height(), 160);
    // With one photo there are no neighbours to prefetch, and this one has no address, so the
    // network stays untouched.
    EXPECT_TRUE(fetcher_->urls().empty());
}

TEST_F(BrowserTest, AFailedLoadShowsTheFailureStateAndNoRing) {
    open(remotePhotos(2), 0);
    ui_.advance(0.5);
    VHPhotoView* page = browser_->pageAt(0);
    auto call = fetcher_->callFor("http://pictures.test/p0.jpg");
    ASSERT_TRUE(call);
    // The cache makes one attempt here, so this error goes straight to the page.
    call->done(foundation::Status::error("404"));
    ui_.advance(0.1);
    EXPECT_TRUE(page->loadingView()->isShowingFailure());
    EXPECT_FALSE(page->loadingView()->isShowingProgress());
    EXPECT_EQ(page->loadingView()->failureLabel()->text(), "");
    EXPECT_FALSE(page->isScrollEnabled());
}

TEST_F(BrowserTest, APageThatGoesWithdrawsItsDownload) {
    open(remotePhotos(4), 0);
    ui_.advance(0.5);
    // The cache starts a download on a worker thread: wait until page 0's is
    // under way, and after the page goes until the withdrawal reached it.
    const auto until = [](const std::function<bool()>& done) {
        // Waits in real time, since the worker threads do not follow the test clock: up to 5000
        // naps of 1 ms, about five seconds, before giving up.
        for (int i = 0; i < 5000 && !done(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return done();
    };
    std::shared_ptr<ManualFetcher::Call> call;
    // The request is kept in call because showing page 1 below prefetches photo 0 again, and a
    // later callFor() could find that newer request instead of the page's own.
    ASSERT_TRUE(until([&] { return (call = fetcher_->callFor("http://pictures.test/p0.jpg")) != nullptr; }));
    // showPhotos() puts the page into the reuse list and takes it out again for photo 3 in the
    // same call. Its new photo is what makes it give up photo 0's download.
    browser_->pager()->setContentOffset({320.0 * 3, 0});  // page 0 leaves for reuse
    browser_->pager()->setContentOffset({320.0 * 2, 0});  // page 0 is reused for 2
    browser_->pager()->setContentOffset({320.0 * 1, 0});
    EXPECT_TRUE(until([&] { return call->cancelled.load(); }));
}

TEST_F(BrowserTest, ASingleTapClosesOntoTheThumbnailAndADoubleTapInBetweenKeepsItOpen) {
    auto photos = remotePhotos(2);
    // The picture is given in advance, so the page has nothing to load and can be tapped and
    // zoomed right away.
    photos->at(0)->image = testing::solidPicture(200, 300, 1, 0xff2060a0);
    open(photos, 0);
    ui_.advance(0.5);
    VHPhotoView* page = browser_->pageAt(0);
    ASSERT_NE(page, nullptr);

    // A single tap acts after a delay, to leave room for a second one. The double tap that follows
    // within it calls the close off and zooms in instead; another double tap zooms back out.
    page->handleSingleTap();
    page->handleDoubleTap(page->imageView()->bounds().center());
    ui_.advance(1);
    EXPECT_TRUE(onScreen());
    EXPECT_TRUE(closeCalls_.empty()) << "nobody hears of a close that did not happen";
    EXPECT_GT(page->zoomScale(), page->minimumZoomScale());
    page->handleDoubleTap(page->imageView()->bounds().center());
    EXPECT_DOUBLE_EQ(page->zoomScale(), page->minimumZoomScale());

    page->handleSingleTap();
    // A tenth of a second is still inside the delay, so the opener has heard nothing yet.
    ui_.advance(0.1);
    EXPECT_TRUE(closeCalls_.empty());
    ui_.advance(1);
    EXPECT_EQ(closeCalls_, std::vector<bool>{false});
    EXPECT_FALSE(onScreen());
    EXPECT_TRUE(photos->at(0)->srcImageView()->image().sharesPixelsWith(photos->at(0)->placeholder()))
        << "the thumbnail shows its picture again";
}

TEST_F(BrowserTest, BackClosesAtOnce) {
    open(remotePhotos(2), 1);
    ui_.advance(0.5);
    browser_->toolbar()->layoutIfNeeded();
    ui::testing::tap(*browser_->toolbar()->backBtn());
    ui_.advance(0.5);
    // Exactly one call, with false, just as after a closing tap.
    EXPECT_EQ(closeCalls_, std::vector<bool>{false});
    EXPECT_FALSE(onScreen());
}

TEST_F(BrowserTest, EditingStartsFromTheFullPictureAndReplacesItHereAndInTheThumbnail) {
    auto photos = remotePhotos(3);
    open(photos, 1, true);
    ui_.advance(0.5);
    const ui::Image full = testing::solidPicture(400, 300, 1, 0xff2060a0);
    // Gives the record a picture 400 pixels wide. The thumbnail is 60 wide, so the width seen in
    // the editor tells which of the two was used.
    answer("http://pictures.test/p1.jpg", full);
    ASSERT_NE(browser_->toolbar()->editButton(), nullptr);
    ui::testing::tap(*browser_->toolbar()->editButton());
    ui_.advance(1);
    auto* editor = dynamic_cast<TDImageEditorViewController*>(host_->presentedViewController());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->drawingImg().pixelWidth(), 400) << "the full picture, not the thumbnail";
    EXPECT_EQ(editor->params().at("index"), "1");

    const ui::Image edited = testing::solidPicture(400, 300, 1, 0xffff0000);
    // The editor's result is handed over directly, with the same params it was given, instead of
    // drawing in the editor.
    browser_->didEndEditImage(edited, {{"index", "1"}});
    EXPECT_EQ(photos->size(), 3u);
    // Read through the test's own list, which shows that the record was replaced in the shared
    // object and not in a copy.
    EXPECT_TRUE(photos->at(1)->image.sharesPixelsWith(edited));
    EXPECT_TRUE(photos->at(1)->srcImageView()->image().sharesPixelsWith(edited));
    EXPECT_TRUE(browser_->pageAt(1)->imageView()->image().sharesPixelsWith(edited));
}

TEST_F(BrowserTest, IndexesOutOfRangeAreIgnored) {
    auto photos = remotePhotos(2);
    open(photos, 0, true);
    ui_.advance(0.5);
    // Copies the pointers, so a record swapped for a new one would make the comparison at the end
    // fail even if its contents were alike.
    const auto before = *photos;
    // One past the end, a negative number, no number at all, and twenty digits, more than long
    // long can hold. The call after the loop leaves the key out altogether.
    for (const char* index : {"2", "-1", "x", "99999999999999999999"}) {
        browser_->didEndEditImage(testing::solidPicture(10, 10, 1, 0xffff0000), {{"index", index}});
    }
    browser_->didEndEditImage(testing::solidPicture(10, 10, 1, 0xffff0000), {});
    // Editing is switched on in this test, so it is the index check that stops these calls.
    browser_->EditThisImage(5);
    browser_->EditThisImage(-1);
    browser_->showPhotoViewAtIndex(7);
    EXPECT_EQ(*photos, before);
    EXPECT_EQ(host_->presentedViewController(), nullptr);
}

// Marking: all kept at first, the mark follows the page shown, and the flags
// are told once, when the browser has really gone (by a tap or by back).
TEST_F(BrowserTest, MarkingTellsTheKeptAndUnmarkedPicturesOnceWhenItCloses) {
    for (const bool byTap : {true, false}) {
        SCOPED_TRACE(byTap ? "closed by a tap" : "closed by back");
        // A centre of its own for each round, so told receives the posts of this browser alone.
        foundation::NotificationCenter center;
        std::vector<foundation::Json> told;
        center.addObserver(this, VHPhotoBrowser::kDeleteIconNotification,
                           [&](const foundation::Notification& n) { told.push_back(n.userInfo); });
        auto photos = remotePhotos(3);
        for (auto& photo : *photos) photo->image = testing::solidPicture(200, 150, 1, 0xff2060a0);
        // Set up by hand instead of through open(), which has no way to pass the centre. No hidden
        // handler is set either, so the browser closes without one.
        browser_ = std::make_shared<VHPhotoBrowser>();
        browser_->setMarking(&center);
        browser_->setCurrentPhotoIndex(0);
        browser_->setPhotos(photos);
        browser_->show();
        ui_.advance(0.5);
        browser_->toolbar()->layoutIfNeeded();
        ASSERT_NE(browser_->toolbar()->markButton(), nullptr);
        EXPECT_EQ(browser_->toolbar()->editButton(), nullptr);
        EXPECT_TRUE(browser_->toolbar()->marked());

        // Picture 0 is taken out here and stays out. Picture 1 is taken out and put back below,
        // and picture 2 is never touched, which makes the flags "0", "1", "1" at the end.
        ui::testing::tap(*browser_->toolbar()->markButton());
        EXPECT_FALSE(browser_->toolbar()->marked());
        // To the second page: its own mark shows; taken off and put back.
        browser_->pager()->setContentOffset({browser_->pager()->bounds().width(), 0});
        EXPECT_EQ(browser_->currentPhotoIndex(), 1u);
        EXPECT_TRUE(browser_->toolbar()->marked());
        ui::testing::tap(*browser_->toolbar()->markButton());
        ui::testing::tap(*browser_->toolbar()->markButton());
        EXPECT_TRUE(browser_->toolbar()->marked());
        EXPECT_TRUE(told.empty());

        if (byTap) {
            // Page 1 is the one on screen after the scroll; page 0 has been recycled, so pageAt(0)
            // would find nothing.
            browser_->pageAt(1)->handleSingleTap();
            ui_.advance(0.1);
            EXPECT_TRUE(told.empty()) << "a double tap could still keep it open";
        } else {
            ui::testing::tap(*browser_->toolbar()->backBtn());
        }
        ui_.advance(1);
        EXPECT_FALSE(onScreen());
        // One post for both ways of closing, although each reaches leave() by a different path.
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0], foundation::Json({{"isDelete", {"0", "1", "1"}}}));
        center.removeObserver(this);
    }
}

TEST_F(BrowserTest, WithoutMarkingNothingIsToldAndDeletingStaysOffered) {
    // Observes the default centre to show that a browser without a marking centre does not fall
    // back to it.
    foundation::NotificationCenter& center = foundation::NotificationCenter::defaultCenter();
    int told = 0;
    center.addObserver(this, VHPhotoBrowser::kDeleteIconNotification,
                       [&](const foundation::Notification&) { ++told; });
    open(remotePhotos(2), 0, true);
    ui_.advance(0.5);
    browser_->toolbar()->layoutIfNeeded();
    EXPECT_EQ(browser_->toolbar()->markButton(), nullptr);
    EXPECT_NE(browser_->toolbar()->deleteButton(), nullptr);
    // Ignored because no centre was set, so both marks stay true.
    browser_->MarkThisImage(0);
    EXPECT_EQ(browser_->marks(), std::vector<bool>(2, true));
    browser_->backAction();
    ui_.advance(0.5);
    EXPECT_EQ(told, 0);
    // The default centre outlives this test, while the observer refers to the local counter, so it
    // has to be taken off here.
    center.removeObserver(this);
}

}  // namespace
}  // namespace photos
