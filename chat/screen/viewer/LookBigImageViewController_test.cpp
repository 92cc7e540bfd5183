// The full-screen picture viewer over a real store: which pages exist as the
// user pages, the title, fitting, the download of the large picture with its
// progress through the picture cache, saving to the photo library, the
// chat's own bar given back on closing, and a snapshot of a page while its
// picture downloads.

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <thread>

#include "app/MySingleton.h"
#include "chat/screen/testing/IMInfoTest.h"
#include "chat/screen/testing/RecordingFileTransfer.h"
#include "chat/screen/viewer/LookBigImageViewController.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/TemporaryDirectory.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/SampleMedia.h"
#include "platform/render/PangoTextMeasurer.h"
#include "platform/render/ViewRenderer.h"
#include "platform/render/testing/Snapshot.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"
#include "ui/controls/NavigationBarStyle.h"

namespace {

namespace files = foundation::files;
using Viewer = LookBigImageViewController;

// The network under the picture cache, answered by the test. The cache asks
// from its work queue's threads, several at once, so every look is under the
// lock and the test reads a copy.
class FakeFetcher : public media::ImageFetcher {
  public:
    // One request as the cache made it. The two callbacks are kept uncalled until the test plays
    // the server's part by calling them.
    struct Fetch {
        std::string url;
        Progress progress;
        Done done;
    };
    // Records the request and returns at once, so no download moves on until a test calls the
    // stored progress or done. The function handed back does nothing, so a recorded request stays
    // in the list for the whole test.
    std::function<void()> fetch(const std::string& url, Progress progress, Done done) override {
        std::lock_guard lock(mutex_);
        fetches_.push_back({url, std::move(progress), std::move(done)});
        return [] {};
    }
    // Returning a copy also means that callbacks run without the lock held. If done led straight
    // to another fetch while the lock was held, that fetch would block on the same mutex.
    std::vector<Fetch> fetches() const {
        std::lock_guard lock(mutex_);
        return fetches_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<Fetch> fetches_;
};

TEST(LookBigImageWindow, WindowsAndFitting) {
    // At either end the window slides inwards instead of shrinking: of 10 pages, page 9 gives 7,
    // 8, 9 and page 0 gives 0, 1, 2. With three pages or fewer it holds them all, and with none it
    // is empty.
    const struct {
        int k, n;
        std::vector<int> window;
    } windows[] = {{0, 10, {0, 1, 2}}, {1, 10, {0, 1, 2}}, {2, 10, {1, 2, 3}}, {8, 10, {7, 8, 9}},
                   {9, 10, {7, 8, 9}}, {5, 10, {4, 5, 6}}, {1, 3, {0, 1, 2}},  {0, 1, {0}},
                   {0, 0, {}}};
    for (const auto& c : windows) {
        EXPECT_EQ(Viewer::windowAround(c.k, c.n), c.window) << c.k << " of " << c.n;
        // The two functions must agree on every index, or the pages built on opening would differ
        // from those kept after a move. With n = 0 this loop has nothing to check.
        for (int t = 0; t < c.n; ++t) {
            const bool in = std::find(c.window.begin(), c.window.end(), t) != c.window.end();
            EXPECT_EQ(Viewer::isInOpeningWindow(t, c.k, c.n), in) << t << " at " << c.k;
        }
    }
    // In a 320 by 480 screen, 640 by 480 is limited by its width: scale 0.5 gives 320 by 240, and
    // (480 - 240) / 2 puts it at y = 120. The 100 by 50 picture keeps its size. The 320 by 1000
    // one is limited by its height: 480 / 1000 = 0.48, so it is 153.6 wide.
    const struct {
        ui::Size picture;
        ui::Rect frame;
    } fits[] = {{{640, 480}, {0, 120, 320, 240}},
                {{100, 50}, {110, 215, 100, 50}},
                {{320, 1000}, {(320 - 153.6) / 2, 0, 153.6, 480}}};
    for (const auto& c : fits)
        EXPECT_EQ(Viewer::getImageViewFrame(c.picture, {320, 480}), c.frame);
}

class LookBigImage : public chatscreen::testing::IMInfoTest {
  protected:
    // The cache and the photo library get folders under this test's own temporary directory, so a
    // picture fetched or saved by one test is not found by the next. The real cache is used; only
    // the network beneath it is replaced.
    void SetUp() override {
        IMInfoTest::SetUp();
        files = std::make_shared<chatcore::testing::RecordingFileTransfer>();
        media::ImageDownloadCache::Options options;
        options.diskFolder = temp.path() / "cache";
        fetcher = std::make_shared<FakeFetcher>();
        cache = std::make_shared<media::ImageDownloadCache>(options, fetcher);
        std::filesystem::create_directories(temp.path() / "Pictures");
        library = std::make_shared<media::PhotoLibrary>(temp.path() / "Pictures", temp.path() / "thumbs");
    }

    // Picture rows p0..p(n-1) of the chat; none has its large picture here.
    void storePictures(int n) {
        // Rows are dated one second apart, so the date order is the index order and row p(i) can
        // be expected on page i. For i = 75 the time is 08:01:15. The hours wrap after 12, so the
        // order holds below 43200 rows.
        for (int i = 0; i < n; ++i) {
            const std::string id = "p" + std::to_string(i);
            char date[32];
            std::snprintf(date, sizeof date, "2026-01-05 %02d:%02d:%02d", 8 + i / 3600 % 12, i / 60 % 60, i % 60);
            // A failed assertion here leaves only this helper; the calling test carries on with
            // fewer rows.
            ASSERT_EQ(store->receivedIMToDBandMode(
                          std::string("chat"), std::string("XMPP_MODE_IS_CHAT"), std::string("13900000002"), id,
                          std::string("m1_file_msg@@@kovara-vesko@@@v1.0|||filesize=100"), std::string("model_0"),
                          std::string(date), std::string("2"), std::string("2"), std::string("0"),
                          std::string("kovara"), "/00/07/" + id + ".jpg", "/00/07/" + id + "-s.jpg",
                          std::string("kovara"), std::string("kovara")),
                      0);
        }
    }

    // Pushes a viewer straight onto an empty root screen, without going through a chat. The
    // message id picks the opening page.
    void openViewer(const std::string& id) {
        Viewer::Dependencies deps;
        deps.store = [s = store] { return s; };
        deps.app = &env.app();
        deps.files = files;
        deps.pictures = cache;
        deps.photoLibrary = library;
        viewer = std::make_shared<Viewer>(deps);
        // These are filled before the push below, because the viewer needs them to find its
        // pictures when its view comes up.
        viewer->lbiJid = "13900000002";
        viewer->lbiMode = "chat";
        viewer->curMessageID = id;
        root = std::make_shared<ui::ViewController>();
        nav = std::make_shared<ui::NavigationController>(root);
        window = ui.showWindow(nav);
        nav->pushViewController(viewer, false);
        // The cache asks the fetcher from its own threads, so the requests are looked at only
        // after things have settled.
        settle();
    }

    // This folder belongs to the app under test, not to the temporary directory that holds the
    // cache.
    std::filesystem::path pictureFolder() { return env.app().getImageInfoPath(); }

    // Declared before the members that use its folders: members are destroyed in reverse order, so
    // the fixture drops its viewer, library and cache first.
    foundation::testing::TemporaryDirectory temp;
    std::shared_ptr<FakeFetcher> fetcher;
    std::shared_ptr<media::ImageDownloadCache> cache;
    std::shared_ptr<media::PhotoLibrary> library;
    std::shared_ptr<Viewer> viewer;
};

TEST_F(LookBigImage, OpeningOnTheLastOfTenBuildsTheLastThreePages) {
    storePictures(10);
    openViewer("p9");
    EXPECT_EQ(viewer->title(), "10/10");
    EXPECT_EQ(viewer->builtPages(), (std::vector<int>{7, 8, 9}));
    // A page sits at its index times the page width, whether or not the pages before it exist.
    EXPECT_EQ(viewer->LBIScrollView()->contentOffset().x, 9 * viewer->LBIScrollView()->bounds().width());
    // Only the viewed page's picture is fetched.
    ASSERT_EQ(fetcher->fetches().size(), 1u);
    // The address carries the row's large picture name, p9.jpg, not the small p9-s.jpg.
    EXPECT_EQ(fetcher->fetches()[0].url, "http://files.test/dfs/download/M00/00/07/p9.jpg");
}

TEST_F(LookBigImage, PagesAreMadeAsTheUserReachesThem) {
    storePictures(10);
    openViewer("p0");
    EXPECT_EQ(viewer->title(), "1/10");
    EXPECT_EQ(viewer->builtPages(), (std::vector<int>{0, 1, 2}));
    viewer->showPage(1);
    // Pages 0 and 1 share one window, so this move neither adds nor removes a page.
    EXPECT_EQ(viewer->builtPages(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(viewer->title(), "2/10");
    viewer->showPage(2);
    // The move to page 2 drops page 0 and builds page 3.
    EXPECT_EQ(viewer->builtPages(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(viewer->pageAt(3)->frame().x(), 3 * viewer->LBIScrollView()->bounds().width());
    settle();
    // One fetch for each page viewed: 0, 1 and 2. Page 3 has been built but not viewed, so it has
    // asked for nothing.
    EXPECT_EQ(fetcher->fetches().size(), 3u);
}

TEST_F(LookBigImage, AThousandPicturesOpenWithThreePagesAndThreePicturesAllAtOnce) {
    storePictures(1000);
    openViewer("p500");
    EXPECT_EQ(viewer->imageCount(), 1000);
    EXPECT_EQ(viewer->builtPages(), (std::vector<int>{499, 500, 501}));
    // The scroll width covers all 1000 pages although three exist, so the offset of a page does
    // not change as the window moves.
    EXPECT_EQ(viewer->LBIScrollView()->contentSize().width, 1000 * viewer->LBIScrollView()->bounds().width());
    EXPECT_EQ(viewer->LBIScrollView()->subviews().size() <= 5, true);
}

// An unknown id falls back to page 0 and its window, but the title stays empty rather than
// claiming "1/3".
TEST_F(LookBigImage, TheTappedMessageMissingOpensOnTheFirstWithoutTitle) {
    storePictures(3);
    openViewer("nowhere");
    EXPECT_EQ(viewer->curImageTag(), 0);
    EXPECT_EQ(viewer->title(), "");
    EXPECT_EQ(viewer->builtPages(), (std::vector<int>{0, 1, 2}));
}

TEST_F(LookBigImage, TheLargePictureDownloadsWithProgressAndCanBeSaved) {
    storePictures(2);
    openViewer("p1");
    ASSERT_NE(viewer->saveButton(), nullptr);
    // Saving stays disabled until the page has its large picture.
    EXPECT_FALSE(viewer->saveButton()->isEnabled());
    ASSERT_NE(viewer->progressViewAt(1), nullptr);
    ASSERT_EQ(fetcher->fetches().size(), 1u);
    // 300 of 1200 bytes must show as 0.25.
    fetcher->fetches()[0].progress(300, 1200);
    settle();
    EXPECT_DOUBLE_EQ(viewer->progressViewAt(1)->progress(), 0.25);

    const std::string jpeg = *media::jpegRepresentation(media::samplePicture(640, 480, 7), 0.9);
    fetcher->fetches()[0].done(jpeg);
    settle();
    EXPECT_EQ(viewer->progressViewAt(1), nullptr);
    EXPECT_TRUE(viewer->saveButton()->isEnabled());
    // Kept in the chat-picture folder under the id's last component.
    auto kept = files::readFile(pictureFolder() / "p1.jpg");
    ASSERT_TRUE(kept.isOk());
    // The file holds the very bytes that arrived, not a picture encoded again, which would lose
    // quality. The copy in the photo library is compared in the same way further down.
    EXPECT_EQ(*kept, jpeg);
    EXPECT_EQ(viewer->imageViewAt(1)->frame(),
              Viewer::getImageViewFrame({640, 480}, viewer->LBIScrollView()->bounds().size));

    // Zoomed pages keep the picture centred.
    auto* page = viewer->pageAt(1);
    EXPECT_EQ(viewer->viewForZooming(*page), viewer->imageViewAt(1));
    EXPECT_EQ(page->maximumZoomScale(), 3);

    viewer->rightButtonAction();
    auto albums = library->albums();
    ASSERT_TRUE(albums.isOk());
    ASSERT_EQ(albums->front().assets.size(), 1u);
    auto saved = files::readFile(albums->front().assets[0].path);
    EXPECT_EQ(*saved, jpeg);
    // The view's alpha already reads as the animation's end value while the fade is still running.
    EXPECT_DOUBLE_EQ(viewer->saveImageNoteView()->alpha(), 1);  // fading in over 3 s
    // 6.5 seconds outlasts the 3 second fade in and the note's disappearance after it.
    ui.advance(6.5);
    EXPECT_DOUBLE_EQ(viewer->saveImageNoteView()->alpha(), 0);

    // A failed download leaves the placeholder; the next visit asks again.
    viewer->showPage(0);
    settle();
    // Page 0 makes the second request; page 1 did not ask again.
    ASSERT_EQ(fetcher->fetches().size(), 2u);
    fetcher->fetches()[1].done(foundation::Status::error("404"));
    ui.advance(10);
    // The progress view goes away only when the large picture is shown, so its presence means the
    // page is still without one.
    EXPECT_NE(viewer->progressViewAt(0), nullptr);
    EXPECT_FALSE(viewer->saveButton()->isEnabled());
}

// A large picture that arrives as something that is no picture: the cache
// tries it a few times with growing pauses, then the page says it failed
// (no endless "loading"), and a tap on it tries again.
TEST_F(LookBigImage, ALargePictureThatIsNoPictureEndsAsFailedAndATapTriesAgain) {
    storePictures(1);
    openViewer("p0");
    // Kept across calls, so each request is answered exactly once. The list is copied before
    // answering, and requests that arrive meanwhile wait for the next round.
    std::size_t answered = 0;
    auto answerGarbage = [&] {
        const auto fetches = fetcher->fetches();
        for (; answered < fetches.size(); ++answered)
            fetches[answered].done(std::string(20, 'x'));
    };
    // The cache works on its own threads: give each step real time too.
    auto waitFor = [&](const std::function<bool()>& done) {
        // Each round moves the interface clock by one second, which lets the pauses between tries
        // run out, and sleeps 5 ms for the worker threads. It gives up after 200 rounds, at least
        // one real second.
        for (int i = 0; i < 200 && !done(); ++i) {
            answerGarbage();
            ui.advance(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    };
    ASSERT_NE(viewer->captionAt(0), nullptr);
    ASSERT_TRUE(waitFor([&] { return viewer->captionAt(0)->text() != "正在加载图片..."; }));
    EXPECT_EQ(viewer->captionAt(0)->text(), "图片加载失败，轻触重试");
    const std::size_t tries = fetcher->fetches().size();
    // Three requests in all, and the 600 seconds that follow bring no fourth: once the page has
    // failed, only a tap starts again.
    EXPECT_EQ(tries, 3u);
    ui.advance(600);
    EXPECT_EQ(fetcher->fetches().size(), tries);

    viewer->handleSingleTap();
    settle();
    // On a failed page the tap is spent on the retry, so the bars stay. On other pages the same
    // tap hides them.
    EXPECT_FALSE(viewer->isFullScreen());
    EXPECT_EQ(viewer->captionAt(0)->text(), "正在加载图片...");
    ASSERT_TRUE(waitFor([&] { return fetcher->fetches().size() > tries; }));
}

TEST_F(LookBigImage, ATapHidesTheBars) {
    storePictures(1);
    openViewer("p0");
    viewer->handleSingleTap();
    EXPECT_TRUE(viewer->isFullScreen());
    EXPECT_TRUE(nav->isNavigationBarHidden());
    viewer->handleSingleTap();
    EXPECT_FALSE(nav->isNavigationBarHidden());
}

TEST_F(LookBigImage, ClosingGivesTheChatBackItsOwnBar) {
    ui::ScopedTextMeasurer font(render::PangoTextMeasurer::create().value());
    storePictures(1);
    // Handed to the fixture before the chat opens, so that the viewer opened from the chat works
    // with this test's cache and library.
    pictureCache = cache;
    photoLibrary = library;
    open("chat", "13900000002", "王芳");
    // The bar as the app styles every navigation controller.
    navstyle::setNavigationBGImage(*nav->navigationBar());
    ui.advance(1);
    auto draw = [&] {
        window->layoutIfNeeded();
        return render::renderView(*window, {.scale = 1});
    };
    auto before = draw();
    ASSERT_TRUE(before);
    // Both screens share this one bar. The reference follows its changes, while the values below
    // are copies taken before the viewer touches it.
    const ui::NavigationBar& bar = *nav->navigationBar();
    const bool translucent = bar.isTranslucent();
    const auto style = bar.barStyle();
    const auto tint = bar.barTintColor();

    chat->core().openPicture("p0");
    ui.advance(1);
    // The chat makes its own viewer here, so the fixture's viewer member stays null and the shown
    // one is taken from the navigation stack.
    auto* shown = dynamic_cast<Viewer*>(nav->topViewController());
    ASSERT_NE(shown, nullptr);
    // Leaving from full screen is the harder case: the bar has to be shown again as well as get
    // its look back.
    shown->handleSingleTap();  // full screen: the bar goes away
    shown->backAction();
    ui.advance(1);
    ASSERT_EQ(nav->topViewController(), chat.get());

    EXPECT_FALSE(nav->isNavigationBarHidden());
    EXPECT_EQ(bar.isTranslucent(), translucent);
    EXPECT_EQ(bar.barStyle(), style);
    EXPECT_EQ(bar.barTintColor(), tint);
    auto after = draw();
    ASSERT_TRUE(after);
    // Equal sizes are required before the loop, which reads both drawings at the same coordinates.
    ASSERT_EQ(after->pixelWidth(), before->pixelWidth());
    ASSERT_EQ(after->pixelHeight(), before->pixelHeight());
    // Differences are counted so that a mismatch gives one failure with a number, not one for each
    // pixel.
    int differing = 0;
    for (int y = 0; y < before->pixelHeight(); ++y)
        for (int x = 0; x < before->pixelWidth(); ++x)
            differing += before->pixel(x, y) != after->pixel(x, y);
    EXPECT_EQ(differing, 0) << "the chat looks other than before the viewer opened";
}

TEST_F(LookBigImage, SnapshotWhileThePictureDownloads) {
    ui::ScopedTextMeasurer font(render::PangoTextMeasurer::create().value());
    storePictures(4);
    openViewer("p2");
    ASSERT_FALSE(fetcher->fetches().empty());
    // The latest request is given 450 of 1000 bytes, so the picture shows the bar at 0.45 on the
    // third of four pages.
    fetcher->fetches().back().progress(450, 1000);
    ui.advance(1);
    window->layoutIfNeeded();
    auto status = render::testing::matchesSnapshot(
        *window, std::filesystem::path(APP_TEST_DATA_DIR) / "snapshots" / "picture_viewer_progress.png", 2);
    EXPECT_TRUE(status) << status.message();
}

}  // namespace
